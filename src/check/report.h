// The preflight's findings: one line per check with its mark and reason, printed for a person or as one
// JSON object for a controller.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace velmora::check {

// fail: the agent would not start or not trade as set up; note: said for information, or a part that
// cannot be checked without acting on the page; ok: checked and fit.
enum class Mark { ok, fail, note };

struct Finding {
  std::string check;  // "settings", "status file", "browser", "driver", "page", "ladder"
  Mark mark = Mark::ok;
  std::string reason;
};

using Findings = std::vector<Finding>;

// True when no finding fails.
bool ready(const Findings& findings);

// "[ ok ] settings: ..." one line each, then a last line that says whether the agent is ready.
void print_text(const Findings& findings, std::ostream& out);
// {"ready": bool, "checks": [{"check": ..., "result": "ok"|"fail"|"note", "reason": ...}, ...]}
void print_json(const Findings& findings, std::ostream& out);

}  // namespace velmora::check
