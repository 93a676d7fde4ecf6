// The expiry period on real Chromium: the timing of each code, the expiry check's clicks as the page
// recorded them, and which failures end the session through the page-failure stop and which pass.
#include "page/expiry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "browser/page/page_browser.h"
#include "page/page_broker.h"
#include "webdriver/errors.h"

namespace velmora::page {
namespace {

using namespace std::chrono_literals;
using namespace testing;  // the shared page-test helpers: browser(), open_page(), page_log()
using session::Operator;
using session::PageFailure;

const std::string kUnreachable = "module_functions time_period_check(): element not reachable!";

TEST(WaitTime, GivesDisplayTextPeriodAndBudgetOfTheCode) {
  struct Case {
    std::string code;
    std::string display;
    int seconds;
  };
  const Case cases[] = {
      {"S5", "00:00:05", 5}, {"M1", "00:01:00", 60}, {"M30", "00:30:00", 1800}, {"H4", "04:00:00", 14400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const PeriodTiming timing = wait_time(c.code);
    EXPECT_EQ(timing.expected_display, c.display);
    EXPECT_EQ(timing.period_seconds, c.seconds);
    EXPECT_EQ(timing.wait_budget, std::chrono::seconds(c.seconds + 1));
  }
}

TEST(TimePeriodCheck, AnUnknownCodeFailsBeforeAnyPageAction) {
  const std::optional<std::string> codes[] = {std::nullopt, "M15", "m1", "", " M1", "00:01:00"};
  for (const auto& code : codes) {
    SCOPED_TRACE(code.value_or("<missing>"));
    open_page("page_expiry.html", {{"shows", "00:05:00"}, {"entries", "M1,M15,m1"}});
    std::ostringstream console;
    try {
      time_period_check(browser(), code, console);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), "Invalid time period");
    }
    EXPECT_TRUE(page_log().empty());
    EXPECT_EQ(console.str(), "");
  }
}

TEST(TimePeriodCheck, ChoosesEveryMatchingEntryOnlyWhenTheControlDiffers) {
  struct Case {
    std::string name;
    std::string code;
    QueryParams page;
    std::vector<std::string> clicks;
  };
  const Case cases[] = {
      {"control already right: only the header", "M1", {{"shows", "00:01:00"}}, {"click header"}},
      {"control wrong: control, the matching entry, header",
       "M1",
       {{"shows", "00:05:00"}, {"entries", "S5,M1,M5"}},
       {"click control", "click entry 1 M1", "click header"}},
      {"two entries with the code: both, in document order",
       "M1",
       {{"shows", "00:05:00"}, {"entries", "M1,M5,M1"}},
       {"click control", "click entry 0 M1", "click entry 2 M1", "click header"}},
      {"entries match the code, not its display text",
       "M1",
       {{"shows", "00:05:00"}, {"entries", "00:01:00,m1,M1"}},
       {"click control", "click entry 2 M1", "click header"}},
      {"no entry matches: nothing chosen, header still clicked",
       "M1",
       {{"shows", "00:05:00"}, {"entries", "S5,M5"}},
       {"click control", "click header"}},
      {"no entries listed",
       "H4",
       {{"shows", "00:01:00"}, {"entries", "none"}},
       {"click control", "click header"}},
      {"control appearing within the budget is used",
       "S5",
       {{"shows", "00:00:05"}, {"control_after", "2500"}},
       {"click header"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_page("page_expiry.html", c.page);
    std::ostringstream console;
    time_period_check(browser(), c.code, console);
    EXPECT_EQ(page_log(), c.clicks);
    EXPECT_EQ(console.str(), "");
  }
}

TEST(TimePeriodCheck, AnUnreachableElementEndsThroughThePageFailureStop) {
  struct Case {
    std::string name;
    std::string code;
    QueryParams page;
    std::vector<std::string> clicks;
  };
  const Case cases[] = {
      {"header covered when clicked", "M1", {{"shows", "00:01:00"}, {"cover", "header"}}, {}},
      {"header missing, after the choice",
       "M1",
       {{"shows", "00:05:00"}, {"header", "missing"}},
       {"click control", "click entry 1 M1"}},
      {"control covered when clicked", "M1", {{"shows", "00:05:00"}, {"cover", "control"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_page("page_expiry.html", c.page);
    testing::expect_page_failure_stop(
        [&](Operator&, std::ostream& console) { time_period_check(browser(), c.code, console); },
        kUnreachable, kUnreachable);
    EXPECT_EQ(page_log(), c.clicks);
  }
}

TEST(TimePeriodCheck, AControlAbsentForTheWholeBudgetEndsThroughThePageFailureStop) {
  open_page("page_expiry.html", {{"control_after", "never"}});
  const auto start = Clock::now();
  testing::expect_page_failure_stop(
      [&](Operator&, std::ostream& console) { time_period_check(browser(), "S5", console); }, kUnreachable,
      kUnreachable);
  EXPECT_GE(Clock::now() - start, 6s);
  EXPECT_EQ(page_log(), std::vector<std::string>{});
}

TEST(TimePeriodCheck, OtherFailuresPassToTheCaller) {
  {
    SCOPED_TRACE("entries leave the page while the scan still reads them");
    open_page("page_expiry.html", {{"shows", "00:05:00"}, {"entries", "M1,M5"}, {"closes", "1"}});
    testing::expect_failure_passes<webdriver::StaleElementError>(
        [&](Operator&, std::ostream& console) { time_period_check(browser(), "M1", console); });
    EXPECT_EQ(page_log(), (std::vector<std::string>{"click control", "click entry 0 M1"}));
    // Named by its step and element, not only by the driver's words.
    open_page("page_expiry.html", {{"shows", "00:05:00"}, {"entries", "M1,M5"}, {"closes", "1"}});
    std::ostringstream console;
    try {
      time_period_check(browser(), "M1", console);
      ADD_FAILURE() << "no failure";
    } catch (const webdriver::StaleElementError& failure) {
      EXPECT_EQ(
          std::string(failure.what())
              .rfind("module_functions time_period_check(): choosing the period in the expiry selector: "
                     "stale element reference",
                     0),
          0u)
          << failure.what();
    }
  }
  {
    SCOPED_TRACE("header present but not interactable");
    open_page("page_expiry.html", {{"shows", "00:01:00"}, {"header", "hidden"}});
    testing::expect_failure_passes<webdriver::WebDriverError>(
        [&](Operator&, std::ostream& console) { time_period_check(browser(), "M1", console); });
  }
}

TEST(PageBroker, HandsTheConfiguredPeriodOperatorAndConsoleToThePageOperations) {
  testing::StatusFolder folder;
  fakes::FakeOperator op;
  std::ostringstream console;
  PageBroker broker(browser(), op, "S5", console);

  open_page("page_expiry.html", {{"shows", "00:05:00"}, {"entries", "M1,S5"}});
  broker.time_period_check();
  EXPECT_EQ(page_log(), (std::vector<std::string>{"click control", "click entry 1 S5", "click header"}));

  // The reading the order takes serves the one result reading after it, and no other; the stake it is given
  // bounds what it may be.
  open_page("page_payout.html",
            {{"noty", "+$1.92"}, {"earlier", "$0"}, {"closed", "none"}, {"noty_after", "4200"}});
  broker.enter_trade_amount(1.0);
  broker.enter_trade("call");
  EXPECT_EQ(broker.get_payout(1.0).amount, 1.92);
  EXPECT_THROW(broker.get_payout(1.0), std::runtime_error);
  EXPECT_EQ(page_log(), std::vector<std::string>{"order call"});

  open_page("page_balance.html", {{"balance", "none"}});
  EXPECT_EQ(broker.balance_start(), std::nullopt);
  EXPECT_EQ(console.str().rfind("An error occurred: ", 0), 0u);

  open_page("page_expiry.html", {{"shows", "00:01:00"}, {"header", "missing"}});
  // The stop is the session's to carry out: the page only reports it.
  EXPECT_THROW(broker.time_period_check(), PageFailure);
  EXPECT_TRUE(op.calls.empty());
  EXPECT_EQ(folder.trade_status(), "active");
}

}  // namespace
}  // namespace velmora::page
