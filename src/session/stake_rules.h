// The rules applied to every trade's outcome: the stake ladder and its fall-back, the profit of a win, the
// running totals, and the two stop tests that end the session with an end window.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "session/broker.h"
#include "session/operator.h"
#include "session/settings.h"

namespace velmora::session {

enum class Outcome { loss, win, draw };

// By exact comparison: a payout of 0 is a loss, one equal to the stake a draw, any other a win.
Outcome outcome_of(double payout, double stake);

// The stake ladder's exact value after num_losses losses since the last win: from the base stake, each
// step adds the stake to the cumulative loss and makes the next stake (cumulative loss + martingale
// profit) / payout rate, so that a win recovers every earlier stake plus the martingale profit.
double ladder_stake(double base_amount, int num_losses, double profit_percent, double martingale_profit);

// The stake after num_losses losses since the last win, rounded to cents. The ladder is computed afresh
// from the base stake in full precision, so it depends on num_losses alone, not on the stakes placed.
// Throws std::invalid_argument for a payout rate of 0 or less.
double martingale_trade_amount(double base_amount, int num_losses, double profit_percent,
                               double martingale_profit);

double reset_trade_amount(double base_amount);

// The base stake when the stake is strictly greater than the tracked balance, else the stake.
double reset_trade_amount_if_exceeds_balance(double trade_amount, double current_balance, double base_amount);

// The profit booked for a won trade: stake times the payout rate, not rounded.
double calculate_profit(double trade_amount, double profit_percent);

struct Totals {
  double total_profit;
  double total_loss;
};

// A loss adds the stake to the total loss; a win clears the total loss and adds the profit to the total
// profit; a draw changes neither.
Totals update_profits_and_losses(double payout, double profit, double trade_amount, double total_profit,
                                 double total_loss);

// The ends of the two stop tests, decided apart from their windows so that the end is on record before
// any window or status write.
enum class StopEnd { target_profit, zero_balance, recovery_fund };

// The target-profit test's decision: the tracked balance has grown by at least the target profit.
std::optional<StopEnd> win_end(double current_balance, double starting_balance, double target_profit);
// The loss test's decision after a lost trade of trade_amount: a tracked balance of exactly 0, or a
// tradable fund (trade capital - (total loss - total profit)) below that stake.
std::optional<StopEnd> loss_end(double current_balance, double trade_amount, double trade_capital,
                                double total_loss, double total_profit);
// "Target profit reached", "Zero balance", "Out of Recovery Fund": the end's words, as its window says them.
std::string_view stop_end_words(StopEnd end);
// closing::stop_test_end with a page reload for a real account and the end's window.
void show_stop_end(Broker& broker, Operator& op, AccountKind account, StopEnd end, double net_profit);
// How every stop test ends around its end window: closing::stop_test_end, a real account's page reloaded
// first.
void end_session_with(Broker& broker, AccountKind account, const std::function<void()>& show_window);

// The target-profit test. When the tracked balance has grown by at least the target profit it runs
// closing::stop_test_end with a page reload for a real account and the target-reached window with the
// net profit, and returns true. Otherwise it does nothing and returns false.
bool win_status(Broker& broker, Operator& op, AccountKind account, double current_balance,
                double starting_balance, double target_profit);

// The loss test after a lost trade. A tracked balance of exactly 0 ends with the zero-balance window;
// otherwise a tradable fund (trade capital - (total loss - total profit)) below the stake just lost ends
// with the recovery-fund window. Either end runs closing::stop_test_end with a reload for a real account
// and its window, and returns true; otherwise nothing happens and the result is false.
bool loss_status(Broker& broker, Operator& op, AccountKind account, double current_balance,
                 double trade_amount, double trade_capital, double total_loss, double total_profit);

}  // namespace velmora::session
