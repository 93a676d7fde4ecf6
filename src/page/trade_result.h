// Reading how a trade ended: the payout from the deal-close notification, or, when none can be read in
// time, from the first closed trade in the right sidebar's trades panel.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "session/operator.h"
#include "webdriver/session.h"

namespace velmora::page {

// An amount as the page shows it, with every "$" removed: "$1.92" and "+$1.92" give 1.92, "$0" gives 0.
// Throws std::runtime_error quoting the text when the rest is not a number ("$1,250.00", "").
double payout_amount(std::string_view amount_text);

// Waits up to the period's wait budget for the deal-close notification and returns its value. When no
// notification comes, it has no value element, or it leaves the page before it is read, reads the first
// closed trade's amount instead. Throws "Invalid time period" for an unknown period code.
double get_payout(webdriver::Session& session, const std::optional<std::string>& time_period, Operator& op);

// Makes the right sidebar's first tab, the trades tab, active: clicks it unless its class text contains
// "active". When the click is intercepted, tells the operator "User ID not found!" and returns.
void open_trades_tab_widget(webdriver::Session& session, Operator& op);

}  // namespace velmora::page
