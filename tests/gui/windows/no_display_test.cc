#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "gui/harness/window_harness.h"
#include "windows/custom_dialog.h"
#include "windows/end_windows.h"
#include "windows/pause_notice.h"
#include "windows/tk_operator.h"

namespace velmora::windows {
namespace {

using session::MessageKind;

class NoDisplay : public harness::WindowTest {
 protected:
  NoDisplay() {
    if (const char* display = std::getenv("DISPLAY")) saved_ = display;
    ::unsetenv("DISPLAY");
  }
  ~NoDisplay() override {
    if (saved_) ::setenv("DISPLAY", saved_->c_str(), 1);
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(NoDisplay, AWindowThatMustBeShownFailsNamingItsTitle) {
  struct Case {
    const char* title;
    std::function<void()> show;
    const char* status_after;
  };
  const Case cases[] = {
      {"Status", [] { show_zero_balance_window(harness::no_wait()); }, "idle"},
      {"Trading Paused", [] { show_pause_notice("Trading has been paused."); }, "pause"},
      {"Note", [] { show_capital_dialog(); }, "pause"},
      {"Page error", [] { TkOperator().message_box("Page error", "text", MessageKind::error); }, "pause"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    harness::write_status_file("pause");
    try {
      c.show();
      ADD_FAILURE() << "shown without a display";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("no display: cannot show the window '") + c.title + "'");
    }
    EXPECT_EQ(harness::trade_status(), c.status_after);
  }
}

}  // namespace
}  // namespace velmora::windows
