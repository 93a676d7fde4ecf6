// The balance and payout-rate readings and the switch to the top pair on real Chromium, with the
// page-failure stops of the rate check and the pair switch.
#include "page/readings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <stdexcept>

#include "browser/page/page_browser.h"
#include "webdriver/errors.h"

namespace velmora::page {
namespace {

using namespace std::chrono_literals;
using namespace testing;  // the shared page-test helpers: browser(), open_page(), page_log()
using session::Operator;

TEST(BalanceStart, GivesTheBalanceTextAsShown) {
  open_page("page_balance.html", {{"balance", "1,234.56"}});
  std::ostringstream console;
  EXPECT_EQ(balance_start(browser(), console), "1,234.56");
  EXPECT_EQ(console.str(), "");
}

TEST(BalanceStart, PrintsTheFailureAndGivesNothingWithoutABalanceBlock) {
  open_page("page_balance.html", {{"balance", "none"}});
  std::ostringstream console;
  EXPECT_EQ(balance_start(browser(), console), std::nullopt);
  const std::string line = console.str();
  EXPECT_EQ(line.rfind("An error occurred: no such element", 0), 0u) << line;
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
}

TEST(RateNumberText, TrimsWhiteSpaceThenPlusSignsThenPercentSigns) {
  const std::pair<std::string, std::string> cases[] = {
      {"+92%", "92"},   {" +92% ", "92"},     {"92%", "92"},
      {"++85%%", "85"}, {"\t+7.5%\n", "7.5"}, {"% +92", " +92"},  // each trim runs once, in its order
      {"+", ""}};
  for (const auto& [rate, number] : cases) {
    EXPECT_EQ(rate_number_text(rate), number) << rate;
  }
}

TEST(PayoutRate, ReadsTheDisplayThreeWays) {
  struct Case {
    QueryParams page;
    std::string number_text;
    double rate;
    bool differs_from_usual;
  };
  const Case cases[] = {
      {{{"rate", "+92%"}}, "92", 0.92, false},
      {{{"rate", "+85%"}}, "85", 0.85, true},
      {{{"rate", "92%"}}, "92", 0.92, true},  // the plus sign belongs to the comparison
      {{{"rate", "+92%"}, {"pad", "1"}}, "92", 0.92, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page.front().second + (c.page.size() > 1 ? " padded" : ""));
    open_page("page_rate.html", c.page);
    EXPECT_EQ(profit_percent_str(browser()), c.number_text);
    EXPECT_EQ(percent_decimal(browser()), c.rate);
    std::ostringstream console;
    EXPECT_EQ(rate_differs_from_usual(browser(), console), c.differs_from_usual);
  }
}

TEST(PayoutRate, ARateThatIsNoNumberFailsQuotingIt) {
  open_page("page_rate.html", {{"rate", "N/A"}});
  try {
    percent_decimal(browser());
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& failure) {
    EXPECT_NE(std::string(failure.what()).find("\"N/A\""), std::string::npos) << failure.what();
  }
}

TEST(PercentageCheck, ADisplayAbsentFor20SecondsEndsThroughThePageFailureStop) {
  open_page("page_rate.html", {{"rate", "none"}});
  const auto start = Clock::now();
  testing::expect_page_failure_stop(
      [](Operator&, std::ostream& console) { rate_differs_from_usual(browser(), console); },
      "module_functions percentage_check(): element not reachable!",
      "module_functions percentage_check(): percentage element not reachable!");
  EXPECT_GE(Clock::now() - start, 20s);
}

TEST(PairTop, OpensTheChooserClicksTheTopEntryAndPressesEscape) {
  open_page("page_pair.html");
  std::ostringstream console;
  pair_top(browser(), console);
  EXPECT_EQ(page_log(), (Log{"click pair", "click label AUD/CAD OTC", "key Escape"}));
}

TEST(PairTop, ACoveredChooserOrEntryEndsThroughThePageFailureStop) {
  struct Case {
    std::string covered;
    Log received;
  };
  const Case cases[] = {{"pair", {}}, {"label", {"click pair"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.covered);
    open_page("page_pair.html", {{"cover", c.covered}});
    const std::string text = "module_functions pair_top(): element not reachable!";
    testing::expect_page_failure_stop([](Operator&, std::ostream& console) { pair_top(browser(), console); },
                                      text, text);
    EXPECT_EQ(page_log(), c.received);
  }
}

TEST(PairTop, AnEmptyPairListPassesToTheCaller) {
  open_page("page_pair.html", {{"labels", "none"}});
  testing::expect_failure_passes<webdriver::NoSuchElementError>(
      [](Operator&, std::ostream& console) { pair_top(browser(), console); });
  EXPECT_EQ(page_log(), Log{"click pair"});
}

}  // namespace
}  // namespace velmora::page
