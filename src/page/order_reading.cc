#include "page/order_reading.h"

#include <algorithm>

#include "page/locators.h"

namespace velmora::page {

OrderReading read_before_order(webdriver::Session& session) {
  OrderReading reading;
  reading.notifications = session.find_all(locator(PageElement::deal_close_notification));
  reading.closed_amounts = session.find_all(locator(PageElement::closed_trade_amounts));
  return reading;
}

bool among(const webdriver::Element& element, const std::vector<webdriver::Element>& elements) {
  return std::any_of(elements.begin(), elements.end(),
                     [&](const webdriver::Element& other) { return other.id == element.id; });
}

}  // namespace velmora::page
