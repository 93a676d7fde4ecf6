#include "webdriver/session.h"

#include <algorithm>
#include <array>
#include <optional>
#include <thread>

#include "text/quoted.h"
#include "webdriver/commands.h"
#include "webdriver/errors.h"
#include "webdriver/observer_wait.h"
#include "webdriver/transport.h"

namespace velmora::webdriver {
namespace {

using std::chrono::milliseconds;
using json = nlohmann::json;

constexpr std::string_view kElementKey = "element-6066-11e4-a52e-4f735466cecf";
// Page loads and waits get their own limit plus this margin, so the driver answers before we give up.
constexpr milliseconds kLoadMargin{30000};
// One observer call waits at most this long; the script timeout stays well above it.
constexpr milliseconds kObserverSlice{10000};
constexpr milliseconds kScriptTimeout = kObserverSlice + milliseconds{15000};
constexpr milliseconds kSliceMargin{20000};

// The next pause of a wait that a reload cut short: it grows to 200 ms, so a page that keeps reloading is
// not asked again in a tight loop.
milliseconds grown(milliseconds pause) {
  return std::min(milliseconds{200}, pause * 2 + milliseconds{10});
}

// The first match, at once or as soon as a mutation makes one appear.
const std::string& presence_script() {
  static const std::string script = observer_wait_script("(args) => document.querySelector(args[0])");
  return script;
}

json locator_body(const Locator& locator) {
  const WireLocator wire = to_wire(locator);
  return {{"using", wire.using_}, {"value", wire.value}};
}

// The CSS form of a locator, for searches made inside the page.
std::string css_of(const Locator& locator) {
  const WireLocator wire = to_wire(locator);
  return wire.value;  // a tag name is a valid CSS type selector
}

std::optional<Element> element_of(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto found = value.find(kElementKey);
  if (found == value.end() || !found->is_string()) return std::nullopt;
  return Element{found->get<std::string>()};
}

Element element_or_throw(std::string_view command, const json& value) {
  if (auto element = element_of(value)) return *element;
  throw TransportError(std::string(command) +
                       ": the driver's reply holds no element reference: " + text::quoted(value.dump()));
}

std::vector<Element> elements_or_throw(std::string_view command, const json& value) {
  if (!value.is_array()) {
    throw TransportError(std::string(command) +
                         ": the driver's reply is not a list of elements: " + text::quoted(value.dump()));
  }
  std::vector<Element> elements;
  elements.reserve(value.size());
  for (const json& item : value) elements.push_back(element_or_throw(command, item));
  return elements;
}

std::string string_or_throw(std::string_view command, const json& value) {
  if (value.is_string()) return value.get<std::string>();
  throw TransportError(std::string(command) +
                       ": the driver's reply is not text: " + text::quoted(value.dump()));
}

// Attribute and property values as text; null is "".
std::string as_text(const json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return value.get<std::string>();
  return value.dump();  // true, false, numbers
}

std::string decode_base64(std::string_view command, std::string_view text) {
  std::array<int, 256> table{};
  table.fill(-1);
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<unsigned char>(kAlphabet[i])] = int(i);
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned bits = 0;
  int count = 0;
  for (const unsigned char c : text) {
    if (c == '=' || c == '\n' || c == '\r') continue;
    if (table[c] < 0) throw TransportError(std::string(command) + ": the reply is not base64");
    bits = (bits << 6) | static_cast<unsigned>(table[c]);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

json pointer_actions(const Element& element, int presses) {
  // Duration 0: the pointer jumps to the element's centre instead of gliding there.
  json steps = json::array();
  steps.push_back({{"type", "pointerMove"},
                   {"duration", 0},
                   {"origin", Session::element_json(element)},
                   {"x", 0},
                   {"y", 0}});
  for (int i = 0; i < presses; ++i) {
    steps.push_back({{"type", "pointerDown"}, {"button", 0}});
    steps.push_back({{"type", "pointerUp"}, {"button", 0}});
  }
  json source = {
      {"type", "pointer"}, {"id", "mouse"}, {"parameters", {{"pointerType", "mouse"}}}, {"actions", steps}};
  return {{"actions", json::array({source})}};
}

}  // namespace

Session Session::create(const std::string& driver_url, const nlohmann::json& always_match) {
  auto transport = std::make_unique<Transport>(driver_url);
  const json body = {{"capabilities", {{"alwaysMatch", always_match}}}};
  const json value = transport->execute(command::kNewSession, {}, body, milliseconds{120000});
  if (!value.is_object() || !value.contains("sessionId") || !value["sessionId"].is_string()) {
    throw TransportError("New Session: the driver's reply has no session id: " + text::quoted(value.dump()));
  }
  return Session(std::move(transport), value["sessionId"].get<std::string>());
}

Session::Session(std::unique_ptr<Transport> transport, std::string session_id)
    : transport_(std::move(transport)), session_id_(std::move(session_id)) {}
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;
Session::~Session() = default;

const std::string& Session::driver_url() const {
  return transport_->driver_url();
}
Session Session::second_connection() const {
  return Session(std::make_unique<Transport>(driver_url()), session_id_);
}
std::uint64_t Session::requests_sent() const {
  return transport_->requests_sent();
}

json Session::element_json(const Element& element) {
  return {{std::string(kElementKey), element.id}};
}

void Session::set_page_load_timeout(std::chrono::milliseconds timeout) {
  transport_->execute(command::kSetTimeouts, {session_id_}, {{"pageLoad", timeout.count()}}, request_limit_);
  page_load_timeout_ = timeout;
}

Element Session::find(const Locator& locator) {
  return element_or_throw(
      command::kFindElement.name,
      transport_->execute(command::kFindElement, {session_id_}, locator_body(locator), request_limit_));
}

std::vector<Element> Session::find_all(const Locator& locator) {
  return elements_or_throw(
      command::kFindElements.name,
      transport_->execute(command::kFindElements, {session_id_}, locator_body(locator), request_limit_));
}

Element Session::find_in(const Element& parent, const Locator& locator) {
  const Command& command = command::kFindElementFromElement;
  return element_or_throw(command.name, transport_->execute(command, {session_id_, parent.id},
                                                            locator_body(locator), request_limit_));
}

std::vector<Element> Session::find_all_in(const Element& parent, const Locator& locator) {
  const Command& command = command::kFindElementsFromElement;
  return elements_or_throw(command.name, transport_->execute(command, {session_id_, parent.id},
                                                             locator_body(locator), request_limit_));
}

Element Session::wait_for_presence(const Locator& locator, Deadline deadline) {
  ensure_script_timeout();
  const std::string selector = css_of(locator);
  milliseconds pause{0};  // grows only while observer calls keep failing
  for (;;) {
    const auto slice = std::chrono::duration_cast<milliseconds>(deadline.child(slice_limit()).remaining());
    try {
      const json found = transport_->execute(
          command::kExecuteAsyncScript, {session_id_},
          {{"script", presence_script()}, {"args", json::array({selector, slice.count()})}},
          slice + kSliceMargin);
      if (auto element = element_of(found)) return *element;
      pause = milliseconds{0};
      tick();
    } catch (const TransportError&) {
      // A connection fault, a reply beyond its limit or a broken reply ends the wait.
      throw;
    } catch (const WebDriverError&) {
      // Anything the driver reports (a reload or navigation cuts the script short as "script timeout",
      // a script error) is settled by a plain search, which also surfaces a fault that is not about
      // the script.
      std::vector<Element> present = find_all(locator);
      if (!present.empty()) return present.front();
      wait_out(pause, deadline);
      pause = grown(pause);
    }
    if (deadline.expired()) {
      throw TimeoutError("timeout", "no element matches \"" + selector + "\" before the wait's deadline");
    }
  }
}

nlohmann::json Session::wait_for_script(std::string_view script, const nlohmann::json& args,
                                        Deadline deadline) {
  ensure_script_timeout();
  milliseconds pause{0};  // grows only while reloads keep cutting the script short
  for (;;) {
    const auto slice = std::chrono::duration_cast<milliseconds>(deadline.child(slice_limit()).remaining());
    json arguments = args.is_array() ? args : json::array();
    arguments.push_back(slice.count());
    try {
      json answer =
          transport_->execute(command::kExecuteAsyncScript, {session_id_},
                              {{"script", std::string(script)}, {"args", arguments}}, slice + kSliceMargin);
      if (!answer.is_null()) return answer;
      pause = milliseconds{0};
      tick();
    } catch (const WebDriverError& error) {
      if (error.code() != "script timeout") throw;
      wait_out(pause, deadline);
      pause = grown(pause);
    }
    if (deadline.expired()) {
      throw TimeoutError("timeout", "the awaited script found nothing before the wait's deadline");
    }
  }
}

milliseconds Session::slice_limit() const {
  if (!wait_tick_ || tick_every_ <= milliseconds{0}) return kObserverSlice;
  return std::min(kObserverSlice, tick_every_);
}

void Session::wait_out(milliseconds pause, const Deadline& deadline) {
  const Deadline until = deadline.child(pause);
  do {
    std::this_thread::sleep_for(
        std::min(slice_limit(), std::chrono::duration_cast<milliseconds>(until.remaining())));
    tick();
  } while (!until.expired());
}

void Session::tick() {
  if (!wait_tick_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_tick_ < tick_every_ / 2) return;
  last_tick_ = now;
  wait_tick_();
}

void Session::ensure_script_timeout() {
  if (script_timeout_set_) return;
  transport_->execute(command::kSetTimeouts, {session_id_}, {{"script", kScriptTimeout.count()}},
                      request_limit_);
  script_timeout_set_ = true;
}

void Session::click(const Element& element) {
  transport_->execute(command::kElementClick, {session_id_, element.id}, request_limit_);
}

void Session::send_keys(const Element& element, std::string_view text) {
  transport_->execute(command::kElementSendKeys, {session_id_, element.id}, {{"text", std::string(text)}},
                      request_limit_);
}

std::string Session::text(const Element& element) {
  return string_or_throw(
      command::kGetElementText.name,
      transport_->execute(command::kGetElementText, {session_id_, element.id}, request_limit_));
}

std::string Session::property(const Element& element, std::string_view name) {
  const json value =
      transport_->execute(command::kGetElementProperty, {session_id_, element.id, name}, request_limit_);
  if (!value.is_null()) return as_text(value);
  // Names such as "class" are attributes without a property of the same name.
  return as_text(
      transport_->execute(command::kGetElementAttribute, {session_id_, element.id, name}, request_limit_));
}

nlohmann::json Session::execute_script(std::string_view script, const nlohmann::json& args) {
  const json arguments = args.is_array() ? args : (args.is_null() ? json::array() : json::array({args}));
  return transport_->execute(command::kExecuteScript, {session_id_},
                             {{"script", std::string(script)}, {"args", arguments}}, request_limit_);
}

void Session::script_click(const Element& element) {
  execute_script("arguments[0].click();", json::array({element_json(element)}));
}

void Session::pointer_click(const Element& element) {
  transport_->execute(command::kPerformActions, {session_id_}, pointer_actions(element, 1), request_limit_);
}

void Session::pointer_double_click(const Element& element) {
  transport_->execute(command::kPerformActions, {session_id_}, pointer_actions(element, 2), request_limit_);
}

void Session::press_key(std::string_view key) {
  const json steps = json::array(
      {{{"type", "keyDown"}, {"value", std::string(key)}}, {{"type", "keyUp"}, {"value", std::string(key)}}});
  const json source = {{"type", "key"}, {"id", "keyboard"}, {"actions", steps}};
  transport_->execute(command::kPerformActions, {session_id_}, {{"actions", json::array({source})}},
                      request_limit_);
}

void Session::refresh() {
  transport_->execute(command::kRefresh, {session_id_}, page_load_timeout_ + kLoadMargin);
}

void Session::navigate(const std::string& url) {
  transport_->execute(command::kNavigateTo, {session_id_}, {{"url", url}}, page_load_timeout_ + kLoadMargin);
}

std::string Session::screenshot_png() {
  const Command& command = command::kTakeScreenshot;
  const json value = transport_->execute(command, {session_id_}, request_limit_);
  return decode_base64(command.name, string_or_throw(command.name, value));
}

std::string Session::page_source() {
  return string_or_throw(command::kGetPageSource.name,
                         transport_->execute(command::kGetPageSource, {session_id_}, request_limit_));
}

}  // namespace velmora::webdriver
