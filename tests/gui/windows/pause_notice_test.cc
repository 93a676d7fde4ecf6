#include "windows/pause_notice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "coordination/pause.h"
#include "gui/harness/window_harness.h"

namespace velmora::windows {
namespace {

using coordination::launch_pause_status;
using coordination::Sleeper;
using harness::ScopedProbe;
using harness::trade_status;
using std::chrono::milliseconds;

class PauseNotice : public harness::WindowTest {};

TEST_F(PauseNotice, HoldsTheGrabAboveTheScreenCentreAndOnlyOkClosesIt) {
  struct Seen {
    harness::WindowStanding standing;
    std::string text, font, text_pack, button, width, button_pack, grab_status;
    bool open_after_close_button = false;
    bool owner_gone = false;
  } seen;
  harness::TopmostRequests topmost;
  ScopedProbe probe([&](gui::TkApp& app, const std::string& window) {
    seen.standing = harness::standing_once_mapped(app, window, topmost);
    seen.text = app.call({".pause.message", "cget", "-text"});
    seen.font = app.call({".pause.message", "cget", "-font"});
    seen.text_pack = app.call({"pack", "info", ".pause.message"});
    seen.button = app.call({".pause.ok", "cget", "-text"});
    seen.width = app.call({".pause.ok", "cget", "-width"});
    seen.button_pack = app.call({"pack", "info", ".pause.ok"});
    seen.grab_status = app.call({"grab", "status", window});
    harness::press_close_button(app, window);
    seen.open_after_close_button = app.exists(window);
    app.call({".pause.ok", "invoke"});
    seen.owner_gone = !app.exists(".");
  });
  show_pause_notice("Trading has been paused.");

  EXPECT_EQ(probe.runs(), 1);
  EXPECT_EQ(seen.standing.status, "idle");
  EXPECT_EQ(seen.standing.title, "Trading Paused");
  EXPECT_EQ(seen.standing.geometry, "360x110+780+440");
  EXPECT_EQ(seen.standing.rootx, 780);
  EXPECT_EQ(seen.standing.rooty, 440);
  EXPECT_EQ(seen.text, "Trading has been paused.");
  EXPECT_EQ(seen.font, "{yu gothic ui Bold} 10 bold");
  EXPECT_NE(seen.text_pack.find("-pady {20 10}"), std::string::npos) << seen.text_pack;
  EXPECT_EQ(seen.button, "OK");
  EXPECT_EQ(seen.width, "15");
  EXPECT_NE(seen.button_pack.find("-pady {5 10}"), std::string::npos) << seen.button_pack;
  EXPECT_EQ(seen.standing.grab, ".pause");
  EXPECT_EQ(seen.grab_status, "local");
  EXPECT_TRUE(seen.standing.topmost);
  EXPECT_EQ(seen.standing.owner_state, "withdrawn");
  EXPECT_TRUE(seen.open_after_close_button);
  EXPECT_TRUE(seen.owner_gone);
  EXPECT_EQ(trade_status(), "idle");
}

// The whole pause with the real notice: a "resume" that the controller writes while the notice is up is
// overwritten by "hold_pause", and the agent waits for the next one.
TEST_F(PauseNotice, AnEarlyResumeIsLostAndTheHoldWaitsForTheNextOne) {
  ScopedProbe probe([&](gui::TkApp& app, const std::string& window) {
    harness::wait_until_mapped(app, window);
    harness::write_status_file("resume");
    app.call({".pause.ok", "invoke"});
  });
  std::vector<std::string> seen_while_holding;
  const Sleeper controller = [&](milliseconds interval) {
    EXPECT_EQ(interval, milliseconds(1000));
    seen_while_holding.push_back(trade_status());
    harness::write_status_file("resume");
  };
  launch_pause_status([](const std::string& message) { show_pause_notice(message); }, controller);
  EXPECT_EQ(probe.runs(), 1);
  EXPECT_EQ(seen_while_holding, std::vector<std::string>{"hold_pause"});
  EXPECT_EQ(trade_status(), "resume");
}

}  // namespace
}  // namespace velmora::windows
