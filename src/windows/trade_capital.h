// Settling the trade capital at start-up: a capital that is not set, zero or negative means the whole
// balance, which the operator confirms unless a remembered answer says so; a capital above the balance
// ends the session.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>

#include "windows/custom_dialog.h"

namespace velmora {

struct CapitalCheck {
  double capital = 0;       // the capital to trade with
  bool remembered = false;  // the remembered answer, or true once the operator has just accepted
};

// The windows that the check shows; tests hand in stand-ins.
struct CapitalWindows {
  // The dialog: its result, or no value when its close button closed it.
  std::function<std::optional<DialogResult>()> dialog;
  // The error box for a capital above the balance; ends the session by throwing OrderlyEnd.
  std::function<void()> over_balance;
};

// Reads the remembered answer, then: no capital or one at most 0 becomes the balance, with the dialog
// ("idle" before it, "resume" after OK, the answer remembered when the box was ticked) unless the answer
// was remembered; Cancel throws OrderlyEnd{0}; the close button keeps the capital passed in (0 when it
// is not set). A capital above the balance writes "idle" and shows the error box. Any other capital is
// kept. Failures to read or write the remembered answer are reported on `warnings`; the session goes on.
CapitalCheck check_trade_capital(std::optional<double> trade_capital, double balance,
                                 const CapitalWindows& windows, std::ostream& warnings);

}  // namespace velmora
