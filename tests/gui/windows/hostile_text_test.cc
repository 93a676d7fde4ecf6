// Texts from outside (page errors, settings, amounts) are shown exactly as given and never run as Tcl.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/harness/window_harness.h"
#include "windows/end_windows.h"
#include "windows/pause_notice.h"
#include "windows/tk_operator.h"

namespace velmora::windows {
namespace {

using harness::ScopedProbe;
using session::MessageKind;

class HostileText : public harness::WindowTest {};

std::vector<std::string> hostile_texts() {
  return {"[exit 3]",
          "$env(PATH) and $::tcl_library",
          "{unbalanced brace",
          "closing } brace",
          "\"double\" and 'single' quotes",
          "back\\slash \\n \\[exit] \\",
          "first line\nsecond line\r\nthird\ttabbed",
          "; destroy . ; exit",
          "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x88",
          std::string(std::size_t{64} * 1024, 'w') + "[exit 4]"};
}

TEST_F(HostileText, EveryWindowShowsTextsLiterally) {
  ::setenv("VELMORA_MARKER", "substituted", 1);
  for (const std::string& text : hostile_texts()) {
    SCOPED_TRACE(text.substr(0, 40));
    std::vector<std::string> shown;
    {
      ScopedProbe probe([&](gui::TkApp& app, const std::string& window) {
        harness::wait_until_mapped(app, window);
        shown.push_back(app.call({".pause.message", "cget", "-text"}));
        app.call({".pause.ok", "invoke"});
      });
      show_pause_notice(text);
    }
    {
      ScopedProbe probe([&](gui::TkApp& app, const std::string& window) {
        harness::wait_until_mapped(app, window);
        shown.push_back(app.call({"wm", "title", "."}));
        shown.push_back(app.call({".content.header.text", "cget", "-text"}));
        shown.push_back(app.call({".content.body.text", "cget", "-text"}));
        shown.push_back(app.call({".content.body.profit", "cget", "-text"}));
        app.call({".content.buttons.ok", "invoke"});
      });
      testing::internal::CaptureStdout();
      show_end_window(text, text, text, text, harness::no_wait());
      testing::internal::GetCapturedStdout();
    }
    {
      ScopedProbe probe([&](gui::TkApp& app, const std::string& window) {
        harness::wait_until_mapped(app, window);
        shown.push_back(app.call({"wm", "title", window}));
        shown.push_back(app.call({window + ".msg", "cget", "-text"}));
        app.call({window + ".ok", "invoke"});
      });
      TkOperator().message_box(text, text, MessageKind::error);
    }
    EXPECT_EQ(shown, std::vector<std::string>(7, text));
  }
}

}  // namespace
}  // namespace velmora::windows
