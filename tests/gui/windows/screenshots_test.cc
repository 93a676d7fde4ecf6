// Saves a picture of every window under <build>/gui-screenshots, for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "gui/harness/window_harness.h"
#include "windows/custom_dialog.h"
#include "windows/end_windows.h"
#include "windows/pause_notice.h"
#include "windows/tk_operator.h"

namespace velmora::windows {
namespace {

using coordination::Sleeper;
using session::MessageKind;

class Screenshots : public harness::WindowTest {};

TEST_F(Screenshots, OfEveryWindow) {
  std::filesystem::copy_file(harness::fixture("image_bg.png"), kEndWindowPicture);
  struct Case {
    const char* name;
    const char* button;  // pressed after the picture; empty: the message box's own OK
    std::function<void()> show;
  };
  const Sleeper no_wait = harness::no_wait();
  const Case cases[] = {
      {"target-profit-reached", ".content.buttons.ok", [&] { show_target_profit_window(1234.5, no_wait); }},
      {"zero-balance", ".content.buttons.ok", [&] { show_zero_balance_window(no_wait); }},
      {"out-of-recovery-fund", ".content.buttons.ok", [&] { show_out_of_recovery_fund_window(no_wait); }},
      {"stake-limit-reached", ".content.buttons.ok",
       [&] { show_limit_window(session::SessionLimit::stake, -23.47, no_wait); }},
      {"session-loss-limit-reached", ".content.buttons.ok",
       [&] { show_limit_window(session::SessionLimit::session_loss, -50, no_wait); }},
      {"pause-notice", ".pause.ok", [] { show_pause_notice("Trading has been paused."); }},
      {"trade-capital-dialog", ".note.buttons.ok", [] { show_capital_dialog(); }},
      {"error-box", "",
       [] { TkOperator().message_box("Error", "The balance could not be read.", MessageKind::error); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::ScopedProbe probe([&](gui::TkApp& app, const std::string& window) {
      harness::wait_until_mapped(app, window);
      harness::save_screenshot(app, window, c.name);
      app.call({std::string(c.button).empty() ? window + ".ok" : std::string(c.button), "invoke"});
    });
    c.show();
    EXPECT_EQ(probe.runs(), 1);
  }
}

}  // namespace
}  // namespace velmora::windows
