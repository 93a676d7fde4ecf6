#include "browser/attach.h"

#include "browser/driver_folder.h"
#include "platform/network.h"
#include "webdriver/errors.h"

namespace velmora::browser {
namespace {

// A refused loopback connection answers at once; the limit only matters for a filtered address.
constexpr std::chrono::milliseconds kProbeLimit{250};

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

Attachment attach(const BrowserTarget& target, const std::filesystem::path& driver_executable) {
  if (!platform::accepts_connections(std::string(target.debugger_host), target.debugger_port, kProbeLimit)) {
    throw AttachError("cannot attach to " + std::string(target.browser) + ": nothing listens at " +
                      debugger_address(target));
  }
  try {
    auto driver = std::make_unique<webdriver::DriverService>(driver_executable);
    webdriver::Session session = webdriver::Session::create(driver->url(), session_options(target));
    return Attachment{std::move(driver), std::move(session)};
  } catch (const webdriver::WebDriverError& error) {
    throw AttachError("cannot attach to " + std::string(target.browser) + " at " + debugger_address(target) +
                      ": " + error.what());
  }
}

}  // namespace velmora::browser
