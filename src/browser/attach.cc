#include "browser/attach.h"

#include <algorithm>
#include <regex>
#include <thread>

#include "browser/driver_folder.h"
#include "platform/network.h"
#include "webdriver/errors.h"

namespace velmora::browser {
namespace {

// A refused loopback connection answers at once; the limit only matters for a filtered address.
constexpr std::chrono::milliseconds kProbeLimit{250};
// A refused probe of both loopback addresses costs a few tens of microseconds, so a round every 20 ms
// keeps the wait near zero CPU while it still goes on within tens of milliseconds of the browser.
constexpr std::chrono::milliseconds kWaitRound{20};

const BrowserTarget kChrome{"Chrome",         "chrome", "goog:chromeOptions",
                            "localhost",      9898,     "Update your Chrome Browser and relaunch app",
                            chromedriver_path};
const BrowserTarget kEdge{"Edge",
                          "MicrosoftEdge",
                          "ms:edgeOptions",
                          "localhost",
                          9222,
                          "Update your Edge Browser and relaunch app",
                          msedgedriver_path};

}  // namespace

const BrowserTarget& chrome_target() {
  return kChrome;
}
const BrowserTarget& edge_target() {
  return kEdge;
}

std::string debugger_address(const BrowserTarget& target) {
  return std::string(target.debugger_host) + ":" + std::to_string(target.debugger_port);
}

nlohmann::json session_options(const BrowserTarget& target) {
  nlohmann::json args = nlohmann::json::array();
  for (std::string_view argument : kBrowserArguments) args.push_back(argument);
  return {{"browserName", target.browser_name},
          {std::string(target.options_key), {{"debuggerAddress", debugger_address(target)}, {"args", args}}}};
}

namespace {
bool listens(const BrowserTarget& target) {
  return platform::accepts_connections(std::string(target.debugger_host), target.debugger_port, kProbeLimit);
}
}  // namespace

const BrowserTarget* wait_for_debugger(const std::vector<const BrowserTarget*>& targets,
                                       std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    for (const BrowserTarget* target : targets) {
      if (listens(*target)) return target;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return nullptr;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kWaitRound, deadline - now));
  }
}

bool driver_does_not_fit(const std::string& code, const std::string& message) {
  // Both drivers name the versions on one line; the words around them have changed over the years
  // ("MSEdgeDriver only supports MSEdge version 96", "Microsoft Edge Version 119.").
  static const std::regex kVersionRefusal(
      R"(only supports .*version \d+|version must be (between \d+ and \d+|>= \d+))",
      std::regex::ECMAScript | std::regex::icase);
  return code == "session not created" && std::regex_search(message, kVersionRefusal);
}

Attachment attach(const BrowserTarget& target, const std::filesystem::path& driver_executable) {
  if (!listens(target)) {
    throw AttachError(AttachFailure::nothing_listens, "cannot attach to " + std::string(target.browser) +
                                                          ": nothing listens at " + debugger_address(target));
  }
  try {
    auto driver = std::make_unique<webdriver::DriverService>(driver_executable);
    webdriver::Session session = webdriver::Session::create(driver->url(), session_options(target));
    return Attachment{std::move(driver), std::move(session)};
  } catch (const webdriver::WebDriverError& error) {
    const AttachFailure failure = driver_does_not_fit(error.code(), error.what())
                                      ? AttachFailure::driver_does_not_fit
                                      : AttachFailure::other;
    throw AttachError(failure, "cannot attach to " + std::string(target.browser) + " at " +
                                   debugger_address(target) + ": " + error.what());
  }
}

}  // namespace velmora::browser
