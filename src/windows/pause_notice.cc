#include "windows/pause_notice.h"

#include "coordination/closing_sequences.h"
#include "gui/font.h"
#include "gui/placement.h"
#include "gui/screen_scale.h"
#include "gui/tk_app.h"

namespace velmora::windows {
namespace {

namespace closing = coordination::closing;

constexpr const char* kNotice = ".pause";

}  // namespace

void show_pause_notice(const std::string& message) {
  gui::TkApp app(kPauseNoticeTitle, gui::MainWindow::hidden);
  app.call({"wm", "attributes", ".", "-topmost", "1"});
  app.call({"toplevel", kNotice});
  app.call({"wm", "title", kNotice, kPauseNoticeTitle});
  app.call({"grab", "set", kNotice});
  const gui::ScreenScale scale = gui::ScreenScale::of(app);

  app.call(
      {"label", ".pause.message", "-text", message, "-font", gui::font_description("yu gothic ui Bold", 10)});
  app.call({"pack", ".pause.message", "-pady", scale.pad(20, 10)});
  // Destroying the hidden main window takes the notice with it.
  app.command("velmora_pause_ok", [&app] { app.call({"destroy", "."}); });
  app.call({"button", ".pause.ok", "-text", "OK", "-width", "15", "-command", "velmora_pause_ok"});
  app.call({"pack", ".pause.ok", "-pady", scale.pad(5, 10)});
  // 360 x 110 on a 96 DPI screen, a little above the middle: the vertical formula takes 200, not the
  // notice's height.
  gui::size_and_place(app, kNotice, scale, {360, 110}, [&app, &scale](gui::WindowSize size) {
    return gui::geometry_text(size.width, size.height, (app.screen_width() - size.width) / 2,
                              (app.screen_height() - scale.px(200)) / 2);
  });

  closing::pause_notice_up();

  app.command("velmora_ignore", [] {});
  app.call({"wm", "protocol", kNotice, "WM_DELETE_WINDOW", "velmora_ignore"});
  app.call({"raise", kNotice});
  app.call({"wm", "attributes", kNotice, "-topmost", "1"});
  app.call({"grab", "release", kNotice});
  app.call({"grab", "set", kNotice});
  app.run_until_gone(kNotice);
}

}  // namespace velmora::windows
