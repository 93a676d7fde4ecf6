// The session's books: the values that cross cycles, how one cycle's payout is booked into them, the
// next stake the ladder gives, and how a trade left open by an earlier start is settled from the page's
// balance. One home for what the loop, a resumed start and velmora-check compute.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "session/broker.h"
#include "session/settings.h"
#include "session/stake_rules.h"

namespace velmora::session {

// The values that cross cycles. The loop holds the only copy; the rules receive them as arguments.
struct Books {
  double trade_amount = 0;  // stake of the current cycle
  std::string trade_type;   // direction: "call", anything else trades put
  double current_balance = 0;
  double profit = 0;  // profit of the last cycle that was not a draw
  double total_profit = 0;
  double total_loss = 0;    // stakes lost since the last win
  int num_losses = 0;       // since the last win: the position on the stake ladder
  int num_cons_losses = 0;  // the Slide style's counter, restarted at each turn
};

// Books one cycle's payout into the tracked balance, the cycle's profit, the loss counters and the
// totals; returns the outcome it read from the payout.
Outcome book_cycle(Books& books, double payout, double profit_percent);

// The stake of the next cycle after the books' losses since the last win: the ladder's step, or the base
// stake when that step exceeds the tracked balance.
double next_stake(const Settings& settings, const Books& books, double profit_percent);

// The books right after a cycle's outcome is booked, before the direction turns or the stake changes, so
// trade_amount and trade_type are still those of the trade just closed; with what only that cycle knew.
struct BookedCycle : Books {
  int cycle = 0;                                     // 1 for the session's first trade
  std::chrono::system_clock::time_point order_time;  // just before the order was placed
  double payout = 0;
  Outcome outcome = Outcome::draw;
  double starting_balance = 0;
  PayoutSource payout_source = PayoutSource::notification;
  std::chrono::milliseconds payout_after_click{0};  // between the order's click and the payout showing
  double trade_capital = 0;
  // The books the next cycle starts from: its stake, its direction and the Slide style's count, so a
  // later start can take the session up where this cycle left it.
  double next_trade_amount = 0;
  std::string next_trade_type;
  int next_num_cons_losses = 0;
  // The outcome was not read during the cycle but settled by a later start, from the page's
  // closed-trades row or its balance (payout_source says which).
  bool settled_by_resume = false;
  bool settled_by_balance = false;
};

// How far the page's balance may stand from the books' rule and still fit it: the page pays whole cents
// while the books keep the stake times the rate unrounded, and a cent on top of that.
inline constexpr double kSettleTolerance = 0.015;

struct Settlement {
  std::optional<Outcome> outcome;  // draw also for an order that never opened: both leave the ladder
  std::string why_not;             // without an outcome: why the difference fits none
};

// The trade that may be open between the last booked trade and now, from the page's balance less the last
// tracked balance: about minus the stake is a loss, about stake x rate a win, about 0 a draw or no trade.
Settlement settle_by_balance(double difference, double stake, double profit_percent);

// The payout that an outcome settled from the balance stands for, as the page would have shown it.
double settled_payout(Outcome outcome, double stake, double profit_percent);

// The stake after one more outcome on the books, by the same booking and ladder as a cycle: a draw keeps
// the stake.
double stake_after(const Settings& settings, Books books, Outcome outcome, double profit_percent);

}  // namespace velmora::session
