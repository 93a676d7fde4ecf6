// The page's balance read at any time, and the trade an earlier agent process's order opened, settled
// by a later start from the watch that process left in the page, on real Chromium.
#include "page/balance_reading.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <thread>

#include "browser/page/page_browser.h"
#include "page/page_broker.h"

namespace velmora::page {
namespace {

using namespace std::chrono_literals;
using namespace testing;  // the shared page-test helpers: browser(), open_page(), page_log()
using session::PayoutReading;
using session::PayoutSource;
using std::chrono::system_clock;

TEST(PageBalance, ReadsTheBalanceAsTheStartingBalanceIsRead) {
  const std::pair<std::string, std::optional<double>> cases[] = {
      {"1,234.56", 1234.56},  {"0.00", 0.0},      {"12,345,678.9", 12345678.9},
      {"none", std::nullopt}, {"", std::nullopt}, {"$1,000.00", std::nullopt},
      {"…", std::nullopt}};
  for (const auto& [shown, balance] : cases) {
    open_page("page_balance.html", {{"balance", shown}});
    EXPECT_EQ(page_balance(browser()), balance) << shown;
  }
}

TEST(PageBroker, ASecondStartSettlesTheOrderOfTheFirstFromThePagesWatch) {
  constexpr double kStake = 2.0;
  struct Case {
    std::string name;
    QueryParams page;
    std::optional<double> payout;
    system_clock::duration order_time_shift{};  // what the journal says, against the real order time
  };
  const Case cases[] = {
      {"its one row, on time", {{"noty_after", "4200"}}, 2.5},
      {"a loss", {{"noty_after", "4200"}, {"closed", "$0"}, {"noty", "$0"}}, 0.0},
      {"its notification alone: no row", {{"noty_after", "4200"}, {"closed", "none"}}, std::nullopt},
      {"a row sooner than the period allows is an earlier trade's", {{"noty_after", "1000"}}, std::nullopt},
      {"a row no trade of the stake pays", {{"noty_after", "4200"}, {"closed", "$50"}}, std::nullopt},
      {"a list rebuilt whole: two rows new, neither told from the other",
       {{"noty_after", "4200"}, {"rerender", "1"}},
       std::nullopt},
      {"the page reloaded since the order: no row has a time",
       {{"noty_after", "4200"}, {"reload_after", "1000"}},
       std::nullopt},
      {"the watch began after the order the journal names",
       {{"noty_after", "4200"}},
       std::nullopt,
       -std::chrono::duration_cast<system_clock::duration>(60s)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_page("page_payout.html", c.page);
    fakes::FakeOperator op;
    std::ostringstream console;
    system_clock::time_point order_time;
    {
      // The earlier process: places the order and is gone before its result.
      PageBroker first(browser(), op, "S5", console);
      first.enter_trade_amount(kStake);
      order_time = system_clock::now();
      first.enter_trade("call");
    }
    std::this_thread::sleep_for(2500ms);  // the trade has closed 4.2 s after the click
    PageBroker second(browser(), op, "S5", console);
    const std::optional<PayoutReading> settled =
        second.closed_trade_since(order_time + c.order_time_shift, kStake);
    ASSERT_EQ(settled.has_value(), c.payout.has_value());
    if (settled) {
      EXPECT_EQ(settled->amount, *c.payout);
      EXPECT_EQ(settled->source, PayoutSource::closed_trade_row);
      EXPECT_GE(settled->after_click, 4000ms);
      EXPECT_LT(settled->after_click, 6000ms);
    }
    EXPECT_TRUE(op.calls.empty());
    EXPECT_EQ(console.str(), "");
  }
}

}  // namespace
}  // namespace velmora::page
