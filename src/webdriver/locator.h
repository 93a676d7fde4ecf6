// How a page element is found: a strategy and a value. A class-name value v is sent as the CSS selector
// "." + v unchanged, so "value__val input" is a descendant selector and "centered.price-up" a compound one.
#pragma once

#include <string>

namespace velmora::webdriver {

enum class Strategy { class_name, css_selector, tag_name };

struct Locator {
  Strategy strategy;
  std::string value;
};

// The W3C "using" and "value" pair sent for a locator.
struct WireLocator {
  std::string using_;
  std::string value;
};
WireLocator to_wire(const Locator& locator);

}  // namespace velmora::webdriver
