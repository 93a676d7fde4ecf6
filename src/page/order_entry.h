// Order entry on the page: typing the stake into the amount field and pressing call or put. Nothing is
// read back; the trade result is the only feedback, and the order hands on what the page showed just
// before its click, and when the click was in the page's clock, so that the result can be told from
// earlier ones.
#pragma once

#include <string>

#include "page/order_reading.h"
#include "session/operator.h"
#include "webdriver/session.h"

namespace velmora::page {

// The characters typed for a stake: the shortest text that reads back as the same double ("1.0", "2.5").
std::string stake_text(double stake);

// Waits up to 60 s for the amount field, double-clicks it, clears it with one Backspace per character it
// holds, types the stake text, then clicks the estimated-profit block.
void enter_trade_amount(webdriver::Session& session, double stake);
// Waits up to 20 s for the estimated-profit block and gives it a pointer click.
void click_block(webdriver::Session& session);
// Reads the page just before the click (read_before_order); on a page that lists no closed trade, first
// opens the trades and closed-trades tabs (open_closed_trades) and reads again, so the list the result
// may be read from is counted before the order. Then waits up to 60 s for the call button for exactly
// "call" and for the put button for any other direction, as long as the amount field gets, since a page
// that reloaded itself renders them again; presses it by a script click that reaches the button even
// when something covers it, and pauses 3 s. The click is made only while the amount field holds the stake
// typed and the page was not reloaded since it was read; otherwise the stake is typed and the page read
// again, a few times, and then the failure names the step and what the page held. Returns the reading with
// the click's time (page clock).
OrderReading enter_trade(webdriver::Session& session, const std::string& direction, double stake,
                         session::Operator& op);

}  // namespace velmora::page
