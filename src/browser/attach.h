// Attaching a WebDriver session to a browser that the controller already runs with remote debugging:
// the fixed settings per browser, the session options, the wait for a browser that is still starting,
// and one attach with its quick listening probe.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "webdriver/driver_service.h"
#include "webdriver/session.h"

namespace velmora::browser {

// Sent with every attach, in this order (the driver ignores them when it attaches).
inline constexpr std::array<std::string_view, 3> kBrowserArguments = {
    "--disable-gpu", "--disable-background-timer-throttling", "--disable-notifications"};

// What differs between Chrome and Edge.
struct BrowserTarget {
  std::string_view browser;           // "Chrome", "Edge": for messages
  std::string_view browser_name;      // the W3C browserName
  std::string_view options_key;       // "goog:chromeOptions", "ms:edgeOptions"
  std::string_view debugger_host;     // "localhost"
  int debugger_port;                  // 9898, 9222
  std::string_view final_error_text;  // the last box of the ladder
  // The driver executable inside the driver folder.
  std::filesystem::path (*driver_in)(const std::filesystem::path& driver_folder);
};

const BrowserTarget& chrome_target();
const BrowserTarget& edge_target();

std::string debugger_address(const BrowserTarget& target);  // "localhost:9898"
// {"browserName": ..., <options_key>: {"debuggerAddress": ..., "args": [the three arguments]}}
nlohmann::json session_options(const BrowserTarget& target);

// How long the agent gives a browser that the controller has only just started to open its debugger
// address before the first attach: a browser still starting is not yet a missing browser.
inline constexpr std::chrono::seconds kBrowserStartWait{30};

// Probes the targets' debugger addresses every few tens of milliseconds, sleeping in between, until one
// listens; returns the first that does (in the order given), or nullptr once limit has passed without.
const BrowserTarget* wait_for_debugger(const std::vector<const BrowserTarget*>& targets,
                                       std::chrono::milliseconds limit);

enum class AttachFailure : std::uint8_t {
  nothing_listens,      // no browser at the debugger address
  driver_does_not_fit,  // the driver refused the session for the browser's version
  other,
};

// A failed attach, saying why.
class AttachError : public std::runtime_error {
 public:
  AttachError(AttachFailure failure, const std::string& message)
      : std::runtime_error(message), failure_(failure) {}
  AttachFailure failure() const { return failure_; }

 private:
  AttachFailure failure_;
};

// Whether a WebDriver error (W3C code and message) is the driver's own refusal of a browser version it
// does not support, as chromedriver and msedgedriver word it: "session not created: This version of
// ChromeDriver only supports Chrome version 114\nCurrent browser version is 156.0...", also behind
// "cannot connect to chrome at ...\nfrom", or the older "Chrome version must be between 70 and 73"
// and "Chrome version must be >= 62.0.3202.0".
bool driver_does_not_fit(const std::string& code, const std::string& message);

// A driver process and the session attached through it. The driver stops when this ends; the session
// is never deleted and the browser stays as it is.
struct Attachment {
  std::unique_ptr<webdriver::DriverService> driver;
  webdriver::Session session;
};

// Probes the debugger address (every address the host resolves to), starts the driver and opens the
// session. Throws AttachError at once when nothing listens there (instead of the driver's own
// one-minute wait), or when the driver cannot start or the session cannot be opened; its failure()
// tells a driver that does not fit the browser from the rest.
Attachment attach(const BrowserTarget& target, const std::filesystem::path& driver_executable);

}  // namespace velmora::browser
