// One call that a fake port received, with its arguments as text and, when the test watches the status
// file, the TRADE_STATUS value that stood in it at that moment.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "coordination/status_lines.h"
#include "text/number_text.h"

namespace velmora::fakes {

struct RecordedCall {
  std::string name;
  std::vector<std::string> args;
  std::string trade_status;  // empty unless the status file is watched

  bool operator==(const RecordedCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const RecordedCall& call) {
  os << call.name << "(";
  for (std::size_t i = 0; i < call.args.size(); ++i) os << (i ? ", " : "") << call.args[i];
  os << ")";
  if (!call.trade_status.empty()) os << " [" << call.trade_status << "]";
  return os;
}

inline std::string amount_text(double amount) {
  return text::shortest_text(amount);
}

// The value of the first TRADE_STATUS line, "<no file>" or "<no line>" otherwise.
inline std::string trade_status_in(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "<no file>";
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return coordination::trade_status_value(content).value_or("<no line>");
}

// What both fakes share: the record of calls, the status watch and the hook that runs before each call.
class CallRecorder {
 public:
  std::vector<RecordedCall> calls;
  // When set, every recorded call notes the TRADE_STATUS value of this file.
  std::optional<std::filesystem::path> watched_status_file;
  // Runs with the call's name before the call takes effect: may throw, or act as the controller would.
  std::function<void(const std::string& name)> before_call;

  // The names of the calls, in order.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& call : calls) out.push_back(call.name);
    return out;
  }
  // The calls of one name, in order.
  std::vector<RecordedCall> calls_named(const std::string& name) const {
    std::vector<RecordedCall> out;
    for (const auto& call : calls) {
      if (call.name == name) out.push_back(call);
    }
    return out;
  }

 protected:
  void record(const std::string& name, std::vector<std::string> args = {}) {
    RecordedCall call{name, std::move(args), {}};
    if (watched_status_file) call.trade_status = trade_status_in(*watched_status_file);
    calls.push_back(std::move(call));
    if (before_call) before_call(name);
  }
};

}  // namespace velmora::fakes
