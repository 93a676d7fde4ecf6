// Reading how the trade of this cycle's order ended: the payout from a deal-close notification that was
// not on the page before the order, or, when none can be read in time, from a closed trade in the right
// sidebar's trades panel that was not listed before it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "page/order_reading.h"
#include "session/operator.h"
#include "webdriver/session.h"

namespace velmora::page {

// An amount as the page shows it, with every "$" removed: "$1.92" and "+$1.92" give 1.92, "$0" gives 0.
// Throws std::runtime_error quoting the text when the rest is not a number ("$1,250.00", "").
double payout_amount(std::string_view amount_text);

// Waits up to the period's wait budget for a deal-close notification that is not among those of
// before_order and returns its value. When none comes, it has no value element, or it leaves the page
// while it is read, opens the closed-trades tab and reads the first closed-trade amount that is not among
// those of before_order, provided there are more of them than then. When the payout cannot be tied to
// this order (no reading, no amounts listed before the order, no more of them after it), throws
// std::runtime_error naming what was seen: a payout of another trade is never returned. Throws "Invalid
// time period" for an unknown period code, before anything else.
double get_payout(webdriver::Session& session, const std::optional<std::string>& time_period,
                  const std::optional<OrderReading>& before_order, Operator& op);

// Makes the right sidebar's first tab, the trades tab, active: clicks it unless its class text contains
// "active". When the click is intercepted, tells the operator "User ID not found!" and returns.
void open_trades_tab_widget(webdriver::Session& session, Operator& op);

}  // namespace velmora::page
