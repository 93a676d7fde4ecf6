// The presence wait against a real page: elements already there, inserted later, inserted after a reload
// or a navigation, never inserted; and how few requests a long wait sends.
#include <gtest/gtest.h>

#include "support/one_browser_suite.h"
#include "webdriver/errors.h"

namespace velmora::webdriver {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

class PresenceWaitTest : public testing::OneBrowserSuite<PresenceWaitTest> {
 public:
  static constexpr const char* kPage = "webdriver_wait.html";

 protected:
  void run(const std::string& script) { session().execute_script(script, json::array()); }
};

TEST_F(PresenceWaitTest, ReturnsTheFirstMatchWhenItAppears) {
  struct Case {
    std::string name;
    std::string setup;  // page script that makes "later" appear (or not yet)
    Locator locator;
  };
  const Case cases[] = {
      {"already present",
       "insert_later('later', 0); insert_later('later', 0);",
       {Strategy::class_name, "later"}},
      {"inserted later",
       "insert_later('later', 400); insert_later('later', 600);",
       {Strategy::class_name, "later"}},
      {"class added to an element",
       "setTimeout(() => { const b = document.getElementById('box'); b.className = 'later';"
       " b.textContent = 'inserted later'; }, 300);",
       {Strategy::css_selector, "#box.later"}},
      {"after a reload",
       "history.replaceState(null, '', '?insert=later'); setTimeout(() => location.reload(), 300);",
       {Strategy::class_name, "later"}},
      // The observer script fails on this page; plain searches take over.
      {"script error",
       "window.MutationObserver = undefined; insert_later('later', 400);",
       {Strategy::class_name, "later"}},
      {"after a navigation",
       "setTimeout(() => { location.href = '?insert=later'; }, 300);",
       {Strategy::class_name, "later"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness_->open("webdriver_wait.html");
    run(c.setup);
    if (c.name == "already present") std::this_thread::sleep_for(100ms);
    Element found;
    try {
      found = session().wait_for_presence(c.locator, Deadline::after(20s));
    } catch (const TimeoutError& error) {
      ADD_FAILURE() << error.what() << " on "
                    << session().execute_script("return location.href;", json::array()).dump();
      continue;
    }
    EXPECT_EQ(session().text(found), "inserted later");
    // The first match in document order, even when more arrive.
    EXPECT_EQ(session()
                  .execute_script("return arguments[0] === document.querySelector(arguments[1]);",
                                  json::array({Session::element_json(found), to_wire(c.locator).value}))
                  .get<bool>(),
              true);
  }
}

TEST_F(PresenceWaitTest, TimesOutAtItsDeadlineAndNotBefore) {
  for (const auto budget : {0ms, 300ms, 1500ms}) {
    SCOPED_TRACE(budget.count());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(session().wait_for_presence({Strategy::class_name, "never"}, Deadline::after(budget)),
                 TimeoutError);
    EXPECT_GE(std::chrono::steady_clock::now() - start, budget);
  }
}

TEST_F(PresenceWaitTest, ALongWaitSendsNextToNoRequests) {
  session().wait_for_presence({Strategy::css_selector, "body"},
                              Deadline::after(1s));  // settles the script timeout
  run("insert_later('later', 3000);");
  const std::uint64_t before = session().requests_sent();
  session().wait_for_presence({Strategy::class_name, "later"}, Deadline::after(20s));
  EXPECT_LE(session().requests_sent() - before, 2u);
}

// Answers the text of the first .later element, polling, or null at the end of its slice.
constexpr std::string_view kLaterText = R"JS(
const sliceMs = arguments[arguments.length - 2], done = arguments[arguments.length - 1];
const answer = () => { const found = document.querySelector('.later'); if (found) done(found.textContent); return found; };
if (answer()) return;
const poll = setInterval(() => { if (answer()) clearInterval(poll); }, 20);
setTimeout(() => { clearInterval(poll); done(null); }, sliceMs);
)JS";

TEST_F(PresenceWaitTest, AScriptWaitReturnsTheFirstAnswerAcrossReloadsAndEndsAtItsDeadline) {
  const std::pair<std::string, std::string> cases[] = {
      {"answered later", "insert_later('later', 400);"},
      {"answered after a reload",
       "history.replaceState(null, '', '?insert=later'); setTimeout(() => location.reload(), 300);"},
  };
  for (const auto& [name, setup] : cases) {
    SCOPED_TRACE(name);
    harness_->open("webdriver_wait.html");
    run(setup);
    EXPECT_EQ(session().wait_for_script(kLaterText, json::array(), Deadline::after(20s)), "inserted later");
  }

  harness_->open("webdriver_wait.html");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(session().wait_for_script(kLaterText, json::array(), Deadline::after(1500ms)), TimeoutError);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1500ms);
}

TEST_F(PresenceWaitTest, AScriptWaitPassesAStaleElementAmongItsArgumentsToTheCaller) {
  harness_->open("webdriver_wait.html");
  const Element box = session().find({Strategy::css_selector, "#box"});
  run("document.getElementById('box').remove();");
  EXPECT_THROW(
      session().wait_for_script(kLaterText, json::array({Session::element_json(box)}), Deadline::after(5s)),
      StaleElementError);
}

TEST_F(PresenceWaitTest, BadSelectorIsReportedNotWaitedOut) {
  try {
    session().wait_for_presence({Strategy::css_selector, "[[broken"}, Deadline::after(10s));
    ADD_FAILURE() << "no error for a broken selector";
  } catch (const TimeoutError&) {
    ADD_FAILURE() << "a broken selector waited out as a timeout";
  } catch (const WebDriverError& error) {
    EXPECT_EQ(error.code(), "invalid selector");
  }
}

}  // namespace
}  // namespace velmora::webdriver
