#include "windows/end_windows.h"

#include <iostream>

#include "coordination/closing_sequences.h"
#include "gui/font.h"
#include "gui/placement.h"
#include "gui/screen_scale.h"
#include "gui/tk_app.h"
#include "text/number_text.h"

namespace velmora::windows {
namespace {

namespace closing = coordination::closing;
using coordination::Sleeper;

constexpr const char* kBackground = "#272A37";
constexpr const char* kAccent = "#3099f5";
constexpr const char* kText = "#FFFFFF";
constexpr const char* kButton = "#3C435E";
constexpr const char* kPictureBackground = "#525561";

// The picture lies beneath the rows, stretched over the whole content area and centred in it.
void show_picture(gui::TkApp& app) {
  try {
    app.call(
        {"image", "create", "photo", "velmora_background", "-format", "png", "-file", kEndWindowPicture});
    app.call(
        {"label", ".content.picture", "-image", "velmora_background", "-background", kPictureBackground});
    app.call({"place", ".content.picture", "-x", "0", "-y", "0", "-relwidth", "1", "-relheight", "1"});
  } catch (const gui::TclError& e) {
    std::cout << "Error loading image: " << e.reason() << '\n' << std::flush;
  }
}

void build_end_window(gui::TkApp& app, const std::string& title, const std::string& header,
                      const std::string& body, const std::string& profit_text) {
  const gui::ScreenScale scale = gui::ScreenScale::of(app);
  app.call({"wm", "title", ".", title});
  app.call({"frame", ".content", "-background", kBackground});
  app.call({"pack", ".content", "-fill", "both", "-expand", "1"});
  show_picture(app);

  app.call({"frame", ".content.header", "-background", kBackground});
  app.call({"pack", ".content.header", "-pady", scale.pad(10, 0)});
  app.call({"label", ".content.header.text", "-text", header, "-foreground", kAccent, "-background",
            kBackground, "-font", gui::font_description("yu gothic ui bold", 23)});
  app.call({"pack", ".content.header.text"});

  app.call({"frame", ".content.body", "-background", kBackground});
  app.call({"pack", ".content.body", "-pady", scale.pad(5, 0)});
  const std::string body_font = gui::font_description("yu gothic ui", 12);
  app.call({"label", ".content.body.text", "-text", body, "-foreground", kText, "-background", kBackground,
            "-font", body_font});
  app.call({"pack", ".content.body.text", "-pady", scale.text(5)});
  app.call({"label", ".content.body.profit", "-text", profit_text, "-foreground", kText, "-background",
            kBackground, "-font", body_font});
  app.call({"pack", ".content.body.profit"});

  app.command("velmora_end_ok", [&app] { app.call({"destroy", "."}); });
  app.call({"frame", ".content.buttons", "-background", kBackground});
  app.call({"pack", ".content.buttons", "-pady", scale.text(15)});
  app.call({"button", ".content.buttons.ok", "-text", "OK", "-background", kButton, "-foreground", kAccent,
            "-font", gui::font_description("yu gothic ui Bold", 12), "-relief", "flat", "-width", "13",
            "-command", "velmora_end_ok"});
  app.call({"pack", ".content.buttons.ok"});

  gui::size_and_place(app, ".", scale, {400, 200}, [&app](gui::WindowSize size) {
    return gui::upper_middle_geometry(app.screen_width(), app.screen_height(), size.width, size.height);
  });
  app.call({"wm", "attributes", ".", "-topmost", "1"});
  app.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", "velmora_end_ok"});
  app.call({"wm", "resizable", ".", "0", "0"});
}

}  // namespace

void show_end_window(const std::string& title, const std::string& header, const std::string& body,
                     const std::string& profit_text, const Sleeper& sleep) {
  closing::end_window(
      [&] {
        gui::TkApp app(title, gui::MainWindow::shown);
        build_end_window(app, title, header, body, profit_text);
        app.run_until_gone(".");
      },
      sleep);
}

std::string profit_line(double net_profit) {
  return "Profit: $" + text::fixed_two(net_profit);
}

void show_target_profit_window(double total_profit, const Sleeper& sleep) {
  show_end_window("Status", "Congratulations!", "Target profit reached", profit_line(total_profit), sleep);
}

void show_zero_balance_window(const Sleeper& sleep) {
  show_end_window("Status", "Trade Ended!", "Zero balance", "Profit: $0.00", sleep);
}

void show_out_of_recovery_fund_window(const Sleeper& sleep) {
  show_end_window("Status", "Trade Ended!", "Out of Recovery Fund", "Profit: $0.00", sleep);
}

std::string limit_window_text(session::SessionLimit limit) {
  switch (limit) {
    case session::SessionLimit::stake:
      return "Stake limit reached";
    case session::SessionLimit::session_loss:
      return "Session loss limit reached";
  }
  return "Limit reached";
}

void show_limit_window(session::SessionLimit limit, double net_profit, const Sleeper& sleep) {
  show_end_window("Status", "Trade Ended!", limit_window_text(limit), profit_line(net_profit), sleep);
}

}  // namespace velmora::windows
