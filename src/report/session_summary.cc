#include "report/session_summary.h"

#include "platform/atomic_file.h"
#include "platform/line_end.h"
#include "text/number_text.h"

namespace velmora::report {

std::string_view exit_status_meaning(int status) {
  switch (status) {
    case 0:
      return "the session ended in the orderly way";
    case 1:
      return "a failure ended the agent";
    case 2:
      return "a setting cannot be used (the line on standard error names it)";
    default:
      return "not a status the agent gives";
  }
}

std::string session_summary_text(const SessionSummary& s) {
  std::string text;
  const auto line = [&text](std::string_view key, const std::string& value) {
    text += std::string(key) + ": " + value + std::string(platform::kLineEnd);
  };
  line("ended_at", s.ended_at);
  line("how_it_ended", s.how_it_ended.empty() ? "no session ran" : s.how_it_ended);
  line("exit_status",
       std::to_string(s.exit_status) + " (" + std::string(exit_status_meaning(s.exit_status)) + ")");
  line("cycles", std::to_string(s.cycles));
  line("wins", std::to_string(s.wins));
  line("losses", std::to_string(s.losses));
  line("draws", std::to_string(s.draws));
  line("net_profit", text::fixed_two(s.net_profit));
  line("largest_stake", text::fixed_two(s.largest_stake));
  if (!s.summary_line.empty()) line("summary", s.summary_line);
  return text;
}

void write_session_summary(const std::filesystem::path& folder, const SessionSummary& summary) {
  platform::replace_file(folder / kSummaryFile, session_summary_text(summary));
}

}  // namespace velmora::report
