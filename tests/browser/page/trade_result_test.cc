// Reading the trade result on real Chromium: the notification's value, the fallback to the trades panel
// with what the page received on the way, and the failures that pass to the caller.
#include "page/trade_result.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>

#include "browser/page/page_browser.h"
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

TEST(GetPayout, ReadsTheNotificationWithoutTouchingTheTradesPanel) {
  struct Case {
    std::string code;
    QueryParams page;
    double payout;
  };
  const Case cases[] = {
      {"M1", {{"noty", "$1.92"}}, 1.92},
      {"M1", {{"noty", "+$1.92"}}, 1.92},
      {"M1", {{"noty", "$0"}}, 0.0},
      {"M1", {{"noty", "$1"}}, 1.0},
      {"S5", {{"noty", "$3.84"}, {"noty_after", "2500"}}, 3.84},  // arrives late, within the budget
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page.front().second);
    open_page("page_payout.html", c.page);
    fakes::FakeOperator op;
    EXPECT_EQ(get_payout(browser(), c.code, op), c.payout);
    EXPECT_EQ(page_log(), Log{});
    EXPECT_TRUE(op.calls.empty());
  }
}

TEST(GetPayout, ANotificationValueThatIsNoNumberPassesWithoutTheFallback) {
  for (const std::string value : {"$1,250.00", ""}) {
    SCOPED_TRACE(value);
    open_page("page_payout.html", {{"noty", value}});
    fakes::FakeOperator op;
    try {
      get_payout(browser(), "M1", op);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
      EXPECT_NE(std::string(failure.what()).find("\"" + value + "\""), std::string::npos) << failure.what();
    }
    EXPECT_EQ(page_log(), Log{});
    EXPECT_TRUE(op.calls.empty());
  }
}

TEST(GetPayout, FallsBackToTheFirstClosedTradeWhenTheNotificationCannotBeRead) {
  struct Case {
    std::string name;
    QueryParams page;
    Log received;
    std::vector<fakes::RecordedCall> boxes;
    double payout;
  };
  const Log kTabThenClosed = {"click trades tab", "click panel tab 3"};
  const fakes::RecordedCall kUserIdBox = {"message_box", {"Error", "User ID not found!", "error"}, ""};
  const Case cases[] = {
      {"notification without a value", {{"noty", "none"}}, kTabThenClosed, {}, 2.5},
      {"notification gone before it was read", {{"noty", "stale"}}, kTabThenClosed, {}, 2.5},
      {"trades tab already active",
       {{"noty", "none"}, {"tab", "tab active"}},
       {"click panel tab 3"},
       {},
       2.5},
      {"class text inactive holds active",
       {{"noty", "none"}, {"tab", "inactive"}},
       {"click panel tab 3"},
       {},
       2.5},
      {"class text tab-active holds active",
       {{"noty", "none"}, {"tab", "tab-active"}},
       {"click panel tab 3"},
       {},
       2.5},
      {"no class at all", {{"noty", "none"}, {"tab", ""}}, kTabThenClosed, {}, 2.5},
      {"trades tab covered: the box, then the closed-trades tab",
       {{"noty", "none"}, {"tab_cover", "1"}},
       {"click panel tab 3"},
       {kUserIdBox},
       2.5},
      {"closed trade lost", {{"noty", "none"}, {"closed", "$0"}}, kTabThenClosed, {}, 0.0},
      {"five tabs: still the fourth", {{"noty", "none"}, {"tabs", "5"}}, kTabThenClosed, {}, 2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_page("page_payout.html", c.page);
    fakes::FakeOperator op;
    EXPECT_EQ(get_payout(browser(), "M1", op), c.payout);
    EXPECT_EQ(page_log(), c.received);
    EXPECT_EQ(op.calls, c.boxes);
  }
}

TEST(GetPayout, FallsBackEndToEndWhenNoNotificationComesWithinTheBudget) {
  open_page("page_payout.html", {{"noty", "never"}, {"closed", "$1.92"}});
  fakes::FakeOperator op;
  const auto start = Clock::now();
  EXPECT_EQ(get_payout(browser(), "S5", op), 1.92);
  EXPECT_GE(Clock::now() - start, 6s);
  EXPECT_EQ(page_log(), (Log{"click trades tab", "click panel tab 3"}));
  EXPECT_TRUE(op.calls.empty());
}

TEST(GetPayout, FailuresOfTheFallbackPassToTheCaller) {
  struct Case {
    std::string name;
    QueryParams page;
    Log received;
  };
  const Case cases[] = {
      {"only three trades-panel tabs", {{"noty", "none"}, {"tabs", "3"}}, {"click trades tab"}},
      {"no closed trade", {{"noty", "none"}, {"closed", "none"}}, {"click trades tab", "click panel tab 3"}},
      {"closed amount not a number",
       {{"noty", "none"}, {"closed", "$1,250.00"}},
       {"click trades tab", "click panel tab 3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_page("page_payout.html", c.page);
    fakes::FakeOperator op;
    EXPECT_THROW(get_payout(browser(), "M1", op), std::runtime_error);
    EXPECT_EQ(page_log(), c.received);
    EXPECT_TRUE(op.calls.empty());
  }
}

TEST(GetPayout, AnUnknownPeriodFailsBeforeAnyPageAction) {
  const std::optional<std::string> codes[] = {std::nullopt, "M15"};
  for (const auto& code : codes) {
    SCOPED_TRACE(code.value_or("<missing>"));
    open_page("page_payout.html", {{"noty", "none"}});
    fakes::FakeOperator op;
    try {
      get_payout(browser(), code, op);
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
