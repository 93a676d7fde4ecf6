#include "coordination/status_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "coordination/pause.h"
#include "fakes/work_folder.h"
#include "platform/line_end.h"

namespace velmora {
namespace {

using fakes::WorkFolder;

std::string ended(std::string_view line) {
  return std::string(line) + std::string(platform::kLineEnd);
}

class StatusFile : public ::testing::Test {
 protected:
  WorkFolder folder;
};

TEST_F(StatusFile, WritingKeepsTheControllersLinesAndLeavesNothingBeside) {
  WorkFolder::write(kStatusFile, "BOT_NAME: velmora\r\nTRADE_STATUS: resume\r\nLANG: en");
  update_trade_status("idle");
  EXPECT_EQ(WorkFolder::read(kStatusFile),
            ended("BOT_NAME: velmora") + ended("TRADE_STATUS: idle") + "LANG: en");
  update_trade_status("hold_pause");
  EXPECT_FALSE(check_resume_status());
  EXPECT_FALSE(pause_requested());
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) files.push_back(entry.path().filename());
  EXPECT_EQ(files, std::vector<std::filesystem::path>{kStatusFile});
}

TEST_F(StatusFile, AMissingFileIsAnErrorNamingItAndIsNeverCreated) {
  try {
    update_trade_status("stop");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("default_values.txt"), std::string::npos) << e.what();
  }
  EXPECT_THROW(pause_requested(), std::runtime_error);
  EXPECT_FALSE(check_resume_status());
  EXPECT_FALSE(std::filesystem::exists(kStatusFile));
}

TEST_F(StatusFile, AFileThatCannotBeReadFailsWithoutDamage) {
  std::filesystem::create_directory(kStatusFile);
  EXPECT_THROW(update_trade_status("stop"), std::runtime_error);
  EXPECT_THROW(pause_requested(), std::runtime_error);
  EXPECT_FALSE(check_resume_status());
  EXPECT_TRUE(std::filesystem::is_directory(kStatusFile));
}

TEST_F(StatusFile, ReadsTheFileAfreshOnEveryCall) {
  WorkFolder::write(kStatusFile, "TRADE_STATUS: pause\n");
  EXPECT_TRUE(pause_requested());
  WorkFolder::write(kStatusFile, "TRADE_STATUS: resume\n");
  EXPECT_FALSE(pause_requested());
  EXPECT_TRUE(check_resume_status());
  update_trade_status("hold_pause");  // an earlier "resume" is lost, as the controller knows
  EXPECT_FALSE(check_resume_status());
}

TEST(RewriteRule, RebuildsFromAControllersWriteThatLandsMeanwhile) {
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    std::string replaced;
    std::size_t reads_used;
  } cases[] = {
      {"nothing changes",
       {"A: 1\nTRADE_STATUS: resume\n", "A: 1\nTRADE_STATUS: resume\n"},
       ended("A: 1") + ended("TRADE_STATUS: idle"),
       2},
      {"the controller asks for a pause meanwhile",
       {"TRADE_STATUS: resume\n", "TRADE_STATUS: pause\nB: 2\n", "TRADE_STATUS: pause\nB: 2\n"},
       ended("TRADE_STATUS: idle") + ended("B: 2"),
       3},
  };
  for (const Case& c : cases) {
    std::size_t next = 0;
    std::vector<std::string> replaced;
    rewrite_trade_status(
        "idle", [&] { return c.reads.at(next++); },
        [&](const std::string& content) { replaced.push_back(content); });
    EXPECT_EQ(replaced, std::vector<std::string>{c.replaced}) << c.what;
    EXPECT_EQ(next, c.reads_used) << c.what;
  }
  // A controller that never stops writing does not hold the agent up: the newest content is written.
  int reads = 0;
  std::vector<std::string> replaced;
  rewrite_trade_status(
      "idle", [&] { return "N: " + std::to_string(reads++) + "\nTRADE_STATUS: pause\n"; },
      [&](const std::string& content) { replaced.push_back(content); });
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_EQ(replaced[0], ended("N: " + std::to_string(reads - 1)) + ended("TRADE_STATUS: idle"));
}

class Pause : public ::testing::Test {
 protected:
  Sleeper sleeper() {
    return [this](std::chrono::milliseconds duration) {
      sleeps.push_back(duration);
      statuses_at_sleep.push_back(std::filesystem::exists(kStatusFile) ? WorkFolder::read(kStatusFile) : "");
      if (on_sleep) on_sleep(sleeps.size());
    };
  }
  PauseNotice notice() {
    return [this](const std::string& message) {
      notices.push_back(message);
      if (on_notice) on_notice();
    };
  }
  WorkFolder folder;
  std::vector<std::chrono::milliseconds> sleeps;
  std::vector<std::string> statuses_at_sleep;
  std::vector<std::string> notices;
  std::function<void(std::size_t)> on_sleep;
  std::function<void()> on_notice;
};

TEST_F(Pause, NoRequestReturnsAtOnceAndWritesNothing) {
  for (const char* content : {"TRADE_STATUS: resume\n", "TRADE_STATUS: hold_pause\n", "TRADE_STATUS: idle\n",
                              "TRADE_STATUS: Pause\n", "X: pause\n", "TRADE_STATUS : pause\n", "",
                              "A: 1\n\nTRADE_STATUS: stop\r\n"}) {
    WorkFolder::write(kStatusFile, content);
    launch_pause_status(notice(), sleeper());
    EXPECT_EQ(WorkFolder::read(kStatusFile), content);
  }
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(Pause, ARequestShowsTheNoticeThenHoldsUntilResume) {
  WorkFolder::write(kStatusFile, "BOT_NAME: velmora\nTRADE_STATUS: pause  \n");
  on_notice = [] { EXPECT_EQ(WorkFolder::read(kStatusFile), "BOT_NAME: velmora\nTRADE_STATUS: pause  \n"); };
  on_sleep = [](std::size_t n) {
    if (n == 3) WorkFolder::write(kStatusFile, "BOT_NAME: velmora\nTRADE_STATUS: resume\n");
  };
  launch_pause_status(notice(), sleeper());
  EXPECT_EQ(notices, std::vector<std::string>{"Trading has been paused."});
  EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(1000)));
  EXPECT_EQ(statuses_at_sleep.front(), ended("BOT_NAME: velmora") + ended("TRADE_STATUS: hold_pause"));
  // The controller's "resume" stays: nothing is written after the hold.
  EXPECT_EQ(WorkFolder::read(kStatusFile), "BOT_NAME: velmora\nTRADE_STATUS: resume\n");
}

TEST_F(Pause, AResumeWrittenWhileTheNoticeIsUpIsOverwritten) {
  WorkFolder::write(kStatusFile, "TRADE_STATUS: pause\n");
  on_notice = [] { WorkFolder::write(kStatusFile, "TRADE_STATUS: resume\n"); };
  on_sleep = [](std::size_t n) {
    if (n == 1) WorkFolder::write(kStatusFile, "TRADE_STATUS: resume\n");
  };
  launch_pause_status(notice(), sleeper());
  EXPECT_EQ(sleeps.size(), 1u);
}

TEST_F(Pause, TheHoldPollsAtOnceAndCountsAMissingFileAsNoResume) {
  WorkFolder::write(kStatusFile, "TRADE_STATUS: resume\n");
  hold_until_resume(sleeper());
  EXPECT_TRUE(sleeps.empty());  // no delay before the first poll

  WorkFolder::write(kStatusFile, "TRADE_STATUS: hold_pause\n");
  on_sleep = [](std::size_t n) {
    if (n == 1) std::filesystem::remove(kStatusFile);
    if (n == 4) WorkFolder::write(kStatusFile, "TRADE_STATUS: resume: now\nTRADE_STATUS:resume\n");
    if (n == 5) WorkFolder::write(kStatusFile, "X: 1\nTRADE_STATUS: resume\n");
  };
  hold_until_resume(sleeper());
  EXPECT_EQ(sleeps.size(), 5u);
}

TEST_F(Pause, FailuresAtTheCheckOrOfTheNoticePassUp) {
  EXPECT_THROW(launch_pause_status(notice(), sleeper()), std::runtime_error);  // no status file
  WorkFolder::write(kStatusFile, "TRADE_STATUS: pause\n");
  on_notice = [] { throw std::runtime_error("the notice could not be shown"); };
  EXPECT_THROW(launch_pause_status(notice(), sleeper()), std::runtime_error);
  EXPECT_EQ(WorkFolder::read(kStatusFile), "TRADE_STATUS: pause\n");  // no "hold_pause" after a failed notice
  EXPECT_TRUE(sleeps.empty());
}

}  // namespace
}  // namespace velmora
