// Order entry on the page: typing the stake into the amount field and pressing call or put. Nothing is
// read back; the trade result is the only feedback, and the order hands on what the page showed just
// before its click so that the result can be told from earlier ones.
#pragma once

#include <string>

#include "page/order_reading.h"
#include "webdriver/session.h"

namespace velmora::page {

// The characters typed for a stake: the shortest text that reads back as the same double ("1.0", "2.5").
std::string stake_text(double stake);

// Waits up to 60 s for the amount field, double-clicks it, clears it with one Backspace per character it
// holds, types the stake text, then clicks the estimated-profit block.
void enter_trade_amount(webdriver::Session& session, double stake);
// Waits up to 20 s for the estimated-profit block and gives it a pointer click.
void click_block(webdriver::Session& session);
// Script clicks on the call or put button, which reach it even when something covers it.
void click_call(webdriver::Session& session);
void click_put(webdriver::Session& session);
// Reads the page just before the click (read_before_order), presses call for exactly "call" and put for
// any other direction, then pauses 3 s. Returns the reading, for the result reading of this order.
OrderReading enter_trade(webdriver::Session& session, const std::string& direction);

}  // namespace velmora::page
