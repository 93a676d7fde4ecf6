#include "page/trade_result.h"

#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "page/expiry.h"
#include "page/locators.h"
#include "page/page_failure.h"
#include "text/number_text.h"
#include "text/quoted.h"
#include "webdriver/errors.h"

namespace velmora::page {
namespace {

using webdriver::Deadline;
using webdriver::Element;
using webdriver::Session;
using json = nlohmann::json;

constexpr std::size_t kClosedTradesTab = 3;  // the fourth trades-panel tab

// Answers the first notification in document order that is not among the earlier ones, at once or as soon
// as a mutation brings one, with its value's text read in the same task (so nothing can change in
// between): {text}, {missing: true} without a value element, {gone: true} when reading it took it off
// the page. Null at the end of the slice.
constexpr std::string_view kNewNotificationScript = R"JS(
const [notificationSelector, valueSelector, earlier, sliceMs] = arguments;
const done = arguments[arguments.length - 1];
const fresh = () => Array.from(document.querySelectorAll(notificationSelector)).find((n) => !earlier.includes(n));
const read = (notification) => {
  const value = notification.querySelector(valueSelector);
  if (!value) return {missing: true};
  const text = value.innerText;
  if (!notification.isConnected || !value.isConnected) return {gone: true};
  return {text: text};
};
const present = fresh();
if (present) { done(read(present)); return; }
let finished = false, timer = null;
const observer = new MutationObserver(() => { const found = fresh(); if (found) finish(read(found)); });
function finish(result) {
  if (finished) return;
  finished = true;
  observer.disconnect();
  clearTimeout(timer);
  done(result);
}
observer.observe(document, {childList: true, subtree: true, attributes: true});
timer = setTimeout(() => { const found = fresh(); finish(found ? read(found) : null); }, sliceMs);
)JS";

std::string css_of(PageElement element) {
  return webdriver::to_wire(locator(element)).value;
}

// What the main path found: the new notification's value text, or what was seen instead.
struct NotificationResult {
  std::optional<std::string> text;
  std::string seen;
};

// The earlier notifications that are still on the page: the wait's script cannot take a reference to an
// element that has left it.
std::vector<Element> still_shown(Session& session, const std::vector<Element>& earlier) {
  std::vector<Element> shown;
  for (const Element& present : session.find_all(locator(PageElement::deal_close_notification))) {
    if (among(present, earlier)) shown.push_back(present);
  }
  return shown;
}

NotificationResult new_notification_value(Session& session, const PeriodTiming& timing,
                                          const OrderReading& before) {
  const Deadline deadline = Deadline::after(timing.wait_budget);
  for (;;) {
    const std::vector<Element> earlier = still_shown(session, before.notifications);
    json earlier_json = json::array();
    for (const Element& element : earlier) earlier_json.push_back(Session::element_json(element));
    try {
      const json answer =
          session.wait_for_script(kNewNotificationScript,
                                  json::array({css_of(PageElement::deal_close_notification),
                                               css_of(PageElement::notification_value), earlier_json}),
                                  deadline);
      if (answer.contains("text") && answer["text"].is_string())
        return {answer["text"].get<std::string>(), ""};
      if (answer.contains("missing")) return {std::nullopt, "the new deal-close notification has no value"};
      return {std::nullopt, "the new deal-close notification left the page while it was read"};
    } catch (const webdriver::StaleElementError&) {
      // An earlier notification left the page between the search and the wait; search again.
      if (!deadline.expired()) continue;
    } catch (const webdriver::TimeoutError&) {
    }
    return {std::nullopt, "no new deal-close notification within " +
                              std::to_string(timing.wait_budget.count()) + " s (" +
                              std::to_string(earlier.size()) + " from before the order still shown)"};
  }
}

std::string amounts_text(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " amount" : " amounts");
}

[[noreturn]] void cannot_tell(const std::string& what) {
  throw std::runtime_error(module_message("get_payout", "cannot tell the trade of this order: " + what));
}

// The first closed-trade amount listed since the order, read only when the list has grown since then.
double closed_trade_payout(Session& session, Operator& op, const OrderReading& before,
                           const std::string& seen) {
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
    throw std::runtime_error(module_message("get_payout", seen + ", and no closed-trade amount on the page"));
  }
  const std::string listed = amounts_text(amounts.size());
  if (before.closed_amounts.empty()) {
    cannot_tell(seen +
                ", and the closed-trades list held no amount before the order (it may not have been "
                "shown yet) and holds " +
                listed + " now");
  }
  if (amounts.size() <= before.closed_amounts.size()) {
    cannot_tell(seen + ", and the closed-trades list holds " + listed + " now and held " +
                std::to_string(before.closed_amounts.size()) + " before the order");
  }
  const auto fresh = std::find_if(amounts.begin(), amounts.end(), [&](const Element& amount) {
    return !among(amount, before.closed_amounts);
  });
  return payout_amount(session.text(*fresh));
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
  throw std::runtime_error(
      module_message("get_payout", "the payout text " + text::quoted(amount_text) + " is not a number"));
}

double get_payout(Session& session, const std::optional<std::string>& time_period,
                  const std::optional<OrderReading>& before_order, Operator& op) {
  const PeriodTiming timing = wait_time(time_period);
  if (!before_order) cannot_tell("the page was not read before the order");
  const NotificationResult notification = new_notification_value(session, timing, *before_order);
  if (notification.text) return payout_amount(*notification.text);
  return closed_trade_payout(session, op, *before_order, notification.seen);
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
