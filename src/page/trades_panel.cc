#include "page/trades_panel.h"

#include <cstddef>
#include <stdexcept>
#include <string>

#include "page/locators.h"
#include "page/page_failure.h"
#include "webdriver/errors.h"

namespace velmora::page {
namespace {

using session::MessageKind;
using session::Operator;
using webdriver::Element;
using webdriver::Session;

constexpr std::size_t kClosedTradesTab = 3;  // the fourth trades-panel tab

}  // namespace

void open_trades_tab_widget(Session& session, Operator& op) {
  named_step("get_payout", "clicking the trades tab of the right sidebar", [&] {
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
  });
}

void open_closed_trades(Session& session, Operator& op) {
  open_trades_tab_widget(session, op);
  named_step("get_payout", "clicking the closed-trades tab of the trades panel", [&] {
    const auto tabs = session.find_all(locator(PageElement::trades_panel_tabs));
    if (tabs.size() <= kClosedTradesTab) {
      throw std::runtime_error(
          module_message("get_payout", "the trades panel has " + std::to_string(tabs.size()) +
                                           " tabs; the closed-trades tab is the fourth"));
    }
    session.click(tabs[kClosedTradesTab]);
  });
}

}  // namespace velmora::page
