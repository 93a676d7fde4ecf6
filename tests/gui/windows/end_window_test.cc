#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "gui/harness/window_harness.h"
#include "windows/end_windows.h"

namespace velmora::windows {
namespace {

using coordination::Sleeper;
using harness::RecordingSleep;
using harness::ScopedProbe;
using harness::trade_status;
using std::chrono::milliseconds;

class EndWindow : public harness::WindowTest {};

struct Seen {
  std::string status;
  std::string title;
  std::string header, header_fg, header_bg, header_font, header_weight;
  std::string body, body_fg, body_font;
  std::string profit, profit_fg, profit_font;
  std::string content_bg, button, button_bg, button_fg, button_font, button_relief, button_width,
      button_weight;
  std::string geometry, rootx, rooty, resizable;
  bool topmost = false;
};

Seen look_at(gui::TkApp& app, harness::TopmostRequests& topmost) {
  auto get = [&app](const char* widget, const char* option) { return app.call({widget, "cget", option}); };
  Seen seen;
  seen.status = trade_status();
  seen.title = app.call({"wm", "title", "."});
  seen.header = get(".content.header.text", "-text");
  seen.header_fg = get(".content.header.text", "-foreground");
  seen.header_bg = get(".content.header.text", "-background");
  seen.header_font = get(".content.header.text", "-font");
  // Where the named family is missing (as on Linux), the face Tk falls back to must still be bold.
  seen.header_weight = app.call({"font", "actual", seen.header_font, "-weight"});
  seen.body = get(".content.body.text", "-text");
  seen.body_fg = get(".content.body.text", "-foreground");
  seen.body_font = get(".content.body.text", "-font");
  seen.profit = get(".content.body.profit", "-text");
  seen.profit_fg = get(".content.body.profit", "-foreground");
  seen.profit_font = get(".content.body.profit", "-font");
  seen.content_bg = get(".content", "-background");
  seen.button = get(".content.buttons.ok", "-text");
  seen.button_bg = get(".content.buttons.ok", "-background");
  seen.button_fg = get(".content.buttons.ok", "-foreground");
  seen.button_font = get(".content.buttons.ok", "-font");
  seen.button_relief = get(".content.buttons.ok", "-relief");
  seen.button_width = get(".content.buttons.ok", "-width");
  seen.button_weight = app.call({"font", "actual", seen.button_font, "-weight"});
  seen.geometry = app.call({"wm", "geometry", "."});
  seen.rootx = app.call({"winfo", "rootx", "."});
  seen.rooty = app.call({"winfo", "rooty", "."});
  seen.topmost = topmost.asked_by(app, ".");
  seen.resizable = app.call({"wm", "resizable", "."});
  return seen;
}

TEST_F(EndWindow, EachEndShowsItsTextsInTheDarkPaletteAndClosesWithTheSameStatuses) {
  struct Case {
    const char* name;
    std::function<void(const Sleeper&)> show;
    const char* header;
    const char* body;
    const char* profit;
    bool close_button;
  };
  const Case cases[] = {
      {"target profit, OK", [](const Sleeper& s) { show_target_profit_window(7.5, s); }, "Congratulations!",
       "Target profit reached", "Profit: $7.50", false},
      {"target profit, close button", [](const Sleeper& s) { show_target_profit_window(-12.345, s); },
       "Congratulations!", "Target profit reached", "Profit: $-12.35", true},
      {"zero balance, OK", [](const Sleeper& s) { show_zero_balance_window(s); }, "Trade Ended!",
       "Zero balance", "Profit: $0.00", false},
      {"out of recovery fund, close button", [](const Sleeper& s) { show_out_of_recovery_fund_window(s); },
       "Trade Ended!", "Out of Recovery Fund", "Profit: $0.00", true},
      {"stake limit, OK",
       [](const Sleeper& s) { show_limit_window(session::SessionLimit::stake, -23.47, s); }, "Trade Ended!",
       "Stake limit reached", "Profit: $-23.47", false},
      {"session loss limit, close button",
       [](const Sleeper& s) { show_limit_window(session::SessionLimit::session_loss, -50, s); },
       "Trade Ended!", "Session loss limit reached", "Profit: $-50.00", true},
  };
  std::filesystem::copy_file(harness::fixture("image_bg.png"), kEndWindowPicture);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::write_status_file("resume");
    Seen seen;
    harness::TopmostRequests topmost;
    bool still_open_after_close = false;
    ScopedProbe probe([&](gui::TkApp& app, const std::string& window) {
      harness::wait_until_mapped(app, window);
      seen = look_at(app, topmost);
      if (c.close_button) {
        harness::press_close_button(app, window);
        still_open_after_close = app.exists(window);
      } else {
        app.call({".content.buttons.ok", "invoke"});
      }
    });
    RecordingSleep sleep;
    testing::internal::CaptureStdout();
    c.show(sleep.bind());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    EXPECT_EQ(probe.runs(), 1);
    EXPECT_EQ(seen.status, "idle");
    EXPECT_EQ(seen.title, "Status");
    EXPECT_EQ(seen.header, c.header);
    EXPECT_EQ(seen.header_fg, "#3099f5");
    EXPECT_EQ(seen.header_bg, "#272A37");
    EXPECT_EQ(seen.header_font, "{yu gothic ui bold} 23 bold");
    EXPECT_EQ(seen.header_weight, "bold");
    EXPECT_EQ(seen.body, c.body);
    EXPECT_EQ(seen.body_fg, "#FFFFFF");
    EXPECT_EQ(seen.body_font, "{yu gothic ui} 12");
    EXPECT_EQ(seen.profit, c.profit);
    EXPECT_EQ(seen.profit_fg, "#FFFFFF");
    EXPECT_EQ(seen.profit_font, "{yu gothic ui} 12");
    EXPECT_EQ(seen.content_bg, "#272A37");
    EXPECT_EQ(seen.button, "OK");
    EXPECT_EQ(seen.button_bg, "#3C435E");
    EXPECT_EQ(seen.button_fg, "#3099f5");
    EXPECT_EQ(seen.button_font, "{yu gothic ui Bold} 12 bold");
    EXPECT_EQ(seen.button_relief, "flat");
    EXPECT_EQ(seen.button_width, "13");
    EXPECT_EQ(seen.button_weight, "bold");
    EXPECT_EQ(seen.geometry, "400x200+760+310");
    EXPECT_EQ(seen.rootx, "760");
    EXPECT_EQ(seen.rooty, "310");
    EXPECT_TRUE(seen.topmost);
    EXPECT_EQ(seen.resizable, "0 0");
    EXPECT_FALSE(still_open_after_close);
    ASSERT_EQ(sleep.waits.size(), 1U);
    EXPECT_EQ(sleep.waits[0].first, "active");
    EXPECT_EQ(sleep.waits[0].second, milliseconds(1000));
    EXPECT_EQ(trade_status(), "none");
  }
}

TEST_F(EndWindow, ThePictureLiesBeneathTheRowsOrOneLineSaysWhyNot) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* line_start;  // nullptr: no line, the picture is shown
    const char* reason;      // part of the line
  };
  const Case cases[] = {
      {"fixture picture",
       [] { std::filesystem::copy_file(harness::fixture("image_bg.png"), kEndWindowPicture); }, nullptr, ""},
      {"missing", [] {}, "Error loading image: ", "no such file or directory"},
      {"not a PNG", [] { fakes::WorkFolder::write(kEndWindowPicture, "GIF89a this is not a picture"); },
       "Error loading image: ", "image_bg.png"},
      {"truncated PNG", [] { fakes::WorkFolder::write(kEndWindowPicture, "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"); },
       "Error loading image: ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(kEndWindowPicture);
    c.prepare();
    bool opened = false;
    std::string picture_place;
    std::string stacking;
    ScopedProbe probe([&](gui::TkApp& app, const std::string& window) {
      harness::wait_until_mapped(app, window);
      opened = app.call({"winfo", "ismapped", "."}) == "1";
      if (app.exists(".content.picture")) {
        picture_place = app.call({"place", "info", ".content.picture"});
        stacking = app.call({"winfo", "children", ".content"});
        EXPECT_EQ(app.call({".content.picture", "cget", "-background"}), "#525561");
        EXPECT_EQ(app.call({"image", "width", app.call({".content.picture", "cget", "-image"})}), "400");
      }
      app.call({".content.buttons.ok", "invoke"});
    });
    RecordingSleep sleep;
    testing::internal::CaptureStdout();
    show_zero_balance_window(sleep.bind());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(opened);
    if (c.line_start == nullptr) {
      EXPECT_EQ(out, "");
      EXPECT_EQ(picture_place,
                "-in .content -x 0 -relx 0 -y 0 -rely 0 -width {} -relwidth 1 -height {} -relheight 1 "
                "-anchor nw -bordermode inside");
      // The picture comes first among the content's children, so the rows lie above it.
      EXPECT_EQ(stacking.rfind(".content.picture ", 0), 0U) << stacking;
    } else {
      EXPECT_EQ(out.rfind(c.line_start, 0), 0U) << out;
      EXPECT_NE(out.find(c.reason), std::string::npos) << out;
      EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
      EXPECT_EQ(picture_place, "");
    }
    EXPECT_EQ(trade_status(), "none");
  }
}

TEST_F(EndWindow, NoneFollowsActiveOnlyAfterARealSecond) {
  std::chrono::steady_clock::time_point pressed;
  ScopedProbe probe([&](gui::TkApp& app, const std::string& window) {
    harness::wait_until_mapped(app, window);
    pressed = std::chrono::steady_clock::now();
    app.call({".content.buttons.ok", "invoke"});
  });
  testing::internal::CaptureStdout();
  show_out_of_recovery_fund_window();
  testing::internal::GetCapturedStdout();
  EXPECT_GE(std::chrono::steady_clock::now() - pressed, milliseconds(1000));
  EXPECT_EQ(trade_status(), "none");
}

}  // namespace
}  // namespace velmora::windows
