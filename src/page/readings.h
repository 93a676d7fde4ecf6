// Readings of the page besides the trade: the starting balance, the payout rate, and, for the edition
// that trades only at the usual rate, the check of the rate shown and the switch to the top asset pair.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "webdriver/session.h"

namespace velmora::page {

// The rate text with white space, then every leading and trailing "+", then every leading and trailing
// "%" removed: " +92% " gives "92".
std::string rate_number_text(std::string_view rate_text);

// The balance text exactly as the page shows it ("1,234.56"). On any failure prints
// "An error occurred: <description>" and gives nothing.
std::optional<std::string> balance_start(webdriver::Session& session, std::ostream& console);

// Waits up to 20 s for the payout-rate display and gives its rate number text ("92" for "+92%").
std::string profit_percent_str(webdriver::Session& session);
// The payout rate as a fraction: "+85%" gives 0.85. Throws std::runtime_error quoting a text that is
// not a number.
double percent_decimal(webdriver::Session& session);

// True when the rate shown, trimmed of white space, is not exactly "+92%". A display that does not appear
// within 20 s ends the session through the page-failure stop.
bool rate_differs_from_usual(webdriver::Session& session, std::ostream& console);

// Opens the pair chooser, clicks the top entry of its list and presses Escape. A covered chooser or entry
// ends the session through the page-failure stop.
void pair_top(webdriver::Session& session, std::ostream& console);

}  // namespace velmora::page
