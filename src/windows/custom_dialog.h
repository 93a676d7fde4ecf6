// The trade-capital dialog: asks the operator whether the whole balance may be used as the trade
// capital, with a check box to remember the answer.
#pragma once

#include <optional>
#include <string>

#include "gui/tk_app.h"
#include "session/operator.h"

namespace velmora::windows {

inline constexpr const char* kCapitalDialogMessage =
    "Trade Capital is not defined. Your current account balance will be used as stake amount. Do you want "
    "to proceed?";

// What the operator answered: OK or Cancel, and the check box's state at that moment.
using DialogResult = session::CapitalDialogAnswer;

// A child window of the application's hidden main window; built and placed on construction. Its
// title-bar close button keeps Tk's default: the dialog closes and the result stays without a value.
class CustomDialog {
 public:
  static constexpr const char* kWindow = ".note";

  CustomDialog(gui::TkApp& parent, std::string message);
  CustomDialog(const CustomDialog&) = delete;
  CustomDialog& operator=(const CustomDialog&) = delete;

  // 400 pixels wide (on a 96 DPI screen; wider by the screen's factor) at its natural height, always on
  // top, centred across the screen and around its middle height.
  void center_window();
  // OK: the result becomes (true, check box); the dialog goes.
  void on_ok();
  // Cancel: the result becomes (false, check box); closing::capital_dialog_cancelled runs while the
  // dialog is still up; the dialog goes.
  void on_cancel();

  const std::string& message() const { return message_; }
  bool keep_default();
  const std::optional<DialogResult>& result() const { return result_; }

 private:
  gui::TkApp& app_;
  std::string message_;
  std::optional<DialogResult> result_;
};

// Shows the dialog in an application of its own and returns its result once the dialog and its hidden
// main window are gone.
std::optional<DialogResult> show_capital_dialog();

}  // namespace velmora::windows
