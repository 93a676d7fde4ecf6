// Browser tests' shared harness: a headless Chromium on a fixture page, a chromedriver, and a WebDriver
// session attached to that browser through its debugger address. Everything stops by PID at the end.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "webdriver/driver_service.h"
#include "webdriver/session.h"

namespace velmora::testing {

inline constexpr std::string_view kChromium = "/usr/bin/chromium";
inline constexpr std::string_view kChromedriver = "/usr/bin/chromedriver";

// tests/fixtures/<name> of the source tree (VELMORA_SOURCE_DIR), and its file:// URL.
std::filesystem::path fixture_path(std::string_view name);
std::string fixture_url(std::string_view name);
// A fixture name becomes its file:// URL; anything holding "://" is used as it is.
std::string page_url(std::string_view fixture_or_url);

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Headless Chromium with a fresh profile, listening for debuggers on 127.0.0.1:<debugger_port> (a free
// port when 0) and showing url. Ready when its debugger lists the page.
class HeadlessChromium {
 public:
  explicit HeadlessChromium(const std::string& url, int debugger_port = 0);
  HeadlessChromium(const HeadlessChromium&) = delete;
  HeadlessChromium& operator=(const HeadlessChromium&) = delete;
  ~HeadlessChromium() = default;  // stops the browser, then removes its profile

  int debugger_port() const { return port_; }
  std::string debugger_address() const { return "127.0.0.1:" + std::to_string(port_); }
  long process_id() const { return process_.id(); }

 private:
  TempFolder profile_;
  int port_;
  platform::ChildProcess process_;
};

// Capabilities that attach chromedriver to a browser already listening at debugger_address.
nlohmann::json attach_capabilities(const std::string& debugger_address);

// The whole stack for a page test: browser on the fixture, driver, attached session.
class BrowserHarness {
 public:
  // fixture_or_url: a file name in tests/fixtures ("webdriver_commands.html") or a full URL.
  explicit BrowserHarness(std::string_view fixture_or_url, int debugger_port = 0);

  webdriver::Session& session() { return session_; }
  // Loads another fixture (or URL) in the same tab and returns when it has loaded.
  void open(std::string_view fixture_or_url);

  int debugger_port() const { return browser_.debugger_port(); }
  const std::string& driver_url() const { return driver_.url(); }
  long browser_process_id() const { return browser_.process_id(); }
  long driver_process_id() const { return driver_.process_id(); }

 private:
  HeadlessChromium browser_;
  webdriver::DriverService driver_;
  webdriver::Session session_;
};

}  // namespace velmora::testing
