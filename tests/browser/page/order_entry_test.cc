// Order entry on real Chromium: what the amount field and the direction buttons received, as the page
// recorded it, and the pause after an order.
#include "page/order_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "browser/page/page_browser.h"
#include "page/locators.h"
#include "webdriver/errors.h"

namespace velmora::page {
namespace {

using namespace std::chrono_literals;
using namespace testing;  // the shared page-test helpers: browser(), open_page(), page_log()

std::string field_value() {
  return browser().execute_script("return document.getElementById('field').value;", nlohmann::json::array());
}

TEST(StakeText, IsTheShortestRoundTripTextWithAPoint) {
  const std::pair<double, std::string> cases[] = {{1.0, "1.0"},   {2.5, "2.5"},
                                                  {1.92, "1.92"}, {10.0, "10.0"},
                                                  {3.0, "3.0"},   {0.1 + 0.2, "0.30000000000000004"}};
  for (const auto& [stake, text] : cases) {
    EXPECT_EQ(stake_text(stake), text);
  }
}

TEST(EnterTradeAmount, ClearsTheFieldKeyByKeyThenTypesTheStakeAndLeavesTheField) {
  struct Case {
    std::string name;
    double stake;
    QueryParams page;
    Log received;
  };
  const std::string kLeft = "click block, focus on BODY";
  const Case cases[] = {
      {"one character held",
       1.0,
       {{"amount", "1"}},
       {"dblclick field", "key Backspace", "key 1", "key .", "key 0", kLeft}},
      {"five characters held",
       2.5,
       {{"amount", "12.34"}},
       {"dblclick field", "key Backspace", "key Backspace", "key Backspace", "key Backspace", "key Backspace",
        "key 2", "key .", "key 5", kLeft}},
      {"empty field: no Backspace", 1.92, {}, {"dblclick field", "key 1", "key .", "key 9", "key 2", kLeft}},
      {"whole stake keeps its point",
       10.0,
       {{"amount", ""}},
       {"dblclick field", "key 1", "key 0", "key .", "key 0", kLeft}},
      {"characters, not bytes, are counted",
       3.0,
       {{"amount", "€5"}},
       {"dblclick field", "key Backspace", "key Backspace", "key 3", "key .", "key 0", kLeft}},
      {"field appearing late is still used",
       2.5,
       {{"field_after", "1500"}, {"amount", "7"}},
       {"dblclick field", "key Backspace", "key 2", "key .", "key 5", kLeft}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_page("page_amount.html", c.page);
    enter_trade_amount(browser(), c.stake);
    EXPECT_EQ(page_log(), c.received);
    EXPECT_EQ(field_value(), stake_text(c.stake));
  }
}

TEST(EnterTradeAmount, AFieldReplacedUnderItIsFoundAgainAFewTimesThenNamed) {
  {
    SCOPED_TRACE("replaced once");
    open_page("page_amount.html", {{"replaced", "1"}, {"amount", "7"}});
    enter_trade_amount(browser(), 2.5);
    EXPECT_EQ(field_value(), "2.5");
    const Log received = page_log();
    EXPECT_EQ(std::count(received.begin(), received.end(), "dblclick field"), 2) << received.size();
  }
  {
    SCOPED_TRACE("replaced at every try");
    open_page("page_amount.html", {{"replaced", "99"}});
    try {
      enter_trade_amount(browser(), 2.5);
      ADD_FAILURE() << "no failure";
    } catch (const webdriver::StaleElementError& failure) {
      EXPECT_EQ(std::string(failure.what())
                    .rfind("module_functions enter_trade_amount(): typing the stake into the amount field: "
                           "stale element reference",
                           0),
                0u)
          << failure.what();
    }
    const Log received = page_log();
    EXPECT_EQ(std::count(received.begin(), received.end(), "dblclick field"), 4);  // the try and 3 more
  }
}

TEST(EnterTradeAmount, AFieldOutOfReachForAMomentIsTypedIntoOnceItCanTakeKeys) {
  open_page("page_amount.html", {{"hidden_for", "1500"}, {"amount", "7"}});
  // The field is in the page all along, so no wait of the driver's ends a slice: the heartbeat is kept
  // alive only by the looking again itself.
  int ticks = 0;
  browser().set_wait_tick([&ticks] { ++ticks; }, 400ms);
  enter_trade_amount(browser(), 2.5);
  browser().set_wait_tick({}, 0ms);
  EXPECT_EQ(field_value(), "2.5");
  EXPECT_GE(ticks, 1) << "the 1.5 s of looking again at the field went by without a wait tick";
}

TEST(EnterTrade, PressesCallOnlyForExactlyCallAndPausesAfterTheClick) {
  struct Case {
    std::string direction;
    QueryParams page;
    Log received;
  };
  const Case cases[] = {
      {"call", {}, {"click call at 1.0"}},
      {"put", {}, {"click put at 1.0"}},
      {"Call", {}, {"click put at 1.0"}},
      {"call", {{"cover", "1"}}, {"click call at 1.0"}},  // the script click reaches a covered button
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direction);
    open_page("page_buttons.html", c.page);
    fakes::FakeOperator op;
    const OrderReading before = enter_trade(browser(), c.direction, 1.0, op);
    const auto returned = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    EXPECT_EQ(page_log(), c.received);
    const std::int64_t clicked_at =
        browser().execute_script("return window.__clicked_at;", nlohmann::json::array());
    EXPECT_GE(returned.count() - clicked_at, 3000);
    // The click's time that the order hands on is the page's own.
    EXPECT_NEAR(before.clicked_at_ms, static_cast<double>(clicked_at), 50.0);
  }
}

// A reload between the typing and the click puts the page's own amount back; the order must not go out at
// it while the agent books the stake it typed.
TEST(EnterTrade, ClicksOnlyWhileTheFieldHoldsTheTypedStakeAndTypesItAgainWhenItWasLost) {
  const std::pair<std::string, Log> cases[] = {
      {"0", {"click call at 2.5"}},
      {"1", {"click call at 2.5"}},
      {"3", {"click call at 2.5"}},  // the last of the tries
      {"4", {}},
  };
  for (const auto& [resets, received] : cases) {
    SCOPED_TRACE("resets " + resets);
    open_page("page_buttons.html", {{"amount", "7"}, {"resets", resets}});
    fakes::FakeOperator op;
    enter_trade_amount(browser(), 2.5);
    try {
      enter_trade(browser(), "call", 2.5, op);
      EXPECT_FALSE(received.empty()) << "an order went out";
    } catch (const std::runtime_error& failure) {
      EXPECT_TRUE(received.empty()) << failure.what();
      EXPECT_STREQ(
          failure.what(),
          "module_functions enter_trade(): pressing the call button: the amount field holds \"1\", not "
          "the stake 2.5 typed at each of 4 tries; no order was placed");
    }
    EXPECT_EQ(page_log(), received);
  }
}

TEST(EnterTrade, NoClickOnAPageReloadedAfterItWasRead) {
  // The stake is the page's own amount, so only the reading tells the reloaded page from the one read.
  open_page("page_buttons.html", {});
  const OrderReading before = read_before_order(browser());
  browser().refresh();
  const OrderClick click =
      click_as_read(browser(), browser().find(locator(PageElement::call_button)), stake_text(1.0), before);
  EXPECT_FALSE(click.clicked_at_ms.has_value());
  EXPECT_EQ(click.refused, "the page reloaded after it was read");
  EXPECT_EQ(page_log(), Log{});

  const OrderClick again = click_as_read(browser(), browser().find(locator(PageElement::call_button)),
                                         stake_text(1.0), read_before_order(browser()));
  EXPECT_TRUE(again.clicked_at_ms.has_value()) << again.refused;
  EXPECT_EQ(page_log(), Log{"click call at 1.0"});
}

// A page that reloads itself between the stake and the order renders its order panel again: the button is
// waited for as the amount field is, and the stake the reload took away is typed again before the click.
TEST(EnterTrade, AButtonThatComesLateAfterAReloadIsWaitedForAndClickedAtTheStakeTyped) {
  for (const std::string direction : {"call", "put"}) {
    SCOPED_TRACE(direction);
    open_page("page_buttons.html", {{"amount", "7"}, {"reload_buttons_after", "1500"}});
    fakes::FakeOperator op;
    enter_trade_amount(browser(), 2.5);
    browser().refresh();
    const auto reloaded = Clock::now();
    enter_trade(browser(), direction, 2.5, op);
    EXPECT_GE(Clock::now() - reloaded, 1500ms) << "clicked before the button was there";
    EXPECT_EQ(page_log(), Log{"click " + direction + " at 2.5"});
  }
}

// A button that never comes is awaited as long as the amount field would be, then the timeout passes to
// the caller naming the step and the button; nothing is clicked.
TEST(EnterTrade, AMissingButtonPassesToTheCallerAfterItsWait) {
  for (const std::string direction : {"call", "put"}) {
    SCOPED_TRACE(direction);
    open_page("page_buttons.html", {{"buttons", "none"}});
    fakes::FakeOperator op;
    const auto started = Clock::now();
    try {
      enter_trade(browser(), direction, 1.0, op);
      ADD_FAILURE() << "no failure";
    } catch (const webdriver::TimeoutError& failure) {
      // The step and the element come first, then what the driver said.
      EXPECT_EQ(std::string(failure.what())
                    .rfind("module_functions enter_trade(): pressing the " + direction +
                               " button: timeout: no element matches \".btn-" + direction + "\"",
                           0),
                0u)
          << failure.what();
    }
    EXPECT_GE(Clock::now() - started, 60s);
    EXPECT_EQ(page_log(), Log{});
  }
}

}  // namespace
}  // namespace velmora::page
