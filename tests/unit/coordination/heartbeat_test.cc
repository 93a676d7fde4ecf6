#include "coordination/heartbeat.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fakes/work_folder.h"
#include "platform/line_end.h"

namespace velmora::coordination {
namespace {

using namespace std::chrono;
using fakes::WorkFolder;

system_clock::time_point at(int second, int millisecond = 0) {
  return sys_days{year{2026} / 12 / 25} + hours{2} + seconds{second} + milliseconds{millisecond};
}

std::string lines(std::initializer_list<std::string_view> entries) {
  std::string text;
  for (const std::string_view entry : entries) {
    text += entry;
    text += platform::kLineEnd;
  }
  return text;
}

TEST(HeartbeatText, EveryKeyAlwaysThereEmptyWhereItDoesNotApply) {
  EXPECT_EQ(heartbeat_text(4242, {AgentActivity::waiting_result, 3, at(10, 500), "", 2}, at(1, 42)),
            lines({"PID: 4242", "STATE: waiting_result", "TRADE: 3", "RESULT_DUE: 2026-12-25T02:00:10.500Z",
                   "WINDOW: ", "LAST_BOOKED: 2", "HOLD_REASON: ", "UPDATED: 2026-12-25T02:00:01.042Z"}));
  // A title from a window of the page's own words stays one line.
  EXPECT_EQ(heartbeat_text(7, {AgentActivity::window, 0, std::nullopt, "Error\nbox", 0}, at(0)),
            lines({"PID: 7", "STATE: window", "TRADE: ", "RESULT_DUE: ", "WINDOW: Error box",
                   "LAST_BOOKED: ", "HOLD_REASON: ", "UPDATED: 2026-12-25T02:00:00.000Z"}));
}

// An order held for the payout rate says why, for a controller that sees the agent alive but not trading.
TEST(HeartbeatText, AHoldSaysWhy) {
  HeartbeatState held{AgentActivity::holding, 4, std::nullopt, "", 3};
  held.hold_reason = "the payout rate 0.75 is below MIN_PAYOUT_RATE 0.8";
  EXPECT_EQ(heartbeat_text(7, held, at(0)),
            lines({"PID: 7", "STATE: holding", "TRADE: 4", "RESULT_DUE: ", "WINDOW: ", "LAST_BOOKED: 3",
                   "HOLD_REASON: the payout rate 0.75 is below MIN_PAYOUT_RATE 0.8",
                   "UPDATED: 2026-12-25T02:00:00.000Z"}));
  EXPECT_EQ(awaited_result_due(heartbeat_text(7, held, at(0)), seconds(120), at(1)).due, std::nullopt);
}

// The longest an M1 trade's result can be due after a heartbeat announced it, with a margin.
constexpr seconds kLongestWait{120};

TEST(HeartbeatText, ALaterStartReadsTheResultTheLastOneAwaited) {
  const std::string waiting = heartbeat_text(1, {AgentActivity::waiting_result, 3, at(10), "", 2}, at(1));
  EXPECT_EQ(awaited_result_due(waiting, kLongestWait, at(5)).due, at(10));
  EXPECT_EQ(awaited_result_due(waiting, kLongestWait, at(5)).note, "");
  // Written on Windows and read anywhere: CR LF ends the lines.
  EXPECT_EQ(awaited_result_due("STATE: waiting_result\r\nRESULT_DUE: 2026-12-25T02:00:10.000Z\r\n"
                               "UPDATED: 2026-12-25T02:00:01.000Z\r\n",
                               kLongestWait, at(5))
                .due,
            at(10));
  // A due already past is still the one to wait for: the page settles it within a moment.
  EXPECT_EQ(awaited_result_due(waiting, kLongestWait, at(3600)).due, at(10));
  // Exactly the longest wait after the write, and after now, is still taken.
  EXPECT_EQ(awaited_result_due(heartbeat_text(1, {AgentActivity::waiting_result, 3, at(121), "", 2}, at(1)),
                               kLongestWait, at(1))
                .due,
            at(121));
  // Nothing to wait for, and nothing to say.
  for (const std::string& nothing :
       {heartbeat_text(1, {AgentActivity::paused, 3, std::nullopt, "", 2}, at(1)),
        heartbeat_text(1, {AgentActivity::waiting_result, 3, std::nullopt, "", 2}, at(1)),
        std::string(
            "STATE: trading\nRESULT_DUE: 2026-12-25T02:00:10.000Z\nUPDATED: 2026-12-25T02:00:01.000Z\n"),
        std::string("")}) {
    const DueReading reading = awaited_result_due(nothing, kLongestWait, at(5));
    EXPECT_EQ(reading.due, std::nullopt) << nothing;
    EXPECT_EQ(reading.note, "") << nothing;
  }
}

// A due time the last start could not have meant holds the start for as long: it is not taken, and the
// note says which value and why.
TEST(HeartbeatText, ADueTimeBeyondTheLongestWaitOrNotATimeIsNotWaitedForAndSaid) {
  const auto waiting = [](std::string_view due, std::string_view updated) {
    return "PID: 1\nSTATE: waiting_result\nTRADE: 3\nRESULT_DUE: " + std::string(due) +
           "\nWINDOW: \nLAST_BOOKED: 2\nUPDATED: " + std::string(updated) + "\n";
  };
  const std::string kUpdated = "2026-12-25T02:00:01.000Z";
  const struct {
    std::string heartbeat;
    system_clock::time_point now;
    std::string note;
  } cases[] = {
      {waiting("2200-01-01T00:00:00.000Z", kUpdated), at(5),
       "the last heartbeat's RESULT_DUE \"2200-01-01T00:00:00.000Z\" is more than 120 s after its UPDATED "
       "2026-12-25T02:00:01.000Z; its trade's result is not waited for"},
      {waiting("2026-12-25T02:02:01.001Z", kUpdated), at(1),
       "the last heartbeat's RESULT_DUE \"2026-12-25T02:02:01.001Z\" is more than 120 s after its UPDATED "
       "2026-12-25T02:00:01.000Z; its trade's result is not waited for"},
      // Written in the future, by a clock since set back: the due is held to now as well.
      {waiting("2200-01-01T00:01:00.000Z", "2200-01-01T00:00:00.000Z"), at(5),
       "the last heartbeat's RESULT_DUE \"2200-01-01T00:01:00.000Z\" is more than 120 s after now, "
       "2026-12-25T02:00:05.000Z; its trade's result is not waited for"},
      {waiting("soon", kUpdated), at(5),
       "the last heartbeat's RESULT_DUE \"soon\" is not a time; its trade's result is not waited for"},
      {waiting("2026-13-25T02:00:10.000Z", kUpdated), at(5),
       "the last heartbeat's RESULT_DUE \"2026-13-25T02:00:10.000Z\" is not a time; its trade's result is "
       "not "
       "waited for"},
      {waiting("9999-12-31T23:59:59.999Z", kUpdated), at(5),
       "the last heartbeat's RESULT_DUE \"9999-12-31T23:59:59.999Z\" is not a time; its trade's result is "
       "not "
       "waited for"},
      {waiting("2026-12-25T02:00:10.000Z", "yesterday\x01"), at(5),
       "the last heartbeat's RESULT_DUE \"2026-12-25T02:00:10.000Z\" comes with an UPDATED "
       "\"yesterday\\x01\" "
       "that is not a time; its trade's result is not waited for"},
      {"STATE: waiting_result\nRESULT_DUE: 2026-12-25T02:00:10.000Z\n", at(5),
       "the last heartbeat's RESULT_DUE \"2026-12-25T02:00:10.000Z\" comes with an UPDATED \"\" that is not "
       "a "
       "time; its trade's result is not waited for"},
  };
  for (const auto& c : cases) {
    const DueReading reading = awaited_result_due(c.heartbeat, kLongestWait, c.now);
    EXPECT_EQ(reading.due, std::nullopt) << c.heartbeat;
    EXPECT_EQ(reading.note, c.note) << c.heartbeat;
  }
}

TEST(Heartbeat, AWindowStandsOverTheStepUntilItHasGone) {
  WorkFolder folder;
  std::ostringstream err;
  int tick = 0;
  Heartbeat heartbeat(kHeartbeatFile, 99, err, [&] { return at(tick++); });

  heartbeat.refresh();
  EXPECT_FALSE(std::filesystem::exists(kHeartbeatFile)) << "nothing before the first step";
  const HeartbeatState held{AgentActivity::paused, 4, std::nullopt, "", 3};
  heartbeat.set(held);
  EXPECT_EQ(WorkFolder::read(kHeartbeatFile), heartbeat_text(99, held, at(0)));

  heartbeat.window("Trading Paused", true);
  heartbeat.window("Trading Paused", true);  // the window's timer ticks
  EXPECT_EQ(WorkFolder::read(kHeartbeatFile),
            heartbeat_text(99, {AgentActivity::window, 4, std::nullopt, "Trading Paused", 3}, at(2)));
  heartbeat.window("Trading Paused", false);
  EXPECT_EQ(WorkFolder::read(kHeartbeatFile), heartbeat_text(99, held, at(3)));
  EXPECT_EQ(err.str(), "");
}

// A session step taken while a window is up (a wait's refresh, a booking behind a notice) must not hide the
// window from the controller; the step shows once the window has gone.
TEST(Heartbeat, AStepSetWhileAWindowIsUpKeepsTheWindowShown) {
  WorkFolder folder;
  std::ostringstream err;
  int tick = 0;
  Heartbeat heartbeat(kHeartbeatFile, 99, err, [&] { return at(tick++); });
  heartbeat.set({AgentActivity::trading, 4, std::nullopt, "", 3});
  heartbeat.window("Target Profit Reached", true);
  const HeartbeatState later{AgentActivity::waiting_result, 5, at(60), "", 4};
  heartbeat.set(later);
  EXPECT_EQ(WorkFolder::read(kHeartbeatFile),
            heartbeat_text(99, {AgentActivity::window, 4, std::nullopt, "Target Profit Reached", 3}, at(2)));
  heartbeat.refresh();
  EXPECT_EQ(WorkFolder::read(kHeartbeatFile),
            heartbeat_text(99, {AgentActivity::window, 4, std::nullopt, "Target Profit Reached", 3}, at(3)));
  EXPECT_EQ(heartbeat.step().trade, 5);
  heartbeat.window("Target Profit Reached", false);
  EXPECT_EQ(WorkFolder::read(kHeartbeatFile), heartbeat_text(99, later, at(4)));
}

// What stands where the file should be and cannot be replaced is refused, said once, and left as it was.
TEST(Heartbeat, AFileThatCannotBeWrittenIsSaidOnceAndNothingStops) {
  const std::vector<std::pair<std::string, std::function<void()>>> kinds = {
      {"a folder", [] { std::filesystem::create_directory(kHeartbeatFile); }},
#ifndef _WIN32
      {"a FIFO", [] { ASSERT_EQ(::mkfifo(std::string(kHeartbeatFile).c_str(), 0600), 0); }},
#endif
  };
  for (const auto& [kind, make] : kinds) {
    SCOPED_TRACE(kind);
    WorkFolder folder;
    make();
    const auto made = std::filesystem::status(kHeartbeatFile).type();
    std::ostringstream err;
    Heartbeat heartbeat(kHeartbeatFile, 1, err);
    heartbeat.set({});
    heartbeat.set({AgentActivity::trading, 1, std::nullopt, "", 0});
    heartbeat.refresh();
    EXPECT_EQ(err.str().rfind("velmora-agent: the heartbeat cannot be written: ", 0), 0u) << err.str();
    EXPECT_EQ(err.str().find('\n'), err.str().size() - 1) << "one line: " << err.str();
    EXPECT_EQ(std::filesystem::status(kHeartbeatFile).type(), made);
  }
}

#ifndef _WIN32
// The file is the agent's own: a link put at its name is replaced, and the file it led to keeps its
// content, however often the heartbeat writes.
TEST(Heartbeat, ALinkAtItsNameIsReplacedNeverWrittenThrough) {
  WorkFolder folder;
  const std::filesystem::path journal = "velmora_trades.csv";
  WorkFolder::write(journal, "the operator's rows\n");
  std::filesystem::create_symlink(journal, kHeartbeatFile);
  std::ostringstream err;
  Heartbeat heartbeat(kHeartbeatFile, 5, err, [] { return at(0); });
  const HeartbeatState trading{AgentActivity::trading, 1, std::nullopt, "", 0};
  heartbeat.set(trading);
  heartbeat.refresh();
  EXPECT_EQ(WorkFolder::read(journal), "the operator's rows\n");
  EXPECT_FALSE(std::filesystem::is_symlink(kHeartbeatFile));
  EXPECT_EQ(WorkFolder::read(kHeartbeatFile), heartbeat_text(5, trading, at(0)));
  EXPECT_EQ(err.str(), "");
}
#endif

}  // namespace
}  // namespace velmora::coordination
