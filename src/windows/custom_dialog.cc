#include "windows/custom_dialog.h"

#include "coordination/closing_sequences.h"
#include "gui/placement.h"
#include "gui/screen_scale.h"

namespace velmora::windows {
namespace {

namespace closing = coordination::closing;

constexpr const char* kKeepDefault = "::velmora_keep_default";

}  // namespace

CustomDialog::CustomDialog(gui::TkApp& parent, std::string message)
    : app_(parent), message_(std::move(message)) {
  const gui::ScreenScale scale = gui::ScreenScale::of(app_);
  app_.set_var(kKeepDefault, "0");
  app_.call({"toplevel", kWindow});
  app_.call({"wm", "title", kWindow, "Note"});
  app_.call({"label", ".note.message", "-text", message_, "-wraplength", scale.text(350)});
  app_.call({"pack", ".note.message", "-pady", scale.text(15)});
  app_.call({"checkbutton", ".note.keep", "-text", "Keep choice as default", "-variable", kKeepDefault});
  app_.call({"pack", ".note.keep", "-pady", scale.text(5)});

  app_.command("velmora_dialog_ok", [this] { on_ok(); });
  app_.command("velmora_dialog_cancel", [this] { on_cancel(); });
  app_.call({"frame", ".note.buttons"});
  app_.call({"pack", ".note.buttons", "-pady", scale.text(20)});
  app_.call({"button", ".note.buttons.ok", "-text", "OK", "-width", "10", "-command", "velmora_dialog_ok"});
  app_.call({"pack", ".note.buttons.ok", "-side", "left", "-padx", scale.text(5)});
  app_.call({"button", ".note.buttons.cancel", "-text", "Cancel", "-width", "10", "-command",
             "velmora_dialog_cancel"});
  app_.call({"pack", ".note.buttons.cancel", "-side", "left", "-padx", scale.text(5)});
  center_window();
}

void CustomDialog::center_window() {
  const gui::ScreenScale scale = gui::ScreenScale::of(app_);
  // The height is the natural one: a 0 asks for no more than the contents.
  const gui::WindowSize size = gui::fitted_size(app_, kWindow, scale, 400, 0);
  app_.call({"wm", "attributes", kWindow, "-topmost", "1"});
  const int x = app_.screen_width() / 2 - size.width / 2;
  const int y = app_.screen_height() / 2 - size.height / 2;
  app_.call({"wm", "geometry", kWindow, gui::geometry_text(size.width, size.height, x, y)});
}

bool CustomDialog::keep_default() {
  return app_.get_var(kKeepDefault) == "1";
}

void CustomDialog::on_ok() {
  result_ = DialogResult{true, keep_default()};
  app_.call({"destroy", kWindow});
}

void CustomDialog::on_cancel() {
  result_ = DialogResult{false, keep_default()};
  closing::capital_dialog_cancelled();
  app_.call({"destroy", kWindow});
}

std::optional<DialogResult> show_capital_dialog() {
  gui::TkApp app("Note", gui::MainWindow::hidden);
  CustomDialog dialog(app, kCapitalDialogMessage);
  app.run_until_gone(CustomDialog::kWindow);
  return dialog.result();
}

}  // namespace velmora::windows
