#include "check/report.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "text/one_line.h"

namespace velmora::check {
namespace {

std::string_view mark_text(Mark mark) {
  switch (mark) {
    case Mark::ok:
      return "ok";
    case Mark::fail:
      return "fail";
    case Mark::note:
      return "note";
  }
  return "note";
}

std::string_view mark_box(Mark mark) {
  switch (mark) {
    case Mark::ok:
      return "[ ok ]";
    case Mark::fail:
      return "[FAIL]";
    case Mark::note:
      return "[ -- ]";
  }
  return "[ -- ]";
}

}  // namespace

bool ready(const Findings& findings) {
  return std::none_of(findings.begin(), findings.end(),
                      [](const Finding& finding) { return finding.mark == Mark::fail; });
}

void print_text(const Findings& findings, std::ostream& out) {
  std::size_t failures = 0;
  for (const Finding& finding : findings) {
    if (finding.mark == Mark::fail) ++failures;
    out << mark_box(finding.mark) << ' ' << finding.check << ": " << text::one_line(finding.reason) << '\n';
  }
  if (failures == 0) {
    out << "ready: every check passed\n";
  } else {
    out << "not ready: " << failures << (failures == 1 ? " check failed\n" : " checks failed\n");
  }
}

void print_json(const Findings& findings, std::ostream& out) {
  nlohmann::json checks = nlohmann::json::array();
  for (const Finding& finding : findings) {
    checks.push_back(
        {{"check", finding.check}, {"result", mark_text(finding.mark)}, {"reason", finding.reason}});
  }
  const nlohmann::json report{{"ready", ready(findings)}, {"checks", checks}};
  // Replacement characters for bytes that are not UTF-8 (a driver's or page's text), never a throw.
  out << report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace velmora::check
