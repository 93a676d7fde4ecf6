// Reading the trade result of an order on real Chromium: the value of the notification that the order
// brought, the fallback to its closed trade in the trades panel with what the page received on the way,
// the failures that pass to the caller, and the refusal to book what cannot be tied to the order.
#include "page/trade_result.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>

#include "browser/page/page_browser.h"
#include "page/order_entry.h"
#include "webdriver/errors.h"

namespace velmora::page {
namespace {

using namespace std::chrono_literals;
using namespace testing;  // the shared page-test helpers: browser(), open_page(), page_log()

TEST(PayoutAmount, RemovesEveryDollarSignAndReadsTheRest) {
  const std::pair<std::string, double> numbers[] = {{"$1.92", 1.92}, {"+$1.92", 1.92}, {"$0", 0.0},
                                                    {"$1", 1.0},     {" $2.50 ", 2.5}, {"-$3", -3.0},
                                                    {"$$4", 4.0}};
  for (const auto& [text, amount] : numbers) {
    EXPECT_EQ(payout_amount(text), amount) << text;
  }
  for (const std::string text : {"$1,250.00", "", "$", "1.9.2", "$ 1 2", "USD 5"}) {
    try {
      payout_amount(text);
      ADD_FAILURE() << "read \"" << text << "\" as a number";
    } catch (const std::runtime_error& failure) {
      EXPECT_NE(std::string(failure.what()).find("\"" + text + "\""), std::string::npos) << failure.what();
    }
  }
}

// Opens the fixture, reads the page and places an order as the order step does, without its pause, and
// reads the result of that order.
double payout_of_an_order(const QueryParams& page, const std::optional<std::string>& code, Operator& op) {
  open_page("page_payout.html", page);
  const OrderReading before = read_before_order(browser());
  click_call(browser());
  return get_payout(browser(), code, before, op);
}

// The failure's text, when get_payout fails as it must.
std::string failure_of_an_order(const QueryParams& page, const std::string& code, Operator& op) {
  try {
    payout_of_an_order(page, code, op);
  } catch (const std::runtime_error& failure) {
    return failure.what();
  }
  ADD_FAILURE() << "no failure";
  return "";
}

TEST(GetPayout, ReadsTheNotificationOfThisOrderWithoutTouchingTheTradesPanel) {
  struct Case {
    std::string name;
    std::string code;
    QueryParams page;
    double payout;
  };
  const Case cases[] = {
      {"win", "M1", {{"noty", "$1.92"}}, 1.92},
      {"signed win", "M1", {{"noty", "+$1.92"}}, 1.92},
      {"loss", "M1", {{"noty", "$0"}}, 0.0},
      {"draw at stake 1", "M1", {{"noty", "$1"}}, 1.0},
      {"arrives late, within the budget", "S5", {{"noty", "$3.84"}, {"noty_after", "2500"}}, 3.84},
      {"a win still shown, the loss after it", "M1", {{"earlier", "$1.92"}, {"noty", "$0"}}, 0.0},
      {"a win still shown, the loss before it",
       "M1",
       {{"earlier", "$1.92"}, {"noty", "$0"}, {"place", "before"}},
       0.0},
      {"a win still shown, the loss arriving after the wait began",
       "S5",
       {{"earlier", "$1.92"}, {"noty", "$0"}, {"noty_after", "2500"}, {"place", "before"}},
       0.0},
      // The same text twice: the new one is told by its reference, and read at once.
      {"the same payout as the notification still shown",
       "M1",
       {{"earlier", "$1.92"}, {"noty", "$1.92"}},
       1.92},
      {"the earlier notification gone with the order",
       "M1",
       {{"earlier", "$1.92"}, {"earlier_leaves", "1"}, {"noty", "$0"}},
       0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeOperator op;
    // Only the reading is timed: loading the page takes what a busy machine gives it.
    open_page("page_payout.html", c.page);
    const OrderReading before = read_before_order(browser());
    click_call(browser());
    const auto start = Clock::now();
    EXPECT_EQ(get_payout(browser(), c.code, before, op), c.payout);
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(page_log(), Log{"order call"});
    EXPECT_TRUE(op.calls.empty());
  }
}

TEST(GetPayout, ANotificationValueThatIsNoNumberPassesWithoutTheFallback) {
  for (const std::string value : {"$1,250.00", ""}) {
    SCOPED_TRACE(value);
    fakes::FakeOperator op;
    const std::string failure = failure_of_an_order({{"noty", value}}, "M1", op);
    EXPECT_NE(failure.find("\"" + value + "\""), std::string::npos) << failure;
    EXPECT_EQ(page_log(), Log{"order call"});
    EXPECT_TRUE(op.calls.empty());
  }
}

TEST(GetPayout, FallsBackToTheClosedTradeOfThisOrderWhenItsNotificationCannotBeRead) {
  struct Case {
    std::string name;
    QueryParams page;
    Log received;
    std::vector<fakes::RecordedCall> boxes;
    double payout;
  };
  const Log kTabThenClosed = {"order call", "click trades tab", "click panel tab 3"};
  const Log kClosedOnly = {"order call", "click panel tab 3"};
  const fakes::RecordedCall kUserIdBox = {"message_box", {"Error", "User ID not found!", "error"}, ""};
  const Case cases[] = {
      {"notification without a value", {{"noty", "none"}}, kTabThenClosed, {}, 2.5},
      {"notification gone before it was read", {{"noty", "stale"}}, kTabThenClosed, {}, 2.5},
      {"trades tab already active", {{"noty", "none"}, {"tab", "tab active"}}, kClosedOnly, {}, 2.5},
      {"class text inactive holds active", {{"noty", "none"}, {"tab", "inactive"}}, kClosedOnly, {}, 2.5},
      {"class text tab-active holds active", {{"noty", "none"}, {"tab", "tab-active"}}, kClosedOnly, {}, 2.5},
      {"no class at all", {{"noty", "none"}, {"tab", ""}}, kTabThenClosed, {}, 2.5},
      {"trades tab covered: the box, then the closed-trades tab",
       {{"noty", "none"}, {"tab_cover", "1"}},
       kClosedOnly,
       {kUserIdBox},
       2.5},
      {"closed trade lost", {{"noty", "none"}, {"closed", "$0"}}, kTabThenClosed, {}, 0.0},
      {"a loss after a loss: told by the count, not the text",
       {{"noty", "none"}, {"closed", "$0"}, {"listed_amount", "$0"}},
       kTabThenClosed,
       {},
       0.0},
      {"five tabs: still the fourth", {{"noty", "none"}, {"tabs", "5"}}, kTabThenClosed, {}, 2.5},
      {"several earlier trades listed", {{"noty", "none"}, {"listed", "3"}}, kTabThenClosed, {}, 2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeOperator op;
    EXPECT_EQ(payout_of_an_order(c.page, "M1", op), c.payout);
    EXPECT_EQ(page_log(), c.received);
    EXPECT_EQ(op.calls, c.boxes);
  }
}

TEST(GetPayout, FallsBackEndToEndWhenNoNotificationComesWithinTheBudget) {
  fakes::FakeOperator op;
  const auto start = Clock::now();
  EXPECT_EQ(payout_of_an_order({{"noty", "never"}, {"closed", "$1.92"}, {"earlier", "$0"}}, "S5", op), 1.92);
  EXPECT_GE(Clock::now() - start, 6s);
  EXPECT_EQ(page_log(), (Log{"order call", "click trades tab", "click panel tab 3"}));
  EXPECT_TRUE(op.calls.empty());
}

TEST(GetPayout, APayoutThatCannotBeTiedToThisOrderFailsNamingWhatWasSeen) {
  struct Case {
    std::string name;
    std::string code;
    QueryParams page;
    std::vector<std::string> named;
  };
  const Case cases[] = {
      {"ignored order, the win before it still shown",
       "S5",
       {{"ignore", "1"}, {"earlier", "$1.92"}},
       {"no new deal-close notification within 6 s (1 from before the order still shown)",
        "holds 1 amount now and held 1 before the order"}},
      {"ignored order, nothing shown any more",
       "S5",
       {{"ignore", "1"}, {"earlier", "$1.92"}, {"earlier_leaves", "1"}, {"listed", "2"}},
       {"(0 from before the order still shown)", "holds 2 amounts now and held 2 before the order"}},
      {"ignored order after a loss listed, no notification",
       "S5",
       {{"ignore", "1"}, {"listed_amount", "$0"}},
       {"(0 from before the order still shown)", "holds 1 amount now and held 1 before the order"}},
      {"the order's closed trade not listed",
       "M1",
       {{"noty", "none"}, {"closed", "none"}},
       {"the new deal-close notification has no value", "holds 1 amount now and held 1 before the order"}},
      {"nothing listed before the order",
       "M1",
       {{"noty", "stale"}, {"listed", "0"}},
       {"left the page while it was read",
        "held no amount before the order (it may not have been shown yet) and holds 1 amount now"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeOperator op;
    const std::string failure = failure_of_an_order(c.page, c.code, op);
    EXPECT_EQ(failure.rfind("module_functions get_payout(): cannot tell the trade of this order: ", 0), 0u)
        << failure;
    for (const auto& part : c.named) EXPECT_NE(failure.find(part), std::string::npos) << failure;
    EXPECT_TRUE(op.calls.empty());
  }
}

TEST(GetPayout, WithoutAReadingBeforeTheOrderFailsBeforeAnyPageAction) {
  open_page("page_payout.html", {{"noty", "$0"}});
  click_call(browser());
  fakes::FakeOperator op;
  try {
    get_payout(browser(), "M1", std::nullopt, op);
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(),
                 "module_functions get_payout(): cannot tell the trade of this order: the page was not read "
                 "before the order");
  }
  EXPECT_EQ(page_log(), Log{"order call"});
}

TEST(GetPayout, FailuresOfTheFallbackPassToTheCaller) {
  struct Case {
    std::string name;
    QueryParams page;
    Log received;
  };
  const Case cases[] = {
      {"only three trades-panel tabs", {{"noty", "none"}, {"tabs", "3"}}, {"order call", "click trades tab"}},
      {"no closed trade",
       {{"noty", "none"}, {"closed", "none"}, {"listed", "0"}},
       {"order call", "click trades tab", "click panel tab 3"}},
      {"closed amount not a number",
       {{"noty", "none"}, {"closed", "$1,250.00"}},
       {"order call", "click trades tab", "click panel tab 3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeOperator op;
    EXPECT_THROW(payout_of_an_order(c.page, "M1", op), std::runtime_error);
    EXPECT_EQ(page_log(), c.received);
    EXPECT_TRUE(op.calls.empty());
  }
}

TEST(GetPayout, AnUnknownPeriodFailsBeforeAnyPageAction) {
  const std::optional<std::string> codes[] = {std::nullopt, "M15"};
  for (const auto& code : codes) {
    SCOPED_TRACE(code.value_or("<missing>"));
    open_page("page_payout.html", {{"noty", "none"}});
    const OrderReading before = read_before_order(browser());
    fakes::FakeOperator op;
    try {
      get_payout(browser(), code, before, op);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), "Invalid time period");
    }
    EXPECT_EQ(page_log(), Log{});
  }
}

TEST(OpenTradesTabWidget, SearchesInsideTheSidebarAndLetsAMissingPartPass) {
  open_page("page_payout.html", {{"tab", "tab"}});
  fakes::FakeOperator op;
  open_trades_tab_widget(browser(), op);
  EXPECT_EQ(page_log(), Log{"click trades tab"});  // not the page's first "li", outside the sidebar

  browser().execute_script("document.querySelector('.right-sidebar ul').remove();", nlohmann::json::array());
  EXPECT_THROW(open_trades_tab_widget(browser(), op), webdriver::NoSuchElementError);
  EXPECT_TRUE(op.calls.empty());
}

}  // namespace
}  // namespace velmora::page
