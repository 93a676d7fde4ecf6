// What an agent with no console leaves: agent.log kept to a few files of bounded size however long it
// runs, every line of standard error in it whole, and session_summary.txt saying what the exit status means.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/agent_log.h"
#include "report/session_summary.h"
#include "support/scratch_folder.h"

namespace velmora::report {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(RotatingLog, KeepsAFewFilesOfBoundedSizeAndTheNewestLines) {
  velmora::testing::ScratchFolder folder;
  const fs::path file = folder.path() / "agent.log";
  {
    std::ofstream(file) << "an earlier start's line\n";
    RotatingLog log(file, 1000, 3);
    for (int i = 0; i < 500; ++i) log.write_line("velmora-agent: cycle " + std::to_string(i));
  }
  std::vector<fs::path> present;
  for (const auto& entry : fs::directory_iterator(folder.path())) present.push_back(entry.path().filename());
  std::sort(present.begin(), present.end());
  EXPECT_EQ(present, (std::vector<fs::path>{"agent.log", "agent.log.1", "agent.log.2"}));
  for (const fs::path& name : present) EXPECT_LE(fs::file_size(folder.path() / name), 1000u) << name;
  const auto newest = lines_of(file);
  ASSERT_FALSE(newest.empty());
  EXPECT_TRUE(newest.back().ends_with(" velmora-agent: cycle 499")) << newest.back();
  // The files follow on from each other: the last line of .1 comes just before the first of agent.log.
  const auto older = lines_of(folder.path() / "agent.log.1");
  const int last_older = std::stoi(older.back().substr(older.back().rfind(' ') + 1));
  const int first_newest = std::stoi(newest.front().substr(newest.front().rfind(' ') + 1));
  EXPECT_EQ(last_older + 1, first_newest);
}

TEST(TeeToLog, PassesEverythingOnAndLogsEachWholeLine) {
  velmora::testing::ScratchFolder folder;
  std::ostringstream passed;
  {
    RotatingLog log(folder.path() / "agent.log");
    TeeToLog tee(passed.rdbuf(), log);
    std::ostream err(&tee);
    err << "velmora-agent: one " << 1 << '\n' << "velmora-agent: two\r\n";
    err << "velmora-agent: unfinished" << std::flush;
  }
  EXPECT_EQ(passed.str(), "velmora-agent: one 1\nvelmora-agent: two\r\nvelmora-agent: unfinished");
  const auto logged = lines_of(folder.path() / "agent.log");
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_TRUE(logged[0].ends_with("Z velmora-agent: one 1")) << logged[0];
  EXPECT_TRUE(logged[1].ends_with("Z velmora-agent: two")) << logged[1];
  EXPECT_TRUE(logged[2].ends_with("Z velmora-agent: unfinished")) << logged[2];
}

TEST(SessionSummary, SaysTheNumbersHowItEndedAndWhatTheStatusMeans) {
  velmora::testing::ScratchFolder folder;
  SessionSummary s;
  s.ended_at = "2026-12-24T01:30:00.000Z";
  s.summary_line =
      "velmora-agent: session summary: cycles 5, wins 2, losses 2, draws 1, net profit 0.92, largest stake "
      "2.27";
  s.cycles = 5;
  s.wins = 2;
  s.losses = 2;
  s.draws = 1;
  s.net_profit = 0.9199999999999999;
  s.largest_stake = 2.27;
  s.how_it_ended = "orderly end: Target profit reached";
  write_session_summary(folder.path(), s);
  EXPECT_EQ(lines_of(folder.path() / "session_summary.txt"),
            (std::vector<std::string>{
                "ended_at: 2026-12-24T01:30:00.000Z", "how_it_ended: orderly end: Target profit reached",
                "exit_status: 0 (the session ended in the orderly way)", "cycles: 5", "wins: 2", "losses: 2",
                "draws: 1", "net_profit: 0.92", "largest_stake: 2.27", "summary: " + s.summary_line}));
  for (const auto& [status, meaning] : std::vector<std::pair<int, std::string>>{
           {1, "a failure ended the agent"},
           {2, "a setting cannot be used (the line on standard error names it)"},
           {7, "not a status the agent gives"}}) {
    EXPECT_EQ(exit_status_meaning(status), meaning);
  }
  EXPECT_NE(session_summary_text({}).find("how_it_ended: no session ran"), std::string::npos);
}

}  // namespace
}  // namespace velmora::report
