#include "page/order_entry.h"

#include <chrono>
#include <cstddef>
#include <thread>

#include "page/locators.h"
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
  click_block(session);
}

void click_block(Session& session) {
  session.pointer_click(
      session.wait_for_presence(locator(PageElement::estimated_profit_block), Deadline::after(kBlockWait)));
}

void click_call(Session& session) {
  session.script_click(session.find(locator(PageElement::call_button)));
}

void click_put(Session& session) {
  session.script_click(session.find(locator(PageElement::put_button)));
}

OrderReading enter_trade(Session& session, const std::string& direction) {
  OrderReading before = read_before_order(session);
  if (direction == "call") {
    click_call(session);
  } else {
    click_put(session);
  }
  std::this_thread::sleep_for(kPauseAfterOrder);
  return before;
}

}  // namespace velmora::page
