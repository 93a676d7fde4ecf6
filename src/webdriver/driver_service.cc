#include "webdriver/driver_service.h"

#include <thread>

#include "platform/network.h"
#include "text/quoted.h"
#include "webdriver/deadline.h"
#include "webdriver/errors.h"
#include "webdriver/transport.h"

namespace velmora::webdriver {
namespace {

using std::chrono::milliseconds;

platform::ChildProcess start_driver(const std::filesystem::path& executable, int port) {
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(executable, ignored)) {
    throw WebDriverError("", "the driver executable " + executable.string() + " does not exist");
  }
  try {
    return platform::ChildProcess(executable, {"--port=" + std::to_string(port)});
  } catch (const std::exception& error) {
    throw WebDriverError("", error.what());
  }
}

}  // namespace

DriverService::DriverService(const std::filesystem::path& executable, std::chrono::milliseconds ready_within)
    : executable_(executable),
      port_(platform::free_loopback_port()),
      url_("http://127.0.0.1:" + std::to_string(port_)),
      process_(start_driver(executable, port_)) {
  const Deadline deadline = Deadline::after(ready_within);
  Transport probe(url_);
  std::string last_reason = "no answer";
  // Polled in small steps: the driver is usually listening within a few tens of milliseconds.
  for (;;) {
    if (const auto status = process_.poll_exit()) {
      throw WebDriverError("", "the driver " + executable_.string() + " exited with status " +
                                   std::to_string(*status) + " before it was ready");
    }
    try {
      const nlohmann::json value = probe.execute(command::kStatus, {}, milliseconds{2000});
      if (value.is_object() && value.value("ready", false)) return;
      last_reason = "its status is not ready: " + text::quoted(value.dump());
    } catch (const WebDriverError& error) {
      last_reason = error.what();
    }
    if (deadline.expired()) {
      throw WebDriverError(
          "", "the driver " + executable_.string() + " was not ready in time (" + last_reason + ")");
    }
    std::this_thread::sleep_for(milliseconds{3});
  }
}

}  // namespace velmora::webdriver
