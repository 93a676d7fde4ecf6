#include "session/stake_rules.h"

#include <cmath>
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
    // Past the largest double the stake stays infinite: no count of losses, however forged, costs more
    // than about a thousand steps.
    if (std::isinf(stake)) break;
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

std::optional<StopEnd> win_end(double current_balance, double starting_balance, double target_profit) {
  const double net_profit = current_balance - starting_balance;
  if (!(net_profit >= target_profit)) return std::nullopt;
  return StopEnd::target_profit;
}

std::optional<StopEnd> loss_end(double current_balance, double trade_amount, double trade_capital,
                                double total_loss, double total_profit) {
  const double real_loss = total_loss - total_profit;
  const double tradable_fund = trade_capital - real_loss;
  if (current_balance == 0) return StopEnd::zero_balance;
  if (tradable_fund < trade_amount) return StopEnd::recovery_fund;
  return std::nullopt;
}

std::string_view stop_end_words(StopEnd end) {
  switch (end) {
    case StopEnd::target_profit:
      return "Target profit reached";
    case StopEnd::zero_balance:
      return "Zero balance";
    case StopEnd::recovery_fund:
      return "Out of Recovery Fund";
  }
  return "Out of Recovery Fund";
}

void show_stop_end(Broker& broker, Operator& op, AccountKind account, StopEnd end, double net_profit) {
  switch (end) {
    case StopEnd::target_profit:
      end_session_with(broker, account, [&] { op.display_target_profit_reached(net_profit); });
      return;
    case StopEnd::zero_balance:
      end_session_with(broker, account, [&] { op.zero_balance(); });
      return;
    case StopEnd::recovery_fund:
      end_session_with(broker, account, [&] { op.out_of_recovery_fund_GUI(); });
      return;
  }
}

bool win_status(Broker& broker, Operator& op, AccountKind account, double current_balance,
                double starting_balance, double target_profit) {
  const std::optional<StopEnd> end = win_end(current_balance, starting_balance, target_profit);
  if (!end) return false;
  show_stop_end(broker, op, account, *end, current_balance - starting_balance);
  return true;
}

bool loss_status(Broker& broker, Operator& op, AccountKind account, double current_balance,
                 double trade_amount, double trade_capital, double total_loss, double total_profit) {
  const std::optional<StopEnd> end =
      loss_end(current_balance, trade_amount, trade_capital, total_loss, total_profit);
  if (!end) return false;
  show_stop_end(broker, op, account, *end, 0);
  return true;
}

}  // namespace velmora::session
