#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "gui/harness/window_harness.h"
#include "windows/custom_dialog.h"
#include "windows/remembered_answer.h"
#include "windows/tk_operator.h"

namespace velmora::windows {
namespace {

using harness::ScopedProbe;
using harness::trade_status;
using session::CapitalDialogAnswer;

class CapitalDialog : public harness::WindowTest {};

TEST_F(CapitalDialog, AsksWithoutAGrabCentredAtItsNaturalHeight) {
  struct Seen {
    harness::WindowStanding standing;
    std::string text, wrap, text_pack, keep, keep_value, keep_pack, ok, cancel, ok_width, cancel_width,
        ok_pack, buttons_pack, width;
    int height = 0, ok_x = 0, cancel_x = 0;
  } seen;
  harness::TopmostRequests topmost;
  ScopedProbe probe([&](gui::TkApp& app, const std::string& window) {
    seen.standing = harness::standing_once_mapped(app, window, topmost);
    seen.text = app.call({".note.message", "cget", "-text"});
    seen.wrap = app.call({".note.message", "cget", "-wraplength"});
    seen.text_pack = app.call({"pack", "info", ".note.message"});
    seen.keep = app.call({".note.keep", "cget", "-text"});
    seen.keep_value = app.get_var(app.call({".note.keep", "cget", "-variable"}));
    seen.keep_pack = app.call({"pack", "info", ".note.keep"});
    seen.ok = app.call({".note.buttons.ok", "cget", "-text"});
    seen.cancel = app.call({".note.buttons.cancel", "cget", "-text"});
    seen.ok_width = app.call({".note.buttons.ok", "cget", "-width"});
    seen.cancel_width = app.call({".note.buttons.cancel", "cget", "-width"});
    seen.ok_pack = app.call({"pack", "info", ".note.buttons.ok"});
    seen.buttons_pack = app.call({"pack", "info", ".note.buttons"});
    seen.ok_x = std::stoi(app.call({"winfo", "x", ".note.buttons.ok"}));
    seen.cancel_x = std::stoi(app.call({"winfo", "x", ".note.buttons.cancel"}));
    seen.width = app.call({"winfo", "width", window});
    seen.height = std::stoi(app.call({"winfo", "reqheight", window}));
    app.call({".note.buttons.ok", "invoke"});
  });
  const std::optional<DialogResult> result = show_capital_dialog();

  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->accepted);
  EXPECT_FALSE(result->keep_default);
  // The check writes "idle" before it asks; the dialog writes nothing.
  EXPECT_EQ(seen.standing.status, "pause");
  EXPECT_EQ(seen.standing.title, "Note");
  EXPECT_EQ(
      seen.text,
      "Trade Capital is not defined. Your current account balance will be used as stake amount. Do you want "
      "to proceed?");
  EXPECT_EQ(seen.wrap, "350");
  EXPECT_NE(seen.text_pack.find("-pady 15"), std::string::npos) << seen.text_pack;
  EXPECT_EQ(seen.keep, "Keep choice as default");
  EXPECT_EQ(seen.keep_value, "0");
  EXPECT_NE(seen.keep_pack.find("-pady 5"), std::string::npos) << seen.keep_pack;
  EXPECT_EQ(seen.ok, "OK");
  EXPECT_EQ(seen.cancel, "Cancel");
  EXPECT_EQ(seen.ok_width, "10");
  EXPECT_EQ(seen.cancel_width, "10");
  EXPECT_NE(seen.ok_pack.find("-padx 5"), std::string::npos) << seen.ok_pack;
  EXPECT_NE(seen.ok_pack.find("-side left"), std::string::npos) << seen.ok_pack;
  EXPECT_NE(seen.buttons_pack.find("-pady 20"), std::string::npos) << seen.buttons_pack;
  EXPECT_LT(seen.ok_x, seen.cancel_x);
  EXPECT_EQ(seen.width, "400");
  EXPECT_GT(seen.height, 100);
  EXPECT_EQ(seen.standing.geometry,
            "400x" + std::to_string(seen.height) + "+760+" + std::to_string(540 - seen.height / 2));
  EXPECT_EQ(seen.standing.rootx, 760);
  EXPECT_EQ(seen.standing.rooty, 540 - seen.height / 2);
  EXPECT_TRUE(seen.standing.topmost);
  EXPECT_EQ(seen.standing.grab, "");
  EXPECT_EQ(seen.standing.owner_state, "withdrawn");
}

TEST_F(CapitalDialog, EveryAnswerThroughTheOperator) {
  struct Case {
    const char* name;
    bool tick;
    const char* button;  // nullptr: the title-bar close button
    std::optional<CapitalDialogAnswer> answer;
    const char* status_when_closing;
    const char* final_status;
  };
  const Case cases[] = {
      {"OK", false, ".note.buttons.ok", CapitalDialogAnswer{true, false}, "none", "none"},
      {"OK, ticked", true, ".note.buttons.ok", CapitalDialogAnswer{true, true}, "none", "none"},
      {"Cancel", false, ".note.buttons.cancel", CapitalDialogAnswer{false, false}, "stop", "stop"},
      {"Cancel, ticked", true, ".note.buttons.cancel", CapitalDialogAnswer{false, true}, "stop", "stop"},
      {"close button", false, nullptr, std::nullopt, "none", "none"},
      {"close button, ticked", true, nullptr, std::nullopt, "none", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::write_status_file("none");
    std::filesystem::remove(kRememberedAnswerFile);
    std::string status_when_closing;
    ScopedProbe probe([&](gui::TkApp& app, const std::string& window) {
      harness::wait_until_mapped(app, window);
      // Notes the status at the moment the dialog goes, to tell "stop" before the dialog from after it.
      app.command("note_status", [&] {
        if (status_when_closing.empty()) status_when_closing = trade_status();
      });
      app.call({"bind", window, "<Destroy>", "note_status"});
      if (c.tick) app.call({".note.keep", "invoke"});
      if (c.button != nullptr) {
        app.call({c.button, "invoke"});
      } else {
        harness::press_close_button(app, window);
      }
    });
    TkOperator op(harness::no_wait());
    const std::optional<CapitalDialogAnswer> answer = op.ask_trade_capital();
    EXPECT_EQ(probe.runs(), 1);
    EXPECT_EQ(answer.has_value(), c.answer.has_value());
    if (answer && c.answer) {
      EXPECT_EQ(answer->accepted, c.answer->accepted);
      EXPECT_EQ(answer->keep_default, c.answer->keep_default);
    }
    // Only Cancel writes, while the dialog is up; what the answer means is the session's.
    EXPECT_EQ(status_when_closing, c.status_when_closing);
    EXPECT_EQ(trade_status(), c.final_status);
    EXPECT_FALSE(std::filesystem::exists(kRememberedAnswerFile));
  }
}

}  // namespace
}  // namespace velmora::windows
