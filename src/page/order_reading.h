// What the page showed just before an order, and the page's own record of when each deal-close
// notification and closed-trade row appeared, so that the result reading can tell the trade of this
// order from earlier ones by the page's clock instead of by round trips.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "webdriver/session.h"

namespace velmora::page {

struct OrderReading {
  std::int64_t rows_listed = 0;          // closed-trade amounts shown just before the order
  double watch_since_ms = 0;             // when the page's watch began, in the page's clock (Date.now())
  bool opened_closed_trades = false;     // the trades and closed-trades tabs were clicked before the order
  double clicked_at_ms = 0;              // the order's click, in the page's clock
  std::optional<double> balance_before;  // the balance shown, in the click's task once it clicked
};

// One script, whatever the number of rows listed: starts the page's watch when the page has none (after
// a load or a reload) and counts the closed-trade amounts. What is on the page when a watch starts has no
// time of appearance and never counts as new.
OrderReading read_before_order(webdriver::Session& session);

// What the click of an order answered: when it clicked, and the rows listed in the same task; or why it
// did not click.
struct OrderClick {
  std::optional<double> clicked_at_ms;  // the click, in the page's clock; empty when it was refused
  std::int64_t rows_listed = 0;         // closed-trade amounts shown in the click's task
  std::optional<double> balance;        // the balance shown in the click's task; none: unreadable
  std::string refused;                  // why there was no click, as a failure would say it
};

// In one task, so that nothing can come between the check and the click: clicks button only when the
// watch that reading started is still there (no reload since) and the amount field holds stake_text.
OrderClick click_as_read(webdriver::Session& session, const webdriver::Element& button,
                         const std::string& stake_text, const OrderReading& reading);

// The JavaScript source of the function velmoraWatch(notificationSelector, rowSelector, balanceSelector),
// which returns the page's watch, starting it first when there is none: {stamps: a WeakMap from each
// notification and row to the Date.now() it appeared at (null for those there when the watch began),
// noteTimes: when the latest notifications appeared, since: when the watch began, balances: the latest
// balance texts shown, each with when it began to show, version: counts the changes to notifications,
// rows and balance, so that an unchanged version means nothing a reading looks at changed}.
std::string_view watch_script();

// The selector of the balance text (inside the balance block), and the watch's three selectors.
std::string balance_css();
nlohmann::json watch_arguments();

}  // namespace velmora::page
