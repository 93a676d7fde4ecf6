// Reading the trade result of an order on real Chromium: the notification or the closed-trades row that
// appeared late enough after the click to be this order's, never an earlier trade's (late, repeated or
// still shown), the row deciding; a slow close inside the grace; capped, rebuilt and tab-only lists;
// a reload mid-wait; an ignored click; implausible amounts; and the failures that pass to the caller.
#include "page/trade_result.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>

#include "browser/page/page_browser.h"
#include "page/order_entry.h"
#include "page/page_broker.h"
#include "page/trades_panel.h"
#include "webdriver/errors.h"

namespace velmora::page {
namespace {

using namespace std::chrono_literals;
using namespace testing;  // the shared page-test helpers: browser(), open_page(), page_log()
using session::Operator;
using session::PayoutReading;
using session::PayoutSource;

// A stake whose trade can pay every amount the fixture shows for the order ($0 to $3.84).
constexpr double kStake = 2.0;
// The fixture's trade closes this long after the order: a trade of S5 cannot close sooner than 4 s.
const std::pair<std::string, std::string> kClosesOnTime = {"noty_after", "4200"};
// The wait budget of S5: the period and a second.
constexpr auto kBudget = 6s;
// The grace for cases whose page has shown all it will by the end of the budget: the agent's own grace
// (15 s) is for a trade that closes late, and such a case would only sit it out before the fallback.
constexpr auto kShortGrace = 2s;

// Opens the fixture and places an order as the agent does, then reads its result (with the agent's own
// grace unless one is given).
PayoutFound payout_of_an_order(const QueryParams& page, Operator& op, const std::vector<double>& due = {},
                               std::optional<std::chrono::milliseconds> grace = std::nullopt) {
  open_page("page_payout.html", page);
  enter_trade_amount(browser(), kStake);
  const OrderReading before = enter_trade(browser(), "call", kStake, op);
  return get_payout(browser(), "S5", before, kStake, op, due, grace);
}

// The failure's text, when get_payout fails as it must; every such page has shown all it will within the
// budget, so the fallback comes after the short grace.
std::string failure_of_an_order(const QueryParams& page, Operator& op, const std::vector<double>& due = {}) {
  try {
    payout_of_an_order(page, op, due, kShortGrace);
  } catch (const std::runtime_error& failure) {
    return failure.what();
  }
  ADD_FAILURE() << "no failure";
  return "";
}

QueryParams with(QueryParams page, const std::pair<std::string, std::string>& more) {
  page.push_back(more);
  return page;
}

// The page with its trade closing on time, unless it says when.
QueryParams on_time(const QueryParams& page) {
  for (const auto& [name, value] : page) {
    if (name == "noty_after") return page;
  }
  return with(page, kClosesOnTime);
}

TEST(GetPayout, BooksThisOrdersTradeAndNoEarlierOne) {
  struct Case {
    std::string name;
    QueryParams page;
    double payout;
    PayoutSource source;
  };
  const Case cases[] = {
      {"row and notification agree", {{"noty", "$2.50"}}, 2.5, PayoutSource::closed_trade_row},
      {"the notification disagrees with the row: the row decides",
       {{"noty", "$1.92"}},
       2.5,
       PayoutSource::closed_trade_row},
      {"a loss", {{"noty", "$0"}, {"closed", "$0"}}, 0.0, PayoutSource::closed_trade_row},
      {"a draw", {{"noty", "$2"}, {"closed", "$2"}}, 2.0, PayoutSource::closed_trade_row},
      {"a loss after a loss: told by time, not by text",
       {{"noty", "never"}, {"closed", "$0"}, {"listed_amount", "$0"}},
       0.0,
       PayoutSource::closed_trade_row},
      {"no row for the order: its notification alone",
       {{"closed", "none"}, {"noty", "+$1.92"}},
       1.92,
       PayoutSource::notification},
      {"the previous trade's notification, late, right after the click",
       {{"closed", "none"}, {"late", "$0"}, {"late_after", "500"}},
       1.92,
       PayoutSource::notification},
      {"the previous trade's notification, later than the time rule: the row decides",
       {{"late", "$0"}, {"late_after", "4000"}, {"noty_after", "4600"}, {"noty", "never"}},
       2.5,
       PayoutSource::closed_trade_row},
      {"the previous trade's notification still shown when the wait begins",
       {{"closed", "none"}, {"earlier", "$0"}, {"place", "before"}},
       1.92,
       PayoutSource::notification},
      {"the order's notification shown twice",
       {{"closed", "none"}, {"repeat_after", "300"}},
       1.92,
       PayoutSource::notification},
      {"a capped list: it did not grow, its new row is booked",
       {{"listed", "3"}, {"cap", "3"}, {"noty", "never"}},
       2.5,
       PayoutSource::closed_trade_row},
      {"a list rebuilt whole that grew by one",
       {{"listed", "2"}, {"rerender", "1"}, {"noty", "never"}},
       2.5,
       PayoutSource::closed_trade_row},
      {"the page reloads itself while the order is awaited",
       {{"reload_after", "1000"}, {"noty", "never"}, {"listed", "2"}},
       2.5,
       PayoutSource::closed_trade_row},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeOperator op;
    const PayoutFound found = payout_of_an_order(on_time(c.page), op);
    EXPECT_EQ(found.reading.amount, c.payout);
    EXPECT_EQ(found.reading.source, c.source);
    EXPECT_GE(found.reading.after_click, 4000ms);
    EXPECT_LT(found.reading.after_click, 7000ms);
    EXPECT_TRUE(op.calls.empty());
  }
}

// With the agent's own grace, the one it must cover: these trades close and notify after the budget.
TEST(GetPayout, ASlowCloseIsBookedInsideTheGrace) {
  struct Case {
    std::string name;
    QueryParams page;
    double payout;
    PayoutSource source;
    std::chrono::milliseconds at_least;
  };
  const Case cases[] = {
      {"closes 11 s after the order",
       {{"noty_after", "11000"}},
       2.5,
       PayoutSource::closed_trade_row,
       11000ms},
      {"closes 11 s after the order, unlisted, its notification 9 s later",
       {{"noty_after", "11000"}, {"noty_late", "9000"}, {"closed", "none"}},
       1.92,
       PayoutSource::notification,
       20000ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeOperator op;
    const PayoutFound found = payout_of_an_order(c.page, op);
    EXPECT_EQ(found.reading.amount, c.payout);
    EXPECT_EQ(found.reading.source, c.source);
    EXPECT_GE(found.reading.after_click, c.at_least);
    EXPECT_EQ(page_log(), Log{"order call"});  // read-only: no tab was clicked
  }
}

TEST(GetPayout, APageListingNoTradeHasItsListOpenedBeforeTheOrder) {
  struct Case {
    std::string name;
    QueryParams page;
    Log received;
    std::vector<fakes::RecordedCall> boxes;
  };
  const Log kTabThenClosed = {"click trades tab", "click panel tab 3", "order call"};
  const Log kClosedOnly = {"click panel tab 3", "order call"};
  const fakes::RecordedCall kUserIdBox = {"message_box", {"Error", "User ID not found!", "error"}, ""};
  const Case cases[] = {
      {"no earlier trade", {{"listed", "0"}}, kTabThenClosed, {}},
      {"a list in the page only while its tab is open",
       {{"listed", "2"}, {"tabonly", "1"}},
       kTabThenClosed,
       {}},
      {"no earlier trade, a tab-only list", {{"listed", "0"}, {"tabonly", "1"}}, kTabThenClosed, {}},
      {"trades tab already active", {{"listed", "0"}, {"tab", "tab active"}}, kClosedOnly, {}},
      {"class text inactive holds active", {{"listed", "0"}, {"tab", "inactive"}}, kClosedOnly, {}},
      {"no class at all", {{"listed", "0"}, {"tab", ""}}, kTabThenClosed, {}},
      {"five tabs: still the fourth", {{"listed", "0"}, {"tabs", "5"}}, kTabThenClosed, {}},
      {"trades tab covered: the box, then the closed-trades tab",
       {{"listed", "0"}, {"tab_cover", "1"}},
       kClosedOnly,
       {kUserIdBox}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeOperator op;
    QueryParams page = with(with(c.page, {"noty", "never"}), kClosesOnTime);
    const PayoutFound found = payout_of_an_order(page, op);
    EXPECT_EQ(found.reading.amount, 2.5);
    EXPECT_EQ(found.reading.source, PayoutSource::closed_trade_row);
    EXPECT_EQ(page_log(), c.received);
    EXPECT_EQ(op.calls, c.boxes);
  }
}

TEST(GetPayout, AfterTheGraceTheClosedTradesTabHasTheLastWord) {
  fakes::FakeOperator op;
  // The list is hidden again behind another tab before the trade closes; only the fallback shows it.
  open_page("page_payout.html",
            {{"tabonly", "1"}, {"listed", "2"}, {"noty", "never"}, {"noty_after", "4200"}});
  enter_trade_amount(browser(), kStake);
  const OrderReading before = enter_trade(browser(), "call", kStake, op);
  browser().execute_script("document.querySelectorAll('.flex-centered')[0].click();",
                           nlohmann::json::array());
  const PayoutFound found = get_payout(browser(), "S5", before, kStake, op, {}, kShortGrace);
  EXPECT_EQ(found.reading.amount, 2.5);
  EXPECT_EQ(found.reading.source, PayoutSource::after_the_grace);
  EXPECT_GE(found.reading.after_click, kBudget + kShortGrace);
  EXPECT_EQ(page_log(), (Log{"click trades tab", "click panel tab 3", "order call", "click panel tab 0",
                             "click trades tab", "click panel tab 3"}));
}

TEST(GetPayout, WhatCannotBeTiedToThisOrderIsNeverBooked) {
  struct Case {
    std::string name;
    QueryParams page;
    std::vector<double> due;  // seconds before the order, of bookings whose notification was never seen
    std::string lead;
    std::vector<std::string> named;
  };
  const std::string kNoTrade = "module_functions get_payout(): the page shows no trade for this order: ";
  const std::string kCannotTell = "module_functions get_payout(): cannot tell the trade of this order: ";
  const Case cases[] = {
      {"an ignored click, the previous win still shown",
       {{"ignore", "1"}, {"earlier", "$1.92"}},
       {},
       kNoTrade,
       {"no deal-close notification and no new closed-trades row appeared",
        "1 closed-trades rows listed, 1 before"}},
      {"an ignored click and the previous trade's notification late after it",
       {{"ignore", "1"}, {"late", "$1.92"}, {"late_after", "1500"}},
       {},
       kNoTrade,
       {"(1 notifications came sooner, from earlier trades"}},
      {"a row no trade of this stake pays",
       {{"closed", "$18.97"}, kClosesOnTime},
       {},
       kCannotTell,
       {"the new closed-trades row shows 18.97, which no trade of stake 2.0 pays"}},
      {"a notification below nothing, no row",
       {{"closed", "none"}, {"noty", "-$1"}, kClosesOnTime},
       {},
       kCannotTell,
       {"a new deal-close notification shows -1.0, which no trade of stake 2.0 pays"}},
      {"a capped list rebuilt whole: no row can be told",
       {{"listed", "2"}, {"cap", "2"}, {"rerender", "1"}, {"noty", "never"}, kClosesOnTime},
       {},
       kCannotTell,
       {"2 closed-trades rows are new since the order (2 listed, 2 before it)"}},
      {"a lone notification while an earlier trade's is still due",
       {{"closed", "none"}, kClosesOnTime},
       {1.0},
       kCannotTell,
       {"the notification of an earlier trade was never seen",
        "so the page may show no trade for this order and the notification be an earlier trade's"}},
      {"an ignored click and an earlier trade's due notification coming after the time rule",
       {{"ignore", "1"}, {"late", "$1.92"}, {"late_after", "4500"}},
       {1.0},
       kCannotTell,
       {"the notification of an earlier trade was never seen",
        "so the page may show no trade for this order and the notification be an earlier trade's"}},

  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeOperator op;
    std::vector<double> due;
    if (!c.due.empty()) {
      const double now = browser().execute_script("return Date.now();", nlohmann::json::array());
      for (const double seconds : c.due) due.push_back(now - seconds * 1000);
    }
    const std::string failure = failure_of_an_order(c.page, op, due);
    EXPECT_EQ(failure.rfind(c.lead, 0), 0u) << failure;
    for (const auto& part : c.named) EXPECT_NE(failure.find(part), std::string::npos) << failure;
    EXPECT_TRUE(op.calls.empty());
  }
}

TEST(GetPayout, ANotificationValueThatIsNoNumberPasses) {
  for (const std::string value : {"$1,250.00", ""}) {
    SCOPED_TRACE(value);
    fakes::FakeOperator op;
    const std::string failure = failure_of_an_order({{"noty", value}, {"closed", "none"}, kClosesOnTime}, op);
    EXPECT_NE(failure.find("\"" + value + "\""), std::string::npos) << failure;
    EXPECT_EQ(page_log(), Log{"order call"});
  }
}

TEST(GetPayout, WithoutAReadingBeforeTheOrderFailsBeforeAnyPageAction) {
  open_page("page_payout.html", {{"noty", "$0"}});
  browser().execute_script("document.getElementById('call').click();", nlohmann::json::array());
  fakes::FakeOperator op;
  try {
    get_payout(browser(), "M1", std::nullopt, kStake, op);
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(),
                 "module_functions get_payout(): cannot tell the trade of this order: the page was not read "
                 "before the order");
  }
  EXPECT_EQ(page_log(), Log{"order call"});
}

TEST(GetPayout, AFallbackThatCannotOpenTheListPassesNamingTheStep) {
  fakes::FakeOperator op;
  try {
    payout_of_an_order({{"tabs", "3"}, {"noty", "never"}, {"closed", "none"}}, op, {}, kShortGrace);
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& failure) {
    EXPECT_NE(std::string(failure.what()).find("the trades panel has 3 tabs"), std::string::npos)
        << failure.what();
  }
  EXPECT_EQ(page_log(), (Log{"order call", "click trades tab"}));
}

TEST(GetPayout, AnUnknownPeriodFailsBeforeAnyPageAction) {
  const std::optional<std::string> codes[] = {std::nullopt, "M15"};
  for (const auto& code : codes) {
    SCOPED_TRACE(code.value_or("<missing>"));
    open_page("page_payout.html", {{"noty", "none"}});
    const OrderReading before = read_before_order(browser());
    fakes::FakeOperator op;
    try {
      get_payout(browser(), code, before, kStake, op);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), "Invalid time period");
    }
    EXPECT_EQ(page_log(), Log{});
  }
}

TEST(PageBroker, AnEarlierTradesNotificationThatComesLateIsNotBookedForTheNextOrder) {
  fakes::FakeOperator op;
  std::ostringstream console;
  PageBroker broker(browser(), op, "S5", console);
  // The first trade is listed at its close and its notification ($0, disagreeing) comes 4.5 s later,
  // within the time rule of the second order, which lists no row.
  open_page("page_payout.html",
            {{"closed", "$2.50|none"}, {"noty", "$0|$1.92"}, kClosesOnTime, {"noty_late", "4500"}});
  broker.enter_trade_amount(kStake);
  broker.enter_trade("call");
  const PayoutReading first = broker.get_payout(kStake);
  EXPECT_EQ(first.amount, 2.5);
  EXPECT_EQ(first.source, PayoutSource::closed_trade_row);

  broker.enter_trade_amount(kStake);
  broker.enter_trade("put");
  try {
    const PayoutReading second = broker.get_payout(kStake);
    ADD_FAILURE() << "booked " << second.amount;
  } catch (const std::runtime_error& failure) {
    EXPECT_NE(std::string(failure.what()).find("the notification of an earlier trade was never seen"),
              std::string::npos)
        << failure.what();
  }
}

// The page's balance, watched with the rest: the stake it takes at the click is the page's word that the
// order opened, and a balance that never fell tells an ignored order from one whose result is late.
const std::pair<std::string, std::string> kBalance = {"balance", "100.00"};

TEST(GetPayout, ABalanceThatNeverFellTellsAnIgnoredOrder) {
  struct Case {
    std::string name;
    QueryParams page;
    BalanceMove move;
    std::vector<double> due;
  };
  const Case cases[] = {
      {"nothing came, on a page not yet known", {{"ignore", "1"}, kBalance}, BalanceMove::unknown, {}},
      {"nothing came", {{"ignore", "1"}, kBalance}, BalanceMove::moves, {}},
      {"an earlier trade's notification, late, after the time rule",
       {{"ignore", "1"}, {"late", "$1.92"}, {"late_after", "4500"}, kBalance},
       BalanceMove::moves,
       {}},
      {"an earlier trade's due notification, late, after the time rule",
       {{"ignore", "1"}, {"late", "$1.92"}, {"late_after", "4500"}, kBalance},
       BalanceMove::moves,
       {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeOperator op;
    open_page("page_payout.html", c.page);
    enter_trade_amount(browser(), kStake);
    const OrderReading before = enter_trade(browser(), "call", kStake, op);
    std::vector<double> due;
    for (const double back : c.due) due.push_back(before.clicked_at_ms - back);
    try {
      get_payout(browser(), "S5", before, kStake, op, due, kShortGrace, c.move);
      ADD_FAILURE() << "booked a result for an ignored order";
    } catch (const session::OrderIgnored& ignored) {
      EXPECT_NE(std::string(ignored.what()).find("the page ignored the order: the balance stayed at 100.00"),
                std::string::npos)
          << ignored.what();
    }
  }
}

TEST(GetPayout, ANotificationAloneIsBookedAtOnceOnlyWhenTheBalanceTookTheStake) {
  // The order's call returns 3 s after the click and its notification shows 4.2 s after it: booked at
  // once, the result's call takes about 1.2 s; awaited, the 2 s more that a row may take.
  struct Case {
    std::string name;
    QueryParams page;
    Clock::duration at_least;
    Clock::duration below;
  };
  const Case cases[] = {
      {"the stake taken at the click", {{"closed", "none"}, kBalance}, 1000ms, 2500ms},
      {"a balance that moves only at the close: the row is awaited",
       {{"closed", "none"}, kBalance, {"balance_moves", "close"}},
       3000ms,
       6000ms},
      {"no balance on the page: the row is awaited", {{"closed", "none"}}, 3000ms, 6000ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeOperator op;
    open_page("page_payout.html", on_time(c.page));
    enter_trade_amount(browser(), kStake);
    const OrderReading before = enter_trade(browser(), "call", kStake, op);
    const auto started = Clock::now();
    const PayoutFound found = get_payout(browser(), "S5", before, kStake, op);
    const Clock::duration took = Clock::now() - started;
    EXPECT_EQ(found.reading.amount, 1.92);
    EXPECT_EQ(found.reading.source, PayoutSource::notification);
    EXPECT_GE(took, c.at_least);
    EXPECT_LT(took, c.below);
  }
}

TEST(PageBroker, LearnsAtTheFirstOrderWhetherThePagesBalanceMovesAtAnOrder) {
  struct Case {
    std::string balance_moves;
    bool second_ignored;  // the page's word on the second, ignored, click; otherwise today's failure
  };
  const Case cases[] = {{"order", true}, {"close", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.balance_moves);
    fakes::FakeOperator op;
    std::ostringstream console;
    PageBroker broker(browser(), op, "S5", console);
    open_page(
        "page_payout.html",
        {{"ignore", "0|1"}, kBalance, {"balance_moves", c.balance_moves}, kClosesOnTime, {"noty", "never"}});
    broker.enter_trade_amount(kStake);
    broker.enter_trade("call");
    EXPECT_EQ(broker.get_payout(kStake).amount, 2.5);
    EXPECT_EQ(broker.page_balance(), 100.5);

    broker.enter_trade_amount(kStake);
    broker.enter_trade("put");
    try {
      broker.get_payout(kStake);
      ADD_FAILURE() << "booked a result for an ignored order";
    } catch (const session::OrderIgnored& ignored) {
      EXPECT_TRUE(c.second_ignored) << ignored.what();
    } catch (const std::runtime_error& failure) {
      EXPECT_FALSE(c.second_ignored) << failure.what();
      EXPECT_NE(std::string(failure.what()).find("the page shows no trade for this order"), std::string::npos)
          << failure.what();
    }
  }
}

TEST(OpenTradesTabWidget, SearchesInsideTheSidebarAndLetsAMissingPartPassNamingIt) {
  open_page("page_payout.html", {{"tab", "tab"}});
  fakes::FakeOperator op;
  open_trades_tab_widget(browser(), op);
  EXPECT_EQ(page_log(), Log{"click trades tab"});  // not the page's first "li", outside the sidebar

  browser().execute_script("document.querySelector('.right-sidebar ul').remove();", nlohmann::json::array());
  try {
    open_trades_tab_widget(browser(), op);
    ADD_FAILURE() << "no failure";
  } catch (const webdriver::NoSuchElementError& failure) {
    EXPECT_EQ(std::string(failure.what()).rfind("module_functions get_payout(): clicking the trades tab", 0),
              0u)
        << failure.what();
  }
  EXPECT_TRUE(op.calls.empty());
}

}  // namespace
}  // namespace velmora::page
