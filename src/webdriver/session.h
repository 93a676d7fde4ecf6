// A W3C WebDriver session over one keep-alive HTTP connection to the driver: the commands the agent uses.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "webdriver/deadline.h"
#include "webdriver/locator.h"

namespace velmora::webdriver {

class Transport;

// A W3C element reference.
struct Element {
  std::string id;
};

class Session {
 public:
  // Opens a new session at driver_url ("http://127.0.0.1:PORT") with the given capabilities
  // ({"capabilities": {"alwaysMatch": ...}} is built from them). Throws on any failure.
  static Session create(const std::string& driver_url, const nlohmann::json& always_match);

  Session(std::unique_ptr<Transport> transport, std::string session_id);
  Session(Session&&) noexcept;
  Session& operator=(Session&&) noexcept;
  ~Session();  // never deletes the WebDriver session: the browser stays as it is

  const std::string& id() const { return session_id_; }

  void set_page_load_timeout(std::chrono::milliseconds timeout);
  // The time limit of every request that is neither a page load nor a wait (two minutes unless set).
  void set_request_limit(std::chrono::milliseconds limit) { request_limit_ = limit; }
  // Called between the slices of every wait, which are then at most `every` long: a watcher of the
  // agent sees it alive through a wait that lasts as long as a trade. Empty: no call, the usual slices.
  void set_wait_tick(std::function<void()> tick, std::chrono::milliseconds every) {
    wait_tick_ = std::move(tick);
    tick_every_ = every;
  }

  Element find(const Locator& locator);                   // NoSuchElementError when absent
  std::vector<Element> find_all(const Locator& locator);  // empty when absent
  Element find_in(const Element& parent, const Locator& locator);
  std::vector<Element> find_all_in(const Element& parent, const Locator& locator);
  // Returns the first match as soon as one is present; TimeoutError when the deadline passes first.
  Element wait_for_presence(const Locator& locator, Deadline deadline);
  // Waits out pause, never past deadline, as a step of the caller's own wait: in slices, with the wait
  // tick between them, so that a watcher sees the agent alive through it as through any other wait.
  void wait_out(std::chrono::milliseconds pause, const Deadline& deadline);
  // Runs an asynchronous script in slices until it hands back anything but null, and returns that. The
  // script receives args, then the slice's length in milliseconds, then its callback, and must answer by
  // the end of the slice. A reload or navigation during a slice is waited through; every other failure
  // the driver reports (a stale element among args, a script error) passes. TimeoutError at the deadline.
  nlohmann::json wait_for_script(std::string_view script, const nlohmann::json& args, Deadline deadline);

  void click(const Element& element);                                   // Element Click
  void send_keys(const Element& element, std::string_view text);        // Element Send Keys
  std::string text(const Element& element);                             // Get Element Text
  std::string property(const Element& element, std::string_view name);  // "" for null
  nlohmann::json execute_script(std::string_view script, const nlohmann::json& args);
  void script_click(const Element& element);          // "arguments[0].click();"
  void pointer_click(const Element& element);         // pointer move (duration 0), down, up
  void pointer_double_click(const Element& element);  // two press-and-release pairs
  void press_key(std::string_view key);               // key down and up to the focused element
  void refresh();
  void navigate(const std::string& url);  // Navigate To, in the current tab
  std::string screenshot_png();           // decoded PNG bytes
  std::string page_source();

  // Element references in W3C JSON form, for script arguments.
  static nlohmann::json element_json(const Element& element);

  const std::string& driver_url() const;
  // The same WebDriver session over a connection of its own, with the default limits: for a caller that
  // must reach the page while this connection may be stuck in a request.
  Session second_connection() const;
  // Requests sent to the driver so far, for checks that a wait stays quiet.
  std::uint64_t requests_sent() const;

 private:
  void ensure_script_timeout();
  // The longest slice of a wait, and the tick once a slice or a pause has ended without an answer: at
  // most every half tick interval, so that a page reloading again and again does not make it a flood.
  std::chrono::milliseconds slice_limit() const;
  void tick();

  std::unique_ptr<Transport> transport_;
  std::string session_id_;
  std::chrono::milliseconds page_load_timeout_{300000};  // the driver's default until set
  std::chrono::milliseconds request_limit_{120000};
  bool script_timeout_set_ = false;
  std::function<void()> wait_tick_;
  std::chrono::milliseconds tick_every_{0};
  std::chrono::steady_clock::time_point last_tick_{};
};

}  // namespace velmora::webdriver
