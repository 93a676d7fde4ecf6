#include "windows/pause_notice.h"

#include "coordination/status_file.h"
#include "gui/font.h"
#include "gui/placement.h"
#include "gui/tk_app.h"

namespace velmora {
namespace {

constexpr const char* kNotice = ".pause";

}  // namespace

void pause_resume_GUI(const std::string& message) {
  gui::TkApp app(kPauseNoticeTitle, gui::MainWindow::hidden);
  app.call({"wm", "attributes", ".", "-topmost", "1"});
  app.call({"toplevel", kNotice});
  app.call({"wm", "title", kNotice, kPauseNoticeTitle});
  app.call({"grab", "set", kNotice});

  const int x = (app.screen_width() - 360) / 2;
  const int y = (app.screen_height() - 200) / 2;
  app.call({"wm", "geometry", kNotice, gui::geometry_text(360, 110, x, y)});

  app.call(
      {"label", ".pause.message", "-text", message, "-font", gui::font_description("yu gothic ui Bold", 10)});
  app.call({"pack", ".pause.message", "-pady", "20 10"});
  // Destroying the hidden main window takes the notice with it.
  app.command("velmora_pause_ok", [&app] { app.call({"destroy", "."}); });
  app.call({"button", ".pause.ok", "-text", "OK", "-width", "15", "-command", "velmora_pause_ok"});
  app.call({"pack", ".pause.ok", "-pady", "5 10"});

  update_trade_status("idle");

  app.command("velmora_ignore", [] {});
  app.call({"wm", "protocol", kNotice, "WM_DELETE_WINDOW", "velmora_ignore"});
  app.call({"raise", kNotice});
  app.call({"wm", "attributes", kNotice, "-topmost", "1"});
  app.call({"grab", "release", kNotice});
  app.call({"grab", "set", kNotice});
  app.run_until_gone(kNotice);
}

}  // namespace velmora
