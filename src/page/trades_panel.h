// The right sidebar's trades panel as a person opens it: the trades tab, then its closed-trades tab.
#pragma once

#include "session/operator.h"
#include "webdriver/session.h"

namespace velmora::page {

// Makes the right sidebar's first tab, the trades tab, active: clicks it unless its class text contains
// "active". When the click is intercepted, tells the operator "User ID not found!" and returns.
void open_trades_tab_widget(webdriver::Session& session, session::Operator& op);

// open_trades_tab_widget, then an element click on the fourth trades-panel tab, the closed-trades tab.
void open_closed_trades(webdriver::Session& session, session::Operator& op);

}  // namespace velmora::page
