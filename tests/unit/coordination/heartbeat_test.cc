#include "coordination/heartbeat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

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
  EXPECT_EQ(awaited_result_due(heartbeat_text(7, held, at(0))), std::nullopt);
}

TEST(HeartbeatText, ALaterStartReadsTheResultTheLastOneAwaited) {
  const std::string waiting = heartbeat_text(1, {AgentActivity::waiting_result, 3, at(10), "", 2}, at(1));
  EXPECT_EQ(awaited_result_due(waiting), at(10));
  // Written on Windows and read anywhere: CR LF ends the lines.
  EXPECT_EQ(awaited_result_due("STATE: waiting_result\r\nRESULT_DUE: 2026-12-25T02:00:10.000Z\r\n"), at(10));
  EXPECT_EQ(awaited_result_due(heartbeat_text(1, {AgentActivity::paused, 3, std::nullopt, "", 2}, at(1))),
            std::nullopt);
  EXPECT_EQ(awaited_result_due("STATE: waiting_result\nRESULT_DUE: soon\n"), std::nullopt);
  EXPECT_EQ(awaited_result_due("STATE: waiting_result\nRESULT_DUE: 2026-13-25T02:00:10.000Z\n"),
            std::nullopt);
  EXPECT_EQ(awaited_result_due(""), std::nullopt);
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

TEST(Heartbeat, AFileThatCannotBeWrittenIsSaidOnceAndNothingStops) {
  WorkFolder folder;
  std::filesystem::create_directory(kHeartbeatFile);  // a folder where the file should be
  std::ostringstream err;
  Heartbeat heartbeat(kHeartbeatFile, 1, err);
  heartbeat.set({});
  heartbeat.set({AgentActivity::trading, 1, std::nullopt, "", 0});
  heartbeat.refresh();
  EXPECT_EQ(err.str().rfind("velmora-agent: the heartbeat cannot be written: ", 0), 0u) << err.str();
  EXPECT_EQ(err.str().find('\n'), err.str().size() - 1) << "one line: " << err.str();
}

}  // namespace
}  // namespace velmora::coordination
