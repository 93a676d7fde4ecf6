#include "page/order_entry.h"

#include <chrono>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "page/locators.h"
#include "page/page_failure.h"
#include "page/trade_result.h"
#include "text/number_text.h"
#include "webdriver/keys.h"

namespace velmora::page {
namespace {

using namespace std::chrono_literals;
using webdriver::Deadline;
using webdriver::Session;

constexpr auto kAmountFieldWait = 60s;
constexpr auto kBlockWait = 20s;
// The platform needs this long after an order before its result can be awaited.
constexpr auto kPauseAfterOrder = 3s;

// The click's time in the page's clock, taken in the same task as the click itself.
double stamped_click(Session& session, const webdriver::Element& button) {
  const nlohmann::json at = session.execute_script("const at = Date.now(); arguments[0].click(); return at;",
                                                   nlohmann::json::array({Session::element_json(button)}));
  return at.is_number() ? at.get<double>() : 0.0;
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

}  // namespace

std::string stake_text(double stake) {
  return text::shortest_text(stake);
}

void enter_trade_amount(Session& session, double stake) {
  named_step("enter_trade_amount", "typing the stake into the amount field", [&] {
    const auto field =
        session.wait_for_presence(locator(PageElement::amount_field), Deadline::after(kAmountFieldWait));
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
  click_block(session);
}

void click_block(Session& session) {
  named_step("enter_trade_amount", "clicking the estimated-profit block", [&] {
    session.pointer_click(
        session.wait_for_presence(locator(PageElement::estimated_profit_block), Deadline::after(kBlockWait)));
  });
}

double click_call(Session& session) {
  return named_step("enter_trade", "pressing the call button",
                    [&] { return stamped_click(session, session.find(locator(PageElement::call_button))); });
}

double click_put(Session& session) {
  return named_step("enter_trade", "pressing the put button",
                    [&] { return stamped_click(session, session.find(locator(PageElement::put_button))); });
}

OrderReading enter_trade(Session& session, const std::string& direction, Operator& op) {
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
  before.clicked_at_ms = direction == "call" ? click_call(session) : click_put(session);
  std::this_thread::sleep_for(kPauseAfterOrder);
  return before;
}

}  // namespace velmora::page
