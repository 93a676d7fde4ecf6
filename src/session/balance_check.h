// The page's balance as the books' witness: an order the page ignored is placed again, and before every
// order the tracked balance must be the one the page shows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "coordination/sleeper.h"
#include "session/broker.h"

namespace velmora::session {

// BALANCE_CHECK: a difference ends the session (stop), is noted once and trading goes on (warn), or
// the balance is not read at all (off).
enum class BalanceCheck : std::uint8_t { stop, warn, off };

// BALANCE_CHECK's text: absent or "stop", "warn", "off". Throws ConfigError naming the setting and
// quoting any other text.
BalanceCheck balance_check_setting(const std::string* text);

// An order placed again after the page ignored it.
struct OrderRetry {
  int cycle = 0;
  int attempt = 0;  // the attempt about to be placed: 2 for the first retry
  double stake = 0;
  std::string direction;
  std::string why;  // what the page showed of the ignored order
};

// How many times an ignored order is placed again before the failure path takes over.
inline constexpr int kOrderRetries = 2;

// The line an order placed again leaves on the session's notes.
std::string retry_line(const OrderRetry& retry);

// Runs place (the stake typed, the order clicked, its result read) until the page takes the order: an
// order it ignored (OrderIgnored) is placed again, same stake, same direction, at most kOrderRetries
// times, with retried told of each attempt first. A third ignored order fails with its own words and
// the number of attempts.
PayoutReading place_until_taken(const std::function<PayoutReading()>& place, const OrderRetry& order,
                                const std::function<void(const OrderRetry&)>& retried);

// A booking the page's balance has not yet confirmed.
struct UncheckedTrade {
  int cycle = 0;
  double stake = 0;
  double payout = 0;
  double tracked_after = 0;  // the tracked balance once it was booked
};

// What the check keeps from one cycle to the next: the page's balance when it last agreed with the books
// (none before the first check) and the bookings since. The page pays each payout to the cent at its own
// rate while the books book the profit at the configured one, so what the page should show is the balance
// it last showed moved by each payout less its stake; before any check, the tracked balance.
struct BalanceWitness {
  std::optional<double> page_at_match;
  std::vector<UncheckedTrade> since_match;
};

// The balance the page should show now.
double explained_balance(double tracked, const BalanceWitness& witness);

// The text of a difference between the page's balance and the one the books explain, naming the page's
// and the tracked balance and the trades booked since they last agreed; nothing when they agree within a
// cent.
std::optional<std::string> books_difference(double page, double tracked, const BalanceWitness& witness);

// The check before an order: reads the page's balance (up to 2 s, every 100 ms, while it reads but
// differs, for a page that updates it after the notice) and compares it with tracked. A difference ends
// the session (std::runtime_error) with stop, or is noted on notes with warn and taken as the page's new
// footing, so that each difference is told once; an unreadable balance is noted and checked again before
// the next order. Agreeing clears the unchecked trades.
void check_books(Broker& broker, BalanceCheck mode, double tracked, BalanceWitness& witness,
                 std::ostream& notes, const coordination::Sleeper& sleep);

}  // namespace velmora::session
