// session_summary.txt: what an agent with no console leaves for its operator at each end, the numbers of its
// console summary line, how the session ended and what its exit status means.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::report {

inline constexpr std::string_view kSummaryFile = "session_summary.txt";

struct SessionSummary {
  std::string ended_at;      // ISO 8601 UTC
  std::string summary_line;  // the console's summary line, as it would show it
  int cycles = 0;
  int wins = 0;
  int losses = 0;
  int draws = 0;
  double net_profit = 0;
  double largest_stake = 0;
  std::string how_it_ended;  // "orderly end: Target profit reached"; empty when no session ran
  int exit_status = 0;
};

// "orderly end", "failure", "a setting that cannot be used", or "unknown".
std::string_view exit_status_meaning(int status);
// "key: value" lines, money in cents, with the platform's line end.
std::string session_summary_text(const SessionSummary& summary);
// Replaces folder/session_summary.txt whole. Throws std::runtime_error naming the file.
void write_session_summary(const std::filesystem::path& folder, const SessionSummary& summary);

}  // namespace velmora::report
