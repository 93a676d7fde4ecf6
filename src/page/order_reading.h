// What the page showed just before an order: the deal-close notifications and the closed-trade amounts
// already there, so that the result reading can tell the trade of this order from earlier ones.
#pragma once

#include <string>
#include <vector>

#include "webdriver/session.h"

namespace velmora::page {

struct OrderReading {
  std::vector<webdriver::Element> notifications;   // in document order
  std::vector<webdriver::Element> closed_amounts;  // the elements the fallback reads, in document order
};

// Finds both, each at once; acts on nothing.
OrderReading read_before_order(webdriver::Session& session);

// Whether element is one of elements. The driver gives one element one reference for as long as it stays
// in the page, so references are compared, never what the elements show.
bool among(const webdriver::Element& element, const std::vector<webdriver::Element>& elements);

}  // namespace velmora::page
