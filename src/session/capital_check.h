// Settling the trade capital at start-up, the one rule, which the session runs with the operator's windows:
// a capital that is not set, zero or negative means the whole balance, which the operator confirms unless
// a remembered answer says so; a capital above the balance ends the session.
#pragma once

#include <functional>
#include <optional>

#include "session/operator.h"

namespace velmora::session {

// What the rule shows and keeps, as the caller provides it.
struct CapitalSteps {
  // The dialog: its answer, or no value when its close button closed it. Cancel runs
  // closing::capital_dialog_cancelled itself.
  std::function<std::optional<CapitalDialogAnswer>()> dialog;
  // The fatal box for a capital above the balance, with its own closing statuses.
  std::function<void()> over_balance_box;
  // Keeps the operator's yes for the sessions to come.
  std::function<void()> remember;
};

struct SettledCapital {
  std::optional<double> capital;  // the capital to trade with; no value: the session ends in order
  bool remembered = false;        // the remembered answer, or true once the operator has just accepted
};

// No capital or one at most 0 becomes the balance: at once when the answer is remembered, else through
// the dialog, between closing::capital_dialog_opens and closing::capital_dialog_accepted (the answer
// kept when the box was ticked); Cancel ends the session; the close button keeps the capital passed in
// (0 when it is not set). A capital above the balance shows the box through closing::over_balance and
// ends the session. Any other capital is kept.
SettledCapital settle_trade_capital(std::optional<double> trade_capital, double balance, bool remembered,
                                    const CapitalSteps& steps);

}  // namespace velmora::session
