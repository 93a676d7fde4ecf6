// A browser driver executable (chromedriver, msedgedriver) running as a child process on a free
// loopback port for as long as its DriverService lives.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/process.h"

namespace velmora::webdriver {

class DriverService {
 public:
  // Starts executable with --port=N and returns once its GET /status reports ready. Throws a
  // WebDriverError naming the executable when it is missing, cannot start, exits, or is not ready in time.
  explicit DriverService(const std::filesystem::path& executable,
                         std::chrono::milliseconds ready_within = std::chrono::seconds(30));
  DriverService(const DriverService&) = delete;
  DriverService& operator=(const DriverService&) = delete;
  DriverService(DriverService&&) noexcept = default;
  DriverService& operator=(DriverService&&) noexcept = default;
  ~DriverService() = default;  // the child process stops with it

  // "http://127.0.0.1:PORT"
  const std::string& url() const { return url_; }
  int port() const { return port_; }
  long process_id() const { return process_.id(); }
  const std::filesystem::path& executable() const { return executable_; }

 private:
  std::filesystem::path executable_;
  int port_;
  std::string url_;
  platform::ChildProcess process_;
};

}  // namespace velmora::webdriver
