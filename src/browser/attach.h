// Attaching a WebDriver session to a browser that the controller already runs with remote debugging:
// the fixed settings per browser, the session options, and one attach with its quick listening probe.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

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

// A failed attach, saying why.
class AttachError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A driver process and the session attached through it. The driver stops when this ends; the session
// is never deleted and the browser stays as it is.
struct Attachment {
  std::unique_ptr<webdriver::DriverService> driver;
  webdriver::Session session;
};

// Probes the debugger address (every address the host resolves to), starts the driver and opens the
// session. Throws AttachError at once when nothing listens there (instead of the driver's own
// one-minute wait), or when the driver cannot start or the session cannot be opened.
Attachment attach(const BrowserTarget& target, const std::filesystem::path& driver_executable);

}  // namespace velmora::browser
