#include "windows/custom_dialog.h"

#include "coordination/status_file.h"
#include "gui/placement.h"

namespace velmora {
namespace {

constexpr const char* kKeepDefault = "::velmora_keep_default";

}  // namespace

CustomDialog::CustomDialog(gui::TkApp& parent, std::string message)
    : app_(parent), message_(std::move(message)) {
  app_.set_var(kKeepDefault, "0");
  app_.call({"toplevel", kWindow});
  app_.call({"wm", "title", kWindow, "Note"});
  app_.call({"label", ".note.message", "-text", message_, "-wraplength", "350"});
  app_.call({"pack", ".note.message", "-pady", "15"});
  app_.call({"checkbutton", ".note.keep", "-text", "Keep choice as default", "-variable", kKeepDefault});
  app_.call({"pack", ".note.keep", "-pady", "5"});

  app_.command("velmora_dialog_ok", [this] { on_ok(); });
  app_.command("velmora_dialog_cancel", [this] { on_cancel(); });
  app_.call({"frame", ".note.buttons"});
  app_.call({"pack", ".note.buttons", "-pady", "20"});
  app_.call({"button", ".note.buttons.ok", "-text", "OK", "-width", "10", "-command", "velmora_dialog_ok"});
  app_.call({"pack", ".note.buttons.ok", "-side", "left", "-padx", "5"});
  app_.call({"button", ".note.buttons.cancel", "-text", "Cancel", "-width", "10", "-command",
             "velmora_dialog_cancel"});
  app_.call({"pack", ".note.buttons.cancel", "-side", "left", "-padx", "5"});
  center_window();
}

void CustomDialog::center_window() {
  app_.update_idletasks();
  const int height = std::stoi(app_.call({"winfo", "reqheight", kWindow}));
  app_.call({"wm", "attributes", kWindow, "-topmost", "1"});
  const int x = app_.screen_width() / 2 - 200;
  const int y = app_.screen_height() / 2 - height / 2;
  app_.call({"wm", "geometry", kWindow, gui::geometry_text(400, height, x, y)});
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
  update_trade_status("stop");
  app_.call({"destroy", kWindow});
}

std::optional<DialogResult> ask_trade_capital() {
  gui::TkApp app("Note", gui::MainWindow::hidden);
  CustomDialog dialog(app, kCapitalDialogMessage);
  app.run_until_gone(CustomDialog::kWindow);
  return dialog.result();
}

}  // namespace velmora
