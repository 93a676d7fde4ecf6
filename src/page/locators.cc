#include "page/locators.h"

#include <array>
#include <stdexcept>
#include <string>

namespace velmora::page {
namespace {

using webdriver::Locator;
using webdriver::Strategy;

struct LocatorRow {
  PageElement element;
  Locator locator;
};

// A class-name value goes to the browser as "." + value, so a blank or a dot in it makes a compound
// selector on purpose: "value__val input" is the input inside the value__val element.
const std::array<LocatorRow, 20>& locator_table() {
  static const std::array<LocatorRow, 20> table{{
      {PageElement::expiry_control, {Strategy::class_name, "value__val"}},
      {PageElement::expiry_entries, {Strategy::class_name, "dops__timeframes-item"}},
      {PageElement::site_header, {Strategy::class_name, "site-header"}},
      {PageElement::amount_field, {Strategy::class_name, "value__val input"}},
      {PageElement::estimated_profit_block, {Strategy::class_name, "estimated-profit-block__percent"}},
      {PageElement::call_button, {Strategy::class_name, "btn-call"}},
      {PageElement::put_button, {Strategy::class_name, "btn-put"}},
      {PageElement::deal_close_notification, {Strategy::class_name, "deals-noty--close-success"}},
      {PageElement::notification_value, {Strategy::class_name, "deals-noty__value"}},
      {PageElement::right_sidebar, {Strategy::class_name, "right-sidebar"}},
      {PageElement::sidebar_navigation, {Strategy::tag_name, "nav"}},
      {PageElement::sidebar_tab_list, {Strategy::tag_name, "ul"}},
      {PageElement::trades_tab, {Strategy::tag_name, "li"}},
      {PageElement::trades_panel_tabs, {Strategy::class_name, "flex-centered"}},
      {PageElement::closed_trade_amounts, {Strategy::class_name, "centered.price-up"}},
      {PageElement::balance_block, {Strategy::class_name, "balance-info-block__balance"}},
      {PageElement::balance_text, {Strategy::css_selector, "span"}},
      {PageElement::payout_rate_display, {Strategy::class_name, "value__val-start"}},
      {PageElement::pair_chooser, {Strategy::class_name, "pair"}},
      {PageElement::pair_list_label, {Strategy::class_name, "alist__label"}},
  }};
  return table;
}

}  // namespace

const webdriver::Locator& locator(PageElement element) {
  for (const auto& row : locator_table()) {
    if (row.element == element) {
      return row.locator;
    }
  }
  throw std::logic_error("no locator for page element " + std::to_string(static_cast<int>(element)));
}

}  // namespace velmora::page
