// Reading how the trade of this cycle's order ended: the payout from the deal-close notification or the
// closed-trades row that appeared late enough after the click to be this order's, watched together in
// one wait, with a bounded grace for a slow close and a read-only fallback to the closed-trades tab.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "page/expiry.h"
#include "page/order_reading.h"
#include "page/result_rules.h"
#include "session/broker.h"
#include "session/operator.h"
#include "webdriver/session.h"

namespace velmora::page {

// How long the result is still watched, read-only, once the period's wait budget has run out: 15 s, or
// the budget itself when that is longer. A trade may close several seconds after its expiry and its
// notification may come up to 9 s after that; on S5 the two together end about 20 s after the click,
// and the budget (6 s after the 3 s pause) with this grace reaches 24 s.
std::chrono::seconds result_grace(const PeriodTiming& timing);

// The payout read, and the times (page clock) of earlier bookings whose notification has not been seen
// yet: such a notification may still come, late, and must not be taken for a later order's.
struct PayoutFound {
  session::PayoutReading reading;
  std::vector<double> notices_due;
  // Whether the balance fell by the stake after the click; nothing when it could not tell (unreadable
  // before the click, or the page reloaded meanwhile).
  std::optional<bool> balance_fell;
};

// Waits for the first deal-close notification or closed-trade row that appeared at least the period
// less 1 s after the order's click (by the page's clock): anything sooner, or already there when the
// wait began, is an earlier trade's. A new closed-trades row decides; a notification alone is booked
// when no row comes within 2 s of it, no earlier notification is still due and every new one agrees.
// Amounts below 0 or above twice the stake and a cent are not this order's. After the budget and the
// grace, opens the closed-trades tab and reads the row new since the order (told by its time, or by the
// list having grown by one when every row is new). Throws std::runtime_error "cannot tell the trade of
// this order" or "the page shows no trade for this order", naming what was seen, rather than return
// another trade's payout. Throws "Invalid time period" for an unknown period code, before anything else.
// grace replaces result_grace(timing) where nothing the page does can come that late (a test's page).
// The balance, watched with the rest, has its word too: a notification is booked at once when the
// balance fell by the stake; on a page whose balance moves at an order (balance_move), one without that
// fall is an earlier trade's and is never booked; and when the wait ends with nothing booked and the page
// says the order was ignored (order_ignored), throws session::OrderIgnored instead, naming what was seen.
// op is told what a person would be when the fallback's tab click is intercepted (open_closed_trades).
PayoutFound get_payout(webdriver::Session& session, const std::optional<std::string>& time_period,
                       const std::optional<OrderReading>& before_order, double stake, session::Operator& op,
                       const std::vector<double>& notices_due = {},
                       std::optional<std::chrono::milliseconds> grace = std::nullopt,
                       BalanceMove balance_move = BalanceMove::unknown);

}  // namespace velmora::page
