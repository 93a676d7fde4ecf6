#include "support/browser_harness.h"

#include <httplib.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/network.h"
#include "webdriver/deadline.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

std::filesystem::path source_dir() {
  const char* dir = std::getenv("VELMORA_SOURCE_DIR");
  if (dir == nullptr || *dir == '\0') throw std::runtime_error("VELMORA_SOURCE_DIR is not set");
  return dir;
}

std::vector<std::string> chromium_args(const std::filesystem::path& profile, int port,
                                       const std::string& url) {
  std::vector<std::string> args = {"--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--window-size=1280,1024",
                                   "--user-data-dir=" + profile.string(),
                                   "--remote-debugging-port=" + std::to_string(port)};
  if (::geteuid() == 0) args.emplace_back("--no-sandbox");
  args.push_back(url);
  return args;
}

// The browser is ready for an attach once its debugger lists a page target.
void wait_for_debugger(platform::ChildProcess& process, int port) {
  const auto deadline = webdriver::Deadline::after(30s);
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(1s);
  client.set_read_timeout(2s);
  while (!deadline.expired()) {
    if (process.poll_exit()) throw std::runtime_error("chromium exited before its debugger was ready");
    if (auto reply = client.Get("/json/list"); reply && reply->status == 200) {
      const auto targets = nlohmann::json::parse(reply->body, nullptr, false);
      if (targets.is_array()) {
        for (const auto& target : targets) {
          if (target.is_object() && target.value("type", "") == "page") return;
        }
      }
    }
    std::this_thread::sleep_for(10ms);
  }
  throw std::runtime_error("chromium's debugger on port " + std::to_string(port) +
                           " did not list a page in time");
}

int port_for_browser(int wanted) {
  if (wanted == 0) return platform::free_loopback_port();
  // Chromium keeps running without its debugger when the port is taken, and the readiness check would
  // then find another program's browser: refuse instead.
  if (platform::accepts_connections("127.0.0.1", wanted, 250ms)) {
    throw std::runtime_error("port " + std::to_string(wanted) +
                             " is in use by another program; stop it before running this test");
  }
  return wanted;
}

}  // namespace

std::filesystem::path fixture_path(std::string_view name) {
  return source_dir() / "tests" / "fixtures" / name;
}

std::string fixture_url(std::string_view name) {
  const std::filesystem::path path = fixture_path(name);
  if (!std::filesystem::exists(path)) throw std::runtime_error("no fixture " + path.string());
  return "file://" + path.string();
}

std::string page_url(std::string_view fixture_or_url) {
  if (fixture_or_url.find("://") != std::string_view::npos) return std::string(fixture_or_url);
  return fixture_url(fixture_or_url);
}

TempFolder::TempFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() / ("velmora-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

HeadlessChromium::HeadlessChromium(const std::string& url, int debugger_port)
    : port_(port_for_browser(debugger_port)),
      process_(std::filesystem::path(kChromium), chromium_args(profile_.path(), port_, url)) {
  wait_for_debugger(process_, port_);
}

nlohmann::json attach_capabilities(const std::string& debugger_address) {
  return {{"browserName", "chrome"}, {"goog:chromeOptions", {{"debuggerAddress", debugger_address}}}};
}

BrowserHarness::BrowserHarness(std::string_view fixture_or_url, int debugger_port)
    : browser_(page_url(fixture_or_url), debugger_port),
      driver_(std::filesystem::path(kChromedriver)),
      session_(webdriver::Session::create(driver_.url(), attach_capabilities(browser_.debugger_address()))) {
  // The browser may still be loading its first page; a navigation returns once it has loaded.
  open(fixture_or_url);
}

void BrowserHarness::open(std::string_view fixture_or_url) {
  session_.navigate(page_url(fixture_or_url));
}

}  // namespace velmora::testing
