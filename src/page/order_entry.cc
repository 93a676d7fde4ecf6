#include "page/order_entry.h"

#include <chrono>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "page/locators.h"
#include "page/page_failure.h"
#include "page/trades_panel.h"
#include "text/number_text.h"
#include "webdriver/keys.h"

namespace velmora::page {
namespace {

using namespace std::chrono_literals;
using session::Operator;
using webdriver::Deadline;
using webdriver::Session;

constexpr auto kAmountFieldWait = 60s;
constexpr auto kBlockWait = 20s;
// A page that reloads itself renders its order panel again, the buttons sometimes well after the amount
// field; the button gets as long as the field does.
constexpr auto kButtonWait = kAmountFieldWait;
// The platform needs this long after an order before its result can be awaited.
constexpr auto kPauseAfterOrder = 3s;

// How often an order is prepared again (stake typed, page read) when its click found the page changed
// since; a reload can come at any moment, but not at every one.
constexpr int kOrderRetries = 3;

// How often the typing step looks again at an amount field that is in the page but cannot take keys yet.
constexpr auto kOutOfReachPoll = 200ms;

// A page that re-renders after a reload can hold the amount field in the document before it can take
// keys; nothing was typed then, and the step clears the field before it types, so it can run again.
bool out_of_reach(const webdriver::WebDriverError& failure) {
  return failure.code() == "element not interactable";
}

// Characters, not bytes: one Backspace removes one character whatever its UTF-8 length.
std::size_t character_count(const std::string& text) {
  std::size_t count = 0;
  for (const unsigned char byte : text) {
    if ((byte & 0xC0) != 0x80) {
      ++count;
    }
  }
  return count;
}

// Finds the field again within deadline, clears it key by key and types the stake.
void type_stake(Session& session, double stake, const Deadline& deadline) {
  named_step("enter_trade_amount", "typing the stake into the amount field", [&] {
    const auto field = session.wait_for_presence(locator(PageElement::amount_field), deadline);
    session.pointer_double_click(field);
    const std::size_t held = character_count(session.property(field, "value"));
    if (held > 0) {
      std::string backspaces;
      for (std::size_t i = 0; i < held; ++i) {
        backspaces += webdriver::keys::backspace;
      }
      session.send_keys(field, backspaces);
    }
    session.send_keys(field, stake_text(stake));
  });
}

}  // namespace

std::string stake_text(double stake) {
  return text::shortest_text(stake);
}

void enter_trade_amount(Session& session, double stake) {
  const Deadline deadline = Deadline::after(kAmountFieldWait);
  for (;;) {
    try {
      type_stake(session, stake, deadline);
      break;
    } catch (const webdriver::WebDriverError& failure) {
      if (!out_of_reach(failure) || deadline.remaining() < kOutOfReachPoll) throw;
      session.wait_out(kOutOfReachPoll, deadline);
    }
  }
  click_block(session);
}

void click_block(Session& session) {
  named_step("enter_trade_amount", "clicking the estimated-profit block", [&] {
    session.pointer_click(
        session.wait_for_presence(locator(PageElement::estimated_profit_block), Deadline::after(kBlockWait)));
  });
}

OrderReading enter_trade(Session& session, const std::string& direction, double stake, Operator& op) {
  const bool call = direction == "call";
  const std::string what = call ? "pressing the call button" : "pressing the put button";
  const std::string typed = stake_text(stake);
  for (int retry = 0;; ++retry) {
    if (retry > 0) enter_trade_amount(session, stake);
    OrderReading before = named_step("enter_trade", "reading the page before the order",
                                     [&] { return read_before_order(session); });
    if (before.rows_listed == 0) {
      // No earlier row to tell the new one from: the list may be rendered only while its tab is open, so
      // it is opened now, before the order, and counted again. A page without the trades panel can still
      // show the notification; its fallback names what is missing if it is ever needed.
      try {
        open_closed_trades(session, op);
        before = named_step("enter_trade", "reading the page before the order",
                            [&] { return read_before_order(session); });
        before.opened_closed_trades = true;
      } catch (const std::runtime_error&) {
      }
    }
    const OrderClick click = named_step("enter_trade", what, [&] {
      const webdriver::Element button = session.wait_for_presence(
          locator(call ? PageElement::call_button : PageElement::put_button), Deadline::after(kButtonWait));
      return click_as_read(session, button, typed, before);
    });
    if (click.clicked_at_ms) {
      before.clicked_at_ms = *click.clicked_at_ms;
      before.rows_listed = click.rows_listed;
      before.balance_before = click.balance;
      session.wait_out(kPauseAfterOrder, Deadline::after(kPauseAfterOrder));
      return before;
    }
    if (retry == kOrderRetries) {
      throw std::runtime_error(module_message("enter_trade", what + ": " + click.refused + " at each of " +
                                                                 std::to_string(retry + 1) +
                                                                 " tries; no order was placed"));
    }
  }
}

}  // namespace velmora::page
