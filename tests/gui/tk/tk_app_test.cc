#include "gui/tk_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/font.h"
#include "gui/harness/window_harness.h"
#include "gui/script_library.h"

namespace velmora::gui {
namespace {

std::vector<std::string> hostile_texts() {
  return {"[exit]",
          "$env(PATH)",
          "{unbalanced",
          "}",
          "\"quoted\" and 'single'",
          "back\\slash \\n \\",
          "two\nlines\r\nand a tab\t",
          "; destroy .",
          "caf\xC3\xA9 \xE2\x82\xAC",
          std::string(std::size_t{64} * 1024, 'x') + "[exit]"};
}

// Unsets DISPLAY for the scope, as on a machine without a desktop.
class NoDisplay {
 public:
  NoDisplay() {
    if (const char* display = std::getenv("DISPLAY")) saved_ = display;
    ::unsetenv("DISPLAY");
  }
  ~NoDisplay() {
    if (saved_) ::setenv("DISPLAY", saved_->c_str(), 1);
  }

 private:
  std::optional<std::string> saved_;
};

TEST(TkApp, EveryWordReachesTclAsOneLiteralValue) {
  TkApp app("Words", MainWindow::hidden);
  app.call({"label", ".text"});
  for (const std::string& text : hostile_texts()) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_EQ(app.call({"set", "::shown", text}), text);
    app.call({".text", "configure", "-text", text});
    EXPECT_EQ(app.call({".text", "cget", "-text"}), text);
    app.set_var("::bound", text);
    EXPECT_EQ(app.get_var("::bound"), text);
  }
  EXPECT_TRUE(app.exists(".text"));
}

TEST(TkApp, TclFailuresNameTheCommandAndTheWindow) {
  TkApp app("Status", MainWindow::hidden);
  try {
    app.call({"no_such_command", "x"});
    FAIL() << "no error";
  } catch (const TclError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("'no_such_command'"), std::string::npos) << text;
    EXPECT_NE(text.find("'Status'"), std::string::npos) << text;
    EXPECT_NE(text.find("invalid command name"), std::string::npos) << text;
  }
}

TEST(TkApp, MainWindowIsWithdrawnOnlyWhenHidden) {
  {
    TkApp hidden("Hidden", MainWindow::hidden);
    hidden.update();
    EXPECT_EQ(hidden.call({"wm", "state", "."}), "withdrawn");
  }
  {
    TkApp shown("Shown", MainWindow::shown);
    harness::wait_until_mapped(shown, ".");
    EXPECT_EQ(shown.call({"wm", "state", "."}), "normal");
  }
}

TEST(TkApp, ButtonsRunCxxActionsAndTheLoopEndsWithTheWindow) {
  TkApp app("Buttons", MainWindow::hidden);
  int pressed = 0;
  app.command("press", [&] {
    ++pressed;
    app.call({"destroy", ".w"});
  });
  app.call({"toplevel", ".w"});
  app.call({"button", ".w.ok", "-text", "OK", "-command", "press"});
  app.call({"pack", ".w.ok"});
  app.after(std::chrono::milliseconds(20), [&] { app.call({".w.ok", "invoke"}); });
  app.run_until_gone(".w");
  EXPECT_EQ(pressed, 1);
  EXPECT_FALSE(app.exists(".w"));
}

TEST(TkApp, AFailingActionEndsTheLoopWithItsOwnException) {
  TkApp app("Failing", MainWindow::hidden);
  app.command("fail", [] { throw std::invalid_argument("the status file is gone"); });
  app.call({"toplevel", ".w"});
  app.call({"button", ".w.ok", "-command", "fail"});
  app.after(std::chrono::milliseconds(10), [&] { app.call({".w.ok", "invoke"}); });
  EXPECT_THROW(
      {
        try {
          app.run_until_gone(".w");
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "the status file is gone");
          throw;
        }
      },
      std::invalid_argument);
}

TEST(TkApp, AFailingBackgroundScriptEndsTheLoopInsteadOfOpeningTkErrorDialog) {
  TkApp app("Background", MainWindow::hidden);
  app.call({"toplevel", ".w"});
  app.call({"after", "10", "error {broken script}"});
  try {
    app.run_until_gone(".w");
    FAIL() << "no error";
  } catch (const TclError& e) {
    EXPECT_NE(std::string(e.what()).find("broken script"), std::string::npos) << e.what();
  }
}

// A window closed while a script of its own is still scheduled, such as the next step of an animated
// bar, ends quietly: that script fails only because the application is gone.
TEST(TkApp, ScriptsLeftScheduledByAClosedWindowEndQuietly) {
  TkApp app("Animated", MainWindow::shown);
  app.call({"ttk::progressbar", ".bar", "-mode", "indeterminate"});
  app.call({"pack", ".bar"});
  app.call({".bar", "start", "1"});
  app.call({"after", "1", "winfo exists ."});
  app.call({"destroy", "."});
  ASSERT_FALSE(app.exists("."));
  for (int round = 0; round < 2000 && !app.call({"after", "info"}).empty(); ++round) {
    EXPECT_NO_THROW(app.call({"update"}));
  }
  EXPECT_EQ(app.call({"after", "info"}), "");
}

TEST(TkApp, TimersRunInOrderAndDieWithTheirApplication) {
  bool stale_timer_ran = false;
  {
    TkApp first("First", MainWindow::hidden);
    first.after(std::chrono::milliseconds(30), [&] { stale_timer_ran = true; });
  }
  TkApp app("Timers", MainWindow::hidden);
  std::vector<int> order;
  app.call({"toplevel", ".w"});
  app.after(std::chrono::milliseconds(60), [&] {
    order.push_back(2);
    app.call({"destroy", ".w"});
  });
  app.after(std::chrono::milliseconds(10), [&] { order.push_back(1); });
  app.run_until_gone(".w");
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_FALSE(stale_timer_ran);
}

TEST(TkApp, WithoutADisplayTheWindowCannotBeShown) {
  NoDisplay no_display;
  try {
    TkApp app("Status", MainWindow::shown);
    FAIL() << "a window without a display";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no display: cannot show the window 'Status'");
  }
}

TEST(ScriptLibrary, AnOverrideIsUsedAndABadOneIsAClearError) {
  std::string installed_tcl;
  std::string installed_tk;
  {
    TkApp app("Library", MainWindow::hidden);
    installed_tcl = app.get_var("tcl_library");
    installed_tk = app.get_var("tk_library");
  }
  set_script_library(ScriptLibrary{installed_tcl, installed_tk});
  {
    TkApp app("Library", MainWindow::hidden);
    EXPECT_EQ(app.get_var("tcl_library"), installed_tcl);
    EXPECT_EQ(app.get_var("tk_library"), installed_tk);
  }
  set_script_library(ScriptLibrary{"/nonexistent/tcl8.6", "/nonexistent/tk8.6"});
  try {
    TkApp app("Library", MainWindow::hidden);
    ADD_FAILURE() << "Tcl started without its library";
  } catch (const TclError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot start Tcl for the window 'Library'"), std::string::npos)
        << e.what();
  }
  set_script_library(std::nullopt);
  EXPECT_FALSE(script_library().has_value());
}

TEST(FontDescription, AFamilyNamingABoldVariantAlsoAsksForBold) {
  struct Case {
    const char* family;
    int size;
    const char* description;
  };
  for (const Case& c : {Case{"yu gothic ui bold", 23, "{yu gothic ui bold} 23 bold"},
                        Case{"yu gothic ui Bold", 10, "{yu gothic ui Bold} 10 bold"},
                        Case{"yu gothic ui", 12, "{yu gothic ui} 12"}, Case{"Helvetica", 10, "Helvetica 10"},
                        Case{"Boldface", 9, "Boldface 9"}}) {
    EXPECT_EQ(font_description(c.family, c.size), c.description) << c.family;
  }
}

}  // namespace
}  // namespace velmora::gui
