#include "page/trade_result.h"

#include <cstddef>
#include <stdexcept>

#include "page/expiry.h"
#include "page/locators.h"
#include "page/page_failure.h"
#include "session/settings.h"
#include "text/number_text.h"
#include "webdriver/errors.h"

namespace velmora::page {
namespace {

using webdriver::Deadline;
using webdriver::Element;
using webdriver::Session;

constexpr std::size_t kClosedTradesTab = 3;  // the fourth trades-panel tab

// The notification's value text, or nothing when the notification cannot be read: not there within the
// budget, without a value element, or gone before its text was read. Every other failure passes.
std::optional<std::string> notification_value(Session& session, const PeriodTiming& timing) {
  try {
    const Element notification = session.wait_for_presence(locator(PageElement::deal_close_notification),
                                                           Deadline::after(timing.wait_budget));
    return session.text(session.find_in(notification, locator(PageElement::notification_value)));
  } catch (const webdriver::TimeoutError&) {
  } catch (const webdriver::NoSuchElementError&) {
  } catch (const webdriver::StaleElementError&) {
  }
  return std::nullopt;
}

double closed_trade_payout(Session& session, Operator& op) {
  open_trades_tab_widget(session, op);
  const auto tabs = session.find_all(locator(PageElement::trades_panel_tabs));
  if (tabs.size() <= kClosedTradesTab) {
    throw std::runtime_error(module_message("get_payout", "the trades panel has " +
                                                              std::to_string(tabs.size()) +
                                                              " tabs; the closed-trades tab is the fourth"));
  }
  session.click(tabs[kClosedTradesTab]);
  const auto amounts = session.find_all(locator(PageElement::closed_trade_amounts));
  if (amounts.empty()) {
    throw std::runtime_error(module_message("get_payout", "no closed-trade amount on the page"));
  }
  return payout_amount(session.text(amounts.front()));
}

}  // namespace

double payout_amount(std::string_view amount_text) {
  std::string number;
  for (const char c : amount_text) {
    if (c != '$') {
      number += c;
    }
  }
  if (const auto amount = text::parse_decimal(number)) {
    return *amount;
  }
  throw std::runtime_error(module_message(
      "get_payout", "the payout text " + quoted(std::string(amount_text)) + " is not a number"));
}

double get_payout(Session& session, const std::optional<std::string>& time_period, Operator& op) {
  const PeriodTiming timing = wait_time(time_period);
  if (const auto value = notification_value(session, timing)) {
    return payout_amount(*value);
  }
  return closed_trade_payout(session, op);
}

void open_trades_tab_widget(Session& session, Operator& op) {
  const Element sidebar = session.find(locator(PageElement::right_sidebar));
  const Element navigation = session.find_in(sidebar, locator(PageElement::sidebar_navigation));
  const Element tab_list = session.find_in(navigation, locator(PageElement::sidebar_tab_list));
  const Element trades_tab = session.find_in(tab_list, locator(PageElement::trades_tab));
  // A substring test of the whole class text: a tab of class "inactive" is left as it is too.
  if (session.property(trades_tab, "class").find("active") != std::string::npos) {
    return;
  }
  try {
    session.click(trades_tab);
  } catch (const webdriver::ClickInterceptedError&) {
    op.message_box("Error", "User ID not found!", MessageKind::error);
  }
}

}  // namespace velmora::page
