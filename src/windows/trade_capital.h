// The trade-capital check through the real windows: the settling rule with the remembered answer kept in
// its file.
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

// Reads the remembered answer and settles the capital by settle_trade_capital, remembering the answer in
// its file; an end of the session it decides (Cancel, a capital above the balance) throws OrderlyEnd{0}.
// Failures to read or write the remembered answer are reported on `warnings`; the session goes on.
CapitalCheck check_trade_capital(std::optional<double> trade_capital, double balance,
                                 const CapitalWindows& windows, std::ostream& warnings);

}  // namespace velmora
