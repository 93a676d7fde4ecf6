#include "session/stake_rules.h"

#include <functional>
#include <stdexcept>

#include "coordination/closing_sequences.h"
#include "text/number_text.h"

namespace velmora::session {

namespace closing = coordination::closing;

void end_session_with(Broker& broker, AccountKind account, const std::function<void()>& show_window) {
  closing::stop_test_end(
      [&] {
        if (account == AccountKind::real) broker.reload();
      },
      show_window);
}

Outcome outcome_of(double payout, double stake) {
  if (payout == 0) return Outcome::loss;
  if (payout == stake) return Outcome::draw;
  return Outcome::win;
}

double ladder_stake(double base_amount, int num_losses, double profit_percent, double martingale_profit) {
  if (!(profit_percent > 0)) throw std::invalid_argument("the payout rate must be greater than 0");
  double cumulative_loss = 0;
  double stake = base_amount;
  for (int step = 0; step < num_losses; ++step) {
    cumulative_loss += stake;
    stake = (cumulative_loss + martingale_profit) / profit_percent;
  }
  return stake;
}

double martingale_trade_amount(double base_amount, int num_losses, double profit_percent,
                               double martingale_profit) {
  // Only the result is rounded: the ladder itself runs on the exact stakes.
  return text::round_to_cents(ladder_stake(base_amount, num_losses, profit_percent, martingale_profit));
}

double reset_trade_amount(double base_amount) {
  return base_amount;
}

double reset_trade_amount_if_exceeds_balance(double trade_amount, double current_balance,
                                             double base_amount) {
  return trade_amount > current_balance ? reset_trade_amount(base_amount) : trade_amount;
}

double calculate_profit(double trade_amount, double profit_percent) {
  return trade_amount * profit_percent;
}

Totals update_profits_and_losses(double payout, double profit, double trade_amount, double total_profit,
                                 double total_loss) {
  switch (outcome_of(payout, trade_amount)) {
    case Outcome::loss:
      return {total_profit, total_loss + trade_amount};
    case Outcome::win:
      return {total_profit + profit, 0};
    case Outcome::draw:
      break;
  }
  return {total_profit, total_loss};
}

bool win_status(Broker& broker, Operator& op, AccountKind account, double current_balance,
                double starting_balance, double target_profit) {
  const double net_profit = current_balance - starting_balance;
  if (!(net_profit >= target_profit)) return false;
  end_session_with(broker, account, [&] { op.display_target_profit_reached(net_profit); });
  return true;
}

bool loss_status(Broker& broker, Operator& op, AccountKind account, double current_balance,
                 double trade_amount, double trade_capital, double total_loss, double total_profit) {
  const double real_loss = total_loss - total_profit;
  const double tradable_fund = trade_capital - real_loss;
  if (current_balance == 0) {
    end_session_with(broker, account, [&] { op.zero_balance(); });
    return true;
  }
  if (tradable_fund < trade_amount) {
    end_session_with(broker, account, [&] { op.out_of_recovery_fund_GUI(); });
    return true;
  }
  return false;
}

}  // namespace velmora::session
