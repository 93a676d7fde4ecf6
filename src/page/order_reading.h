// What the page showed just before an order, and the page's own record of when each deal-close
// notification and closed-trade row appeared, so that the result reading can tell the trade of this
// order from earlier ones by the page's clock instead of by round trips.
#pragma once

#include <cstdint>
#include <string_view>

#include "webdriver/session.h"

namespace velmora::page {

struct OrderReading {
  std::int64_t rows_listed = 0;       // closed-trade amounts shown just before the order
  double watch_since_ms = 0;          // when the page's watch began, in the page's clock (Date.now())
  bool opened_closed_trades = false;  // the trades and closed-trades tabs were clicked before the order
  double clicked_at_ms = 0;           // the order's click, in the page's clock
};

// One script, whatever the number of rows listed: starts the page's watch when the page has none (after
// a load or a reload) and counts the closed-trade amounts. What is on the page when a watch starts has no
// time of appearance and never counts as new.
OrderReading read_before_order(webdriver::Session& session);

// The JavaScript source of the function velmoraWatch(notificationSelector, rowSelector), which returns
// the page's watch, starting it first when there is none: {stamps: a WeakMap from each notification and
// row to the Date.now() it appeared at (null for those there when the watch began), noteTimes: when the
// latest notifications appeared, since: when the watch began}.
std::string_view watch_script();

}  // namespace velmora::page
