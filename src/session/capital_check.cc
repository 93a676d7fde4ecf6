#include "session/capital_check.h"

#include "coordination/closing_sequences.h"

namespace velmora::session {

namespace closing = coordination::closing;

SettledCapital settle_trade_capital(std::optional<double> trade_capital, double balance, bool remembered,
                                    const CapitalSteps& steps) {
  if (!trade_capital || *trade_capital <= 0) {
    if (remembered) return {balance, true};
    closing::capital_dialog_opens();
    const std::optional<CapitalDialogAnswer> answer = steps.dialog();
    if (!answer) return {trade_capital.value_or(0), remembered};
    if (!answer->accepted) return {std::nullopt, remembered};
    closing::capital_dialog_accepted();
    if (answer->keep_default) steps.remember();
    return {balance, true};
  }
  if (*trade_capital > balance) {
    closing::over_balance(steps.over_balance_box);
    return {std::nullopt, remembered};
  }
  return {*trade_capital, remembered};
}

}  // namespace velmora::session
