// The broker page's vocabulary: every element a page operation touches, with the locator that finds it.
// Operations name an element and read its locator here, so the page's classes live in one table.
#pragma once

#include "webdriver/locator.h"

namespace velmora::page {

enum class PageElement {
  expiry_control,          // shows the current expiry as HH:MM:SS; a click opens the expiry selector
  expiry_entries,          // the selector's entries, each labelled with a period code
  site_header,             // clicked to close whatever the expiry step opened
  amount_field,            // the stake input: the first input inside any value__val element
  estimated_profit_block,  // clicked to take the focus off the amount field
  call_button,
  put_button,
  deal_close_notification,  // appears when a trade closes
  notification_value,       // inside the notification: the payout, "$1.92"
  right_sidebar,
  sidebar_navigation,    // inside the right sidebar
  sidebar_tab_list,      // inside the sidebar navigation
  trades_tab,            // inside the tab list: its first tab
  trades_panel_tabs,     // the fourth is the closed-trades tab
  closed_trade_amounts,  // elements with both classes centered and price-up; the first is read
  balance_block,
  balance_text,         // inside the balance block
  payout_rate_display,  // "+92%"
  pair_chooser,         // the current asset pair; a click opens the list of pairs
  pair_list_label,      // the first is the top entry of the list
};

// The locator of an element of the page.
const webdriver::Locator& locator(PageElement element);

}  // namespace velmora::page
