// The WebDriver client against real headless Chromium through real chromedriver: every command, checked
// by what the fixture page recorded, and every error kind as the real driver reports it.
#include <gtest/gtest.h>

#include "support/one_browser_suite.h"
#include "webdriver/errors.h"
#include "webdriver/keys.h"
#include "webdriver/transport.h"

namespace velmora::webdriver {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

class SessionTest : public testing::OneBrowserSuite<SessionTest> {
 public:
  static constexpr const char* kPage = "webdriver_commands.html";

 protected:
  json seen() { return session().execute_script("return window.seen;", json::array()); }
};

TEST_F(SessionTest, FindsByEveryStrategyInDocumentOrder) {
  struct Case {
    Locator locator;
    std::size_t matches;
    std::string first_text;
  };
  const Case cases[] = {
      {{Strategy::class_name, "centered.price-up"}, 1, "+$18.40"},  // compound: both classes
      {{Strategy::class_name, "centered"}, 2, "+$18.40"},
      {{Strategy::class_name, "value__val"}, 2, "00:05:00"},
      {{Strategy::css_selector, "ul.entries li"}, 3, "S5"},
      {{Strategy::tag_name, "li"}, 3, "S5"},
      {{Strategy::class_name, "absent-class"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locator.value);
    const std::vector<Element> all = session().find_all(c.locator);
    ASSERT_EQ(all.size(), c.matches);
    if (c.matches == 0) {
      EXPECT_THROW(session().find(c.locator), NoSuchElementError);
      continue;
    }
    EXPECT_EQ(session().text(session().find(c.locator)), c.first_text);
    EXPECT_EQ(session().text(all.front()), c.first_text);
  }
}

TEST_F(SessionTest, ClassNameWithBlankIsADescendantSelector) {
  const Element amount = session().find({Strategy::class_name, "value__val input"});
  EXPECT_EQ(session().property(amount, "id"), "amount");
  EXPECT_EQ(session().property(amount, "value"), "10");
}

TEST_F(SessionTest, FindsInsideAnElement) {
  const Element block = session().find({Strategy::class_name, "block"});
  const Element first = session().find_in(block, {Strategy::css_selector, "span"});
  EXPECT_EQ(session().text(first), "inner one");
  const std::vector<Element> all = session().find_all_in(block, {Strategy::class_name, "inner"});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(session().text(all[1]), "inner two");
  // Only descendants count: the list items lie outside the block.
  EXPECT_THROW(session().find_in(block, {Strategy::tag_name, "li"}), NoSuchElementError);
  EXPECT_TRUE(session().find_all_in(block, {Strategy::tag_name, "li"}).empty());
}

TEST_F(SessionTest, EveryKindOfClickReachesThePage) {
  struct Case {
    std::string name;
    void (*act)(Session&, const Element&);
    json expected;
  };
  const Case cases[] = {
      {"element click",
       [](Session& s, const Element& e) { s.click(e); },
       {"mousedown:plain", "click:plain:1"}},
      {"pointer click",
       [](Session& s, const Element& e) { s.pointer_click(e); },
       {"mousedown:plain", "click:plain:1"}},
      {"pointer double-click",
       [](Session& s, const Element& e) { s.pointer_double_click(e); },
       {"mousedown:plain", "click:plain:1", "mousedown:plain", "click:plain:2", "dblclick:plain"}},
      // The element's own click method: no pointer, so no mousedown and a click detail of 0.
      {"script click", [](Session& s, const Element& e) { s.script_click(e); }, {"click:plain:0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session().execute_script("window.seen = [];", json::array());
    c.act(session(), session().find({Strategy::class_name, "plain"}));
    EXPECT_EQ(seen(), c.expected);
  }
}

TEST_F(SessionTest, TypingAndKeyPresses) {
  const Element amount = session().find({Strategy::class_name, "value__val input"});
  std::string text;
  text.append(keys::backspace).append(keys::backspace).append("25");
  session().send_keys(amount, text);
  EXPECT_EQ(session().property(amount, "value"), "25");
  session().press_key(keys::escape);  // goes to the focused field
  EXPECT_EQ(seen(), json({"keydown:amount:Backspace", "keydown:amount:Backspace", "keydown:amount:2",
                          "keydown:amount:5", "keydown:amount:Escape"}));
}

TEST_F(SessionTest, PropertiesAndAttributesAsText) {
  const Element tab = session().find({Strategy::css_selector, "#readonly"});
  EXPECT_EQ(session().property(tab, "class"), "tab-active tab");  // an attribute, no such property
  EXPECT_EQ(session().property(tab, "className"), "tab-active tab");
  EXPECT_EQ(session().property(tab, "no-such-name"), "");
  EXPECT_EQ(session().property(tab, "hidden"), "false");
  EXPECT_EQ(session().property(tab, "childElementCount"), "0");
}

TEST_F(SessionTest, ScriptsTakeElementArgumentsAndReturnValues) {
  const Element plain = session().find({Strategy::class_name, "plain"});
  const json result = session().execute_script("return [arguments[0].id, arguments[1] * 2, {error: 'kept'}];",
                                               json::array({Session::element_json(plain), 21}));
  EXPECT_EQ(result, json::parse(R"(["plain", 42, {"error": "kept"}])"));
  const json element = session().execute_script("return document.querySelector('.plain');", json::array());
  EXPECT_EQ(element, Session::element_json(plain));
}

TEST_F(SessionTest, RefreshNavigateSourceAndScreenshot) {
  session().execute_script("window.marker = 'before';", json::array());
  session().refresh();
  EXPECT_TRUE(session().execute_script("return window.marker === undefined;", json::array()).get<bool>());

  harness_->open("webdriver_other.html");
  EXPECT_EQ(session().text(session().find({Strategy::class_name, "other-page"})), "the other page");
  EXPECT_NE(session().page_source().find("the other page"), std::string::npos);

  const std::string png = session().screenshot_png();
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(SessionTest, ASecondConnectionReachesTheSamePageWithoutUsingTheFirst) {
  harness_->open("webdriver_other.html");
  Session second = session().second_connection();
  const std::uint64_t sent_before = session().requests_sent();
  EXPECT_EQ(second.id(), session().id());
  EXPECT_NE(second.page_source().find("the other page"), std::string::npos);
  EXPECT_EQ(session().requests_sent(), sent_before);
  EXPECT_EQ(second.requests_sent(), 1u);
}

TEST_F(SessionTest, PageLoadTimeoutReachesTheDriver) {
  session().set_page_load_timeout(60s);
  Transport raw(harness_->driver_url());
  const json timeouts = raw.execute(command::kGetTimeouts, {session().id()}, 10s);
  EXPECT_EQ(timeouts.at("pageLoad"), 60000);
}

TEST_F(SessionTest, RealDriverErrorsMapToTheirKinds) {
  // Missing element.
  EXPECT_THROW(session().find({Strategy::class_name, "missing"}), NoSuchElementError);

  // Stale after a DOM change.
  const Element plain = session().find({Strategy::class_name, "plain"});
  session().execute_script("document.querySelector('.plain').remove();", json::array());
  EXPECT_THROW(session().click(plain), StaleElementError);
  EXPECT_THROW(session().text(plain), StaleElementError);
  EXPECT_THROW(session().property(plain, "value"), StaleElementError);

  // Covered by another element.
  EXPECT_THROW(session().click(session().find({Strategy::class_name, "covered"})), ClickInterceptedError);

  // Present but not interactable: a general error that keeps the driver's code.
  const Element hidden = session().find({Strategy::css_selector, "#hidden-button"});
  for (auto act : {+[](Session&s, const Element&e) { s.click(e); },
                   +[](Session&s, const Element&e) { s.send_keys(e, "x"); }}) {
    try {
      act(session(), hidden);
      ADD_FAILURE() << "no error for a hidden element";
    } catch (const ClickInterceptedError&) {
      ADD_FAILURE() << "not interactable taken for click intercepted";
    } catch (const WebDriverError& error) {
      EXPECT_EQ(error.code(), "element not interactable");
      EXPECT_EQ(typeid(error), typeid(WebDriverError));
    }
  }

  // A script that throws.
  try {
    session().execute_script("throw new Error('from the page');", json::array());
    ADD_FAILURE() << "no error from a throwing script";
  } catch (const WebDriverError& error) {
    EXPECT_EQ(error.code(), "javascript error");
    EXPECT_NE(std::string(error.what()).find("from the page"), std::string::npos);
  }
}

}  // namespace
}  // namespace velmora::webdriver
