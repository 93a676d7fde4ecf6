// The command table on the wire: every command the session sends reaches a path of the W3C table (the
// driver stand-in answers anything else with 404 "unknown command"), and ids are sent as one segment.
#include "webdriver/commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "fakes/fake_driver.h"
#include "webdriver/errors.h"
#include "webdriver/session.h"
#include "webdriver/transport.h"

namespace velmora::webdriver {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using fakes::FakeDriver;

const json kElementReply = {{"element-6066-11e4-a52e-4f735466cecf", "e1"}};

TEST(CommandTableTest, PathsFillTheirPlaceholdersInOrderAsSingleSegments) {
  struct Case {
    Command command;
    std::initializer_list<std::string_view> values;
    std::string path;
  };
  const Case cases[] = {
      {command::kNewSession, {}, "/session"},
      {command::kFindElementFromElement, {"s1", "e1"}, "/session/s1/element/e1/element"},
      {command::kGetElementAttribute,
       {"s1", "e/1 ?", "data-x"},
       "/session/s1/element/e%2F1%20%3F/attribute/data-x"},
      {command::kGetElementProperty, {"s1", "e1", "value"}, "/session/s1/element/e1/property/value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.name);
    EXPECT_EQ(command_path(c.command, c.values), c.path);
  }
  EXPECT_THROW(command_path(command::kElementClick, {"s1"}), std::invalid_argument);
  EXPECT_THROW(command_path(command::kRefresh, {"s1", "e1"}), std::invalid_argument);
}

TEST(CommandTableTest, EverySessionCommandIsOneTheDriverKnows) {
  FakeDriver driver;
  driver.on(
      "POST", "/session/fake-session/elements?", [](const httplib::Request& request, httplib::Response& r) {
        fakes::reply_value(r, request.path.ends_with("s") ? json::array({kElementReply}) : kElementReply);
      });
  driver.on("POST", "/session/fake-session/element/e1/elements?",
            [](const httplib::Request& request, httplib::Response& r) {
              fakes::reply_value(r,
                                 request.path.ends_with("s") ? json::array({kElementReply}) : kElementReply);
            });
  driver.on("POST", "/session/fake-session/execute/async",
            [](const httplib::Request&, httplib::Response& r) { fakes::reply_value(r, kElementReply); });
  driver.on("GET", "/session/fake-session/element/e1/text",
            [](const httplib::Request&, httplib::Response& r) { fakes::reply_value(r, "t"); });
  driver.on("GET", "/session/fake-session/(source|screenshot)",
            [](const httplib::Request&, httplib::Response& r) { fakes::reply_value(r, ""); });
  Session session = Session::create(driver.url(), json::object());
  const Locator locator{Strategy::class_name, "x"};
  const Element element{"e1"};
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"set_page_load_timeout", [&] { session.set_page_load_timeout(5s); }},
      {"find", [&] { session.find(locator); }},
      {"find_all", [&] { session.find_all(locator); }},
      {"find_in", [&] { session.find_in(element, locator); }},
      {"find_all_in", [&] { session.find_all_in(element, locator); }},
      {"wait_for_presence", [&] { session.wait_for_presence(locator, Deadline::after(5s)); }},
      {"wait_for_script", [&] { session.wait_for_script("x", json::array(), Deadline::after(5s)); }},
      {"click", [&] { session.click(element); }},
      {"send_keys", [&] { session.send_keys(element, "1"); }},
      {"text", [&] { session.text(element); }},
      {"property", [&] { session.property(element, "class"); }},
      {"execute_script", [&] { session.execute_script("return 1;", json::array()); }},
      {"pointer_click", [&] { session.pointer_click(element); }},
      {"pointer_double_click", [&] { session.pointer_double_click(element); }},
      {"press_key", [&] { session.press_key("\uE00C"); }},
      {"refresh", [&] { session.refresh(); }},
      {"navigate", [&] { session.navigate("about:blank"); }},
      {"screenshot_png", [&] { session.screenshot_png(); }},
      {"page_source", [&] { session.page_source(); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_NO_THROW(call());
  }
}

TEST(CommandTableTest, AWrongPathMeetsUnknownCommand) {
  FakeDriver driver;
  Transport transport(driver.url());
  const Command wrong{"Get Element Text", Method::get, "/session/{session id}/elements/{element id}/txt"};
  try {
    transport.execute(wrong, {"fake-session", "e1"}, 10s);
    ADD_FAILURE() << "no error";
  } catch (const TransportError& error) {
    ADD_FAILURE() << "a W3C error came back as a transport fault: " << error.what();
  } catch (const WebDriverError& error) {
    EXPECT_EQ(error.code(), "unknown command");
    EXPECT_NE(std::string(error.what()).find("/elements/e1/txt"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace velmora::webdriver
