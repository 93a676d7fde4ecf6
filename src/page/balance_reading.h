// Readings that tell the books' story from the page itself: the balance shown now, and the closed trade
// that an earlier agent process's order opened, as the page's watch timed it.
#pragma once

#include <optional>

#include "page/expiry.h"
#include "session/broker.h"
#include "webdriver/session.h"

namespace velmora::page {

// The balance the page shows now, in one script; nothing when the page has no balance or it is not a
// number. Prints nothing: it is read at every order.
std::optional<double> page_balance(webdriver::Session& session);

// The payout of the one closed-trades row that appeared no sooner than the period less 1 s after
// order_ms (page clock), by the watch already in the page; nothing when none or several did, its amount
// is not one a trade of stake pays, or the page has no watch that began by then.
std::optional<session::PayoutReading> closed_trade_since(webdriver::Session& session,
                                                         const PeriodTiming& timing, double order_ms,
                                                         double stake);

}  // namespace velmora::page
