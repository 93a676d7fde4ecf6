// The client against a driver stand-in that misbehaves: W3C error bodies, replies that are not JSON or
// lack "value", a dropped connection, a reply slower than the limit; and what the client sends.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "fakes/fake_driver.h"
#include "webdriver/errors.h"
#include "webdriver/keys.h"
#include "webdriver/session.h"
#include "webdriver/transport.h"

namespace velmora::webdriver {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using fakes::FakeDriver;

const Locator kAnything{Strategy::class_name, "anything"};

enum class Kind { timeout, no_such_element, stale, intercepted, general, transport };

Kind kind_of(const WebDriverError& error) {
  if (dynamic_cast<const TransportError*>(&error)) return Kind::transport;
  if (dynamic_cast<const TimeoutError*>(&error)) return Kind::timeout;
  if (dynamic_cast<const NoSuchElementError*>(&error)) return Kind::no_such_element;
  if (dynamic_cast<const StaleElementError*>(&error)) return Kind::stale;
  if (dynamic_cast<const ClickInterceptedError*>(&error)) return Kind::intercepted;
  return Kind::general;
}

// What a find throws when the driver answers it with this error body.
struct Thrown {
  Kind kind = Kind::general;
  std::string code;
  std::string text;
};

Thrown thrown_by_find(int status, const std::string& code, const std::string& message) {
  FakeDriver driver;
  driver.on("POST", "/session/fake-session/element",
            [&](const httplib::Request&, httplib::Response& response) {
              fakes::reply_error(response, status, code, message);
            });
  Session session = Session::create(driver.url(), json::object());
  try {
    session.find(kAnything);
  } catch (const WebDriverError& error) {
    return {kind_of(error), error.code(), error.what()};
  }
  ADD_FAILURE() << "no error";
  return {};
}

TEST(MisbehavingDriverTest, W3CErrorBodiesMapToTheirTypes) {
  struct Case {
    std::string code;
    int status;
    Kind kind;
  };
  const Case cases[] = {
      {"timeout", 500, Kind::timeout},
      {"no such element", 404, Kind::no_such_element},
      {"stale element reference", 404, Kind::stale},
      {"element click intercepted", 400, Kind::intercepted},
      {"element not interactable", 400, Kind::general},
      {"script timeout", 500, Kind::general},
      {"chrome not reachable", 500, Kind::general},
      {"disconnected", 500, Kind::general},
      {"tab crashed", 500, Kind::general},
      {"something new", 500, Kind::general},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const Thrown thrown = thrown_by_find(c.status, c.code, "raw message of " + c.code);
    EXPECT_EQ(thrown.kind, c.kind);
    EXPECT_EQ(thrown.code, c.code);
    EXPECT_EQ(thrown.text, c.code + ": raw message of " + c.code);
  }
}

// After a reload chromedriver may report an element of the replaced document as an inspector error of its
// own; that wording is a stale element, and nothing else under "unknown error" is.
TEST(MisbehavingDriverTest, AnInspectorErrorForANodeOfAReplacedDocumentIsAStaleElement) {
  struct Case {
    std::string code;
    std::string message;
    Kind kind;
  };
  const std::string node_gone =
      R"(unhandled inspector error: {"code":-32000,"message":"Node with given id does not belong to the document"})";
  const Case cases[] = {
      {"unknown error", "unknown error: " + node_gone, Kind::stale},
      {"unknown error", node_gone + "\n  (Session info: chrome=131.0.6778.85)", Kind::stale},
      {"unknown error",
       R"(unhandled inspector error: {"code":-32000,"message":"Cannot find context with specified id"})",
       Kind::general},
      {"unknown error", "Node with given id does not belong to the document", Kind::general},
      {"javascript error", "unknown error: " + node_gone, Kind::general},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code + " / " + c.message);
    const Thrown thrown = thrown_by_find(500, c.code, c.message);
    EXPECT_EQ(thrown.kind, c.kind);
    // The driver's own words stay in the text the operator sees.
    EXPECT_NE(thrown.text.find(c.message), std::string::npos) << thrown.text;
  }
}

TEST(MisbehavingDriverTest, AnErrorStringAlreadyInTheMessageIsSaidOnce) {
  EXPECT_STREQ(WebDriverError("no such window", "no such window: target window already closed").what(),
               "no such window: target window already closed");
  EXPECT_STREQ(WebDriverError("no such window", "target window already closed").what(),
               "no such window: target window already closed");
  EXPECT_STREQ(WebDriverError("", "Find Element: no reply").what(), "Find Element: no reply");
}

TEST(MisbehavingDriverTest, ABrokenReplyIsShownQuotedOnOneLineAndCutShort) {
  struct Case {
    std::string name;
    long http_status;
    std::string body;
    std::string shown;
  };
  const Case cases[] = {
      {"empty", 200, "", "Find Element: the driver's reply (HTTP 200) is not JSON: \"\""},
      {"line breaks", 200, "<html>\r\noops", "is not JSON: \"<html>\\x0d\\x0aoops\""},
      {"no value, quotes in it", 200, R"({"status":0})", R"(has no "value": "{\"status\":0}")"},
      {"a megabyte of page", 502, std::string(1 << 20, 'x'),
       "(HTTP 502) is not JSON: \"" + std::string(200, 'x') + "\"... (1048576 bytes)"},
  };
  for (const Case& c : cases) {
    try {
      read_reply("Find Element", c.http_status, c.body);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const TransportError& error) {
      const std::string what = error.what();
      EXPECT_NE(what.find(c.shown), std::string::npos) << c.name << ": " << what;
      EXPECT_EQ(what.find_first_of("\r\n"), std::string::npos) << c.name;
      EXPECT_LT(what.size(), 400u) << c.name;
    }
  }
}

TEST(MisbehavingDriverTest, BrokenRepliesAreTransportErrorsNamingTheCommand) {
  struct Case {
    std::string name;
    FakeDriver::Handler reply;
    std::string expected_text;
  };
  const Case cases[] = {
      {"not JSON",
       [](const httplib::Request&, httplib::Response& r) { r.set_content("<html>oops", "text/html"); },
       "is not JSON"},
      {"empty body", [](const httplib::Request&, httplib::Response& r) { r.status = 200; }, "is not JSON"},
      {"no value",
       [](const httplib::Request&, httplib::Response& r) {
         r.set_content(R"({"status":0})", "application/json");
       },
       "has no \"value\""},
      {"error status without W3C error",
       [](const httplib::Request&, httplib::Response& r) {
         r.status = 500;
         r.set_content(R"({"value":{}})", "application/json");
       },
       "no W3C error"},
      {"no element reference",
       [](const httplib::Request&, httplib::Response& r) { fakes::reply_value(r, 42); },
       "no element reference"},
      {"connection dropped mid-reply",
       [](const httplib::Request&, httplib::Response& r) {
         r.set_content_provider(100, "application/json",
                                [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
       },
       "connection to the driver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDriver driver;
    driver.on("POST", "/session/fake-session/element", c.reply);
    driver.on("POST", "/session/fake-session/elements",
              [](const httplib::Request&, httplib::Response& r) { fakes::reply_value(r, json::array()); });
    Session session = Session::create(driver.url(), json::object());
    try {
      session.find(kAnything);
      ADD_FAILURE() << "no error";
    } catch (const WebDriverError& error) {
      EXPECT_EQ(kind_of(error), Kind::transport);
      EXPECT_EQ(error.code(), "");
      EXPECT_NE(std::string(error.what()).find("Find Element: "), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find(c.expected_text), std::string::npos) << error.what();
    }
    // The next command still gets through on a fresh connection.
    EXPECT_EQ(session.find_all(kAnything).size(), 0u);
  }
}

TEST(MisbehavingDriverTest, NoDriverListening) {
  int port = 0;
  {
    FakeDriver gone;
    port = gone.port();
  }
  try {
    Session::create("http://127.0.0.1:" + std::to_string(port), json::object());
    ADD_FAILURE() << "no error";
  } catch (const WebDriverError& error) {
    EXPECT_EQ(kind_of(error), Kind::transport);
    EXPECT_NE(std::string(error.what()).find("New Session: cannot connect to the driver"), std::string::npos)
        << error.what();
  }
}

TEST(MisbehavingDriverTest, SlowRepliesRunIntoTheRequestLimit) {
  FakeDriver driver;
  driver.on("POST", "/session/fake-session/element/[^/]+/click",
            [](const httplib::Request&, httplib::Response& r) {
              std::this_thread::sleep_for(1500ms);
              fakes::reply_value(r, nullptr);
            });
  Session session = Session::create(driver.url(), json::object());
  session.set_request_limit(300ms);
  const auto start = std::chrono::steady_clock::now();
  try {
    session.click(Element{"e1"});
    ADD_FAILURE() << "no error";
  } catch (const WebDriverError& error) {
    EXPECT_EQ(kind_of(error), Kind::transport);
    EXPECT_NE(std::string(error.what()).find("Element Click: no answer from the driver"), std::string::npos)
        << error.what();
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST(MisbehavingDriverTest, WaitsAndPageLoadsGetTheirOwnLimits) {
  // Replies that take longer than the plain request limit but stay within their own. The limit leaves the
  // driver's prompt replies (Set Timeouts before the script) time enough on a busy machine.
  FakeDriver driver;
  const auto slow_null = [](const httplib::Request&, httplib::Response& r) {
    std::this_thread::sleep_for(1500ms);
    fakes::reply_value(r, nullptr);
  };
  driver.on("POST", "/session/fake-session/refresh", slow_null);
  driver.on("POST", "/session/fake-session/url", slow_null);
  driver.on("POST", "/session/fake-session/execute/async", [](const httplib::Request&, httplib::Response& r) {
    std::this_thread::sleep_for(1500ms);
    fakes::reply_value(r, {{"element-6066-11e4-a52e-4f735466cecf", "late"}});
  });
  Session session = Session::create(driver.url(), json::object());
  session.set_request_limit(1s);
  EXPECT_NO_THROW(session.refresh());
  EXPECT_NO_THROW(session.navigate("about:blank"));
  EXPECT_EQ(session.wait_for_presence(kAnything, Deadline::after(5s)).id, "late");
}

TEST(MisbehavingDriverTest, AWaitThatReloadsKeepCuttingShortStillTicks) {
  // Every slice of the script is cut short as a reload cuts it, so no slice ends on its own.
  FakeDriver driver;
  driver.on("POST", "/session/fake-session/execute/async", [](const httplib::Request&, httplib::Response& r) {
    fakes::reply_error(r, 500, "script timeout", "document unloaded while waiting for result");
  });
  Session session = Session::create(driver.url(), json::object());
  int ticks = 0;
  session.set_wait_tick([&ticks] { ++ticks; }, 400ms);
  EXPECT_THROW(session.wait_for_script("return null;", json::array(), Deadline::after(1500ms)), TimeoutError);
  EXPECT_GE(ticks, 2) << "1.5 s of reloads with a tick due every 0.4 s";
}

TEST(MisbehavingDriverTest, WhatTheClientSends) {
  FakeDriver driver;
  driver.on("POST", "/session/fake-session/element", [](const httplib::Request&, httplib::Response& r) {
    fakes::reply_value(r, {{"element-6066-11e4-a52e-4f735466cecf", "e1"}});
  });
  driver.on("GET", "/session/fake-session/element/e1/text",
            [](const httplib::Request&, httplib::Response& r) { fakes::reply_value(r, "text of e1"); });
  Session session = Session::create(driver.url(), {{"browserName", "chrome"}});
  const Element element = session.find({Strategy::class_name, "value__val input"});
  session.click(element);
  session.send_keys(element, "5");
  session.pointer_click(element);
  session.pointer_double_click(element);
  session.press_key(keys::escape);
  session.script_click(element);
  session.refresh();
  session.set_page_load_timeout(60s);
  EXPECT_EQ(session.text(element), "text of e1");

  const std::vector<fakes::DriverRequest> requests = driver.requests();
  std::set<int> connections;
  std::vector<json> actions;
  for (const fakes::DriverRequest& request : requests) {
    connections.insert(request.remote_port);
    if (request.method != "POST") continue;
    SCOPED_TRACE(request.path);
    const json body = json::parse(request.body, nullptr, false);
    EXPECT_TRUE(body.is_object()) << request.body;  // "{}" when a command has no parameters
    if (request.path == "/session") {
      EXPECT_EQ(body, json::parse(R"({"capabilities":{"alwaysMatch":{"browserName":"chrome"}}})"));
    }
    if (request.path.ends_with("/element")) {
      EXPECT_EQ(body, json::parse(R"({"using":"css selector","value":".value__val input"})"));
    }
    if (request.path.ends_with("/actions")) actions.push_back(body);
    if (request.path.ends_with("/timeouts")) {
      EXPECT_EQ(body, json::parse(R"({"pageLoad":60000})"));
    }
    if (request.path.ends_with("/value")) {
      EXPECT_EQ(body, json::parse(R"({"text":"5"})"));
    }
  }
  EXPECT_EQ(connections.size(), 1u) << "one kept-alive connection for the whole session";

  ASSERT_EQ(actions.size(), 3u);
  const json move = actions[0]["actions"][0]["actions"][0];
  EXPECT_EQ(move["type"], "pointerMove");
  EXPECT_EQ(move["duration"], 0);
  EXPECT_EQ(move["origin"], json::parse(R"({"element-6066-11e4-a52e-4f735466cecf":"e1"})"));
  EXPECT_EQ(actions[0]["actions"][0]["actions"].size(), 3u);  // move, down, up
  EXPECT_EQ(actions[1]["actions"][0]["actions"].size(), 5u);  // move, down, up, down, up
  EXPECT_EQ(actions[1]["actions"][0]["actions"][0]["duration"], 0);
  EXPECT_EQ(actions[2], json::parse(R"({"actions":[{"type":"key","id":"keyboard","actions":[
      {"type":"keyDown","value":"\uE00C"},{"type":"keyUp","value":"\uE00C"}]}]})"));
}

}  // namespace
}  // namespace velmora::webdriver
