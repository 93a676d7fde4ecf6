#include "gui/message_box.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "coordination/status_file.h"
#include "gui/harness/window_harness.h"
#include "session/orderly_end.h"
#include "windows/fatal_message.h"
#include "windows/tk_operator.h"

namespace velmora::windows {
namespace {

using coordination::kStatusFile;
using harness::ScopedProbe;
using harness::trade_status;
using session::MessageKind;
using session::OrderlyEnd;
using std::chrono::milliseconds;

class MessageBox : public harness::WindowTest {};

struct Seen {
  std::string status, title, text, icon, ok, owner_state;
  bool only_ok = false;
};

// Reads the box, then dismisses it with OK or with the title-bar close button.
harness::Drive read_and_dismiss(Seen& seen, bool close_button) {
  return [&seen, close_button](gui::TkApp& app, const std::string& window) {
    harness::wait_until_mapped(app, window);
    seen.status = trade_status();
    seen.title = app.call({"wm", "title", window});
    seen.text = app.call({window + ".msg", "cget", "-text"});
    seen.icon = app.call({window + ".bitmap", "cget", "-image"});
    seen.ok = app.call({window + ".ok", "cget", "-text"});
    seen.only_ok = app.call({"winfo", "exists", window + ".cancel"}) == "0" &&
                   app.call({"winfo", "exists", window + ".yes"}) == "0";
    seen.owner_state = app.call({"wm", "state", "."});
    if (close_button) {
      harness::press_close_button(app, window);
    } else {
      app.call({window + ".ok", "invoke"});
    }
  };
}

TEST_F(MessageBox, TheOperatorsBoxShowsItsKindAndWritesNoStatus) {
  struct Case {
    MessageKind kind;
    const char* icon;
    bool close_button;
  };
  for (const Case& c : {Case{MessageKind::error, "::tk::icons::error", false},
                        Case{MessageKind::info, "::tk::icons::information", true}}) {
    SCOPED_TRACE(c.icon);
    const std::string before = fakes::WorkFolder::read(kStatusFile);
    Seen seen;
    ScopedProbe probe(read_and_dismiss(seen, c.close_button));
    TkOperator op;
    op.message_box("User ID not found!", "The page shows no user ID.", c.kind);
    EXPECT_EQ(probe.runs(), 1);
    EXPECT_EQ(seen.title, "User ID not found!");
    EXPECT_EQ(seen.text, "The page shows no user ID.");
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.ok, "OK");
    EXPECT_TRUE(seen.only_ok);
    EXPECT_EQ(seen.owner_state, "withdrawn");
    EXPECT_EQ(fakes::WorkFolder::read(kStatusFile), before);
  }
}

TEST_F(MessageBox, ACapitalAboveTheBalanceEndsTheSessionThroughTheErrorBox) {
  for (const bool close_button : {false, true}) {
    SCOPED_TRACE(close_button ? "close button" : "OK");
    harness::write_status_file("resume");
    Seen seen;
    ScopedProbe probe(read_and_dismiss(seen, close_button));
    harness::RecordingSleep sleep;
    TkOperator op(sleep.bind());
    bool ended = false;
    try {
      op.popup_trade_capital_over_balance();
    } catch (const OrderlyEnd& end) {
      ended = end.exit_status() == 0;
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(probe.runs(), 1);
    EXPECT_EQ(seen.status, "idle");
    EXPECT_EQ(seen.title, "Trade Capital Error");
    EXPECT_EQ(
        seen.text,
        "Trade Capital is larger than available funds. Top up your account or reduce your Trade Capital.");
    EXPECT_EQ(seen.icon, "::tk::icons::error");
    EXPECT_TRUE(seen.only_ok);
    ASSERT_EQ(sleep.waits.size(), 1U);
    EXPECT_EQ(sleep.waits[0].first, "active");
    EXPECT_EQ(sleep.waits[0].second, milliseconds(1000));
    EXPECT_EQ(trade_status(), "none");
  }
}

TEST_F(MessageBox, AFatalMessageIsAnInformationBoxUnlessToldOtherwise) {
  Seen seen;
  ScopedProbe probe(read_and_dismiss(seen, false));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(show_fatal_message("Notice", "Something ended."), OrderlyEnd);
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(1000));
  EXPECT_EQ(seen.icon, "::tk::icons::information");
  EXPECT_EQ(seen.status, "idle");
  EXPECT_EQ(trade_status(), "none");
}

}  // namespace
}  // namespace velmora::windows
