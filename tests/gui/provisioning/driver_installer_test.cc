// The installer windows for real under Xvfb, on their real timeline, with the driver manager finding
// Debian's chromedriver (or a stand-in msedgedriver) on the search path for a stand-in debugger.
#include "browser/driver_installer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "gui/harness/window_harness.h"
#include "gui/tk_app.h"
#include "platform/process.h"
#include "support/debugger_stand_in.h"
#include "support/scratch_folder.h"
#include "support/zip_builder.h"
#include "window_ping.h"

namespace velmora::browser {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::DebuggerStandIn;

constexpr const char* kDebianChromedriver = "/usr/bin/chromedriver";
constexpr auto kPoll = std::chrono::milliseconds(50);

// Installs a window probe for one test; the installers' windows outlive the shared harness's patience.
class InstallerProbe {
 public:
  explicit InstallerProbe(gui::WindowProbe probe) { gui::set_window_probe(std::move(probe)); }
  ~InstallerProbe() { gui::set_window_probe(nullptr); }
  InstallerProbe(const InstallerProbe&) = delete;
  InstallerProbe& operator=(const InstallerProbe&) = delete;
};

// Calls check every kPoll inside the window's loop until it returns true or the window is gone.
void poll(gui::TkApp& app, const std::function<bool()>& check) {
  auto again = std::make_shared<std::function<void()>>();
  *again = [&app, check, again] {
    if (!app.exists(".") || check()) return;
    app.after(kPoll, *again);
  };
  app.after(kPoll, *again);
}

DriverManagerSetup setup_for(DriverKind kind, const std::string& debugger, const fs::path& cache,
                             const std::string& search_path) {
  DriverManagerSetup setup;
  setup.kind = kind;
  setup.debugger_address = debugger;
  setup.cache_folder = cache;
  setup.search_path = search_path;
  setup.sources = makers_manager_sources();  // never reached: the search path has the driver
  return setup;
}

std::string expected_geometry() {
  return "300x110+" + std::to_string(1920 / 2 - 150) + "+" + std::to_string(1080 / 3 - 27);
}

struct Seen {
  std::string title, geometry, label, topmost, mode, length;
  std::string progress_when_complete;
  std::string progress_later;
  bool animated_while_waiting = false;
};

void record_window(gui::TkApp& app, Seen& seen) {
  harness::wait_until_mapped(app, ".");
  seen.title = app.call({"wm", "title", "."});
  seen.geometry = app.call({"wm", "geometry", "."});
  seen.label = app.call({".label", "cget", "-text"});
  seen.topmost = app.call({"wm", "attributes", ".", "-topmost"});
  seen.mode = app.call({".bar", "cget", "-mode"});
  seen.length = app.call({".bar", "cget", "-length"});
}

// Waits for the completion text, then notes the bar's value then and a little later.
void record_completion(gui::TkApp& app, Seen& seen, const std::string& complete) {
  poll(app, [&app, &seen, complete] {
    if (app.call({".label", "cget", "-text"}) != complete) return false;
    seen.progress_when_complete = app.get_var(kInstallerProgress);
    app.after(std::chrono::milliseconds(300),
              [&app, &seen] { seen.progress_later = app.get_var(kInstallerProgress); });
    return true;
  });
}

TEST(DriverInstaller, ChromeInstallerReturnsDebiansChromedriverFromThePath) {
  const auto answer = platform::run_and_capture(kDebianChromedriver, {"--version"});
  ASSERT_TRUE(answer) << kDebianChromedriver << " does not run";
  const auto version = version_in(*answer);
  ASSERT_TRUE(version) << *answer;
  DebuggerStandIn browser("Chrome/" + *version);
  testing::ScratchFolder scratch;

  Seen seen;
  InstallerProbe probe([&](gui::TkApp& app, const std::string& window) {
    record_window(app, seen);
    harness::save_screenshot(app, window, "chromedriver_installation");
    record_completion(app, seen, "ChromeDriver installation complete");
  });
  ChromeDriverInstaller installer(
      setup_for(DriverKind::chromedriver, browser.address(), scratch.path() / "cache", "/usr/bin"));
  const auto started = Clock::now();
  installer.run();
  EXPECT_GE(Clock::now() - started, std::chrono::seconds(10));  // 2 s + 5 s + 3 s at least

  EXPECT_EQ(seen.title, "ChromeDriver Installation");
  EXPECT_EQ(seen.geometry, expected_geometry());  // x = 810, y = 333 on 1920 x 1080
  EXPECT_EQ(seen.label, "Installing ChromeDriver");
  EXPECT_EQ(seen.topmost, "1");
  EXPECT_EQ(seen.mode, "determinate");
  EXPECT_EQ(seen.length, "200");
  EXPECT_EQ(seen.progress_when_complete, "100");
  EXPECT_EQ(installer.get_driver_path(), kDebianChromedriver);
  EXPECT_EQ(browser.requests(), 1);
  EXPECT_FALSE(fs::exists(scratch.path() / "cache"));  // nothing fetched, nothing copied
}

// The install step takes no input, but the window goes on answering the system, so it is never
// taken for hung: during the paced steps, and while a driver on the path that hangs is probed for its
// version (and killed after 10 s). A close request made meanwhile is acted on once the step has returned.
TEST(DriverInstaller, AnswersTheSystemDuringTheInstallStepAndClosesAfterItWhenAsked) {
  const auto answer = platform::run_and_capture(kDebianChromedriver, {"--version"});
  ASSERT_TRUE(answer) << kDebianChromedriver << " does not run";
  DebuggerStandIn browser("Chrome/" + version_in(*answer).value_or("0.0"));
  testing::ScratchFolder scratch;
  const fs::path hanging = scratch.path() / "hanging";
  fs::create_directories(hanging);
  testing::write_bytes(hanging / "chromedriver", "#!/bin/sh\nsleep 60\n");
  fs::permissions(hanging / "chromedriver", fs::perms::owner_all);
  std::optional<std::chrono::milliseconds> answered_stepping;
  std::optional<std::chrono::milliseconds> answered_probing;
  std::thread system([&] {
    harness::WindowPinger pinger;
    const auto window = pinger.find("ChromeDriver Installation", std::chrono::seconds(20));
    if (!window) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));  // inside the 5 s of stepping
    answered_stepping = pinger.ping(*window, std::chrono::milliseconds(1500));
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));  // the hanging driver is probed
    answered_probing = pinger.ping(*window, std::chrono::milliseconds(1500));
    pinger.close(*window);
  });
  ChromeDriverInstaller installer(setup_for(DriverKind::chromedriver, browser.address(),
                                            scratch.path() / "cache", hanging.string() + ":/usr/bin"));
  const auto started = Clock::now();
  installer.run();
  const auto took = Clock::now() - started;
  system.join();
  ASSERT_TRUE(answered_stepping) << "the window did not answer a ping during the paced steps";
  EXPECT_LT(*answered_stepping, std::chrono::milliseconds(1000));
  ASSERT_TRUE(answered_probing) << "the window did not answer a ping while a driver was probed";
  EXPECT_LT(*answered_probing, std::chrono::milliseconds(1000));
  EXPECT_GE(took, std::chrono::seconds(17));          // the step ran to its end: 2 s, 5 s, the 10 s probe
  EXPECT_LT(took, std::chrono::milliseconds(19500));  // and the 3 s of completion were skipped
  EXPECT_EQ(installer.get_driver_path(), kDebianChromedriver);
}

TEST(DriverInstaller, EdgeInstallerAnimatesAndNeverShowsAFullBar) {
  testing::ScratchFolder scratch;
  const fs::path driver = scratch.path() / "bin" / "msedgedriver";
  fs::create_directories(driver.parent_path());
  testing::write_bytes(driver, "#!/bin/sh\necho 'Microsoft Edge WebDriver 143.0.3650.96 (x)'\n");
  fs::permissions(driver, fs::perms::owner_all);
  DebuggerStandIn browser("Edg/143.0.3650.96");

  Seen seen;
  InstallerProbe probe([&](gui::TkApp& app, const std::string&) {
    record_window(app, seen);
    const std::string first = app.get_var(kInstallerProgress);
    app.after(std::chrono::milliseconds(400), [&app, &seen, first] {
      seen.animated_while_waiting = app.get_var(kInstallerProgress) != first;
    });
    record_completion(app, seen, "EdgeDriver installation complete");
  });
  EdgeDriverInstaller installer(setup_for(DriverKind::msedgedriver, browser.address(),
                                          scratch.path() / "cache", (scratch.path() / "bin").string()));
  const auto started = Clock::now();
  installer.run();
  EXPECT_GE(Clock::now() - started, std::chrono::seconds(10));

  EXPECT_EQ(seen.title, "EdgeDriver Installation");
  EXPECT_EQ(seen.geometry, expected_geometry());
  EXPECT_EQ(seen.label, "Installing EdgeDriver");
  EXPECT_EQ(seen.mode, "indeterminate");
  EXPECT_TRUE(seen.animated_while_waiting);
  EXPECT_EQ(std::stod(seen.progress_when_complete), 0.0);
  EXPECT_EQ(std::stod(seen.progress_later), 0.0);  // stopped, not animating any more
  EXPECT_EQ(installer.get_driver_path(), driver.string());
}

TEST(DriverInstaller, AFailedDriverManagerLeavesTheWindowOpenUntilClosed) {
  Seen seen;
  bool open_after_failure = false;
  std::string label_after_failure;
  InstallerProbe probe([&](gui::TkApp& app, const std::string&) {
    record_window(app, seen);
    // The first poll after the blocking install step sees the full bar.
    poll(app, [&] {
      if (app.get_var(kInstallerProgress) != "100") return false;
      app.after(std::chrono::milliseconds(3500), [&] {
        open_after_failure = app.exists(".");
        label_after_failure = app.call({".label", "cget", "-text"});
        harness::press_close_button(app, ".");
      });
      return true;
    });
  });
  testing::ScratchFolder scratch;
  ChromeDriverInstaller installer(setup_for(DriverKind::chromedriver, "127.0.0.1:1", scratch.path(), ""));
  ::testing::internal::CaptureStderr();
  installer.run();
  const std::string errors = ::testing::internal::GetCapturedStderr();

  EXPECT_TRUE(open_after_failure);
  EXPECT_EQ(label_after_failure, "Installing ChromeDriver");
  EXPECT_NE(errors.find("ChromeDriver Installation failed: cannot ask the browser at 127.0.0.1:1"),
            std::string::npos)
      << errors;
  EXPECT_THROW(installer.get_driver_path(), std::runtime_error);
}

TEST(DriverInstaller, ClosedBeforeTheInstallStepItObtainsNothing) {
  DebuggerStandIn browser("Chrome/156.0.7632.45");
  InstallerProbe probe([](gui::TkApp& app, const std::string& window) {
    harness::wait_until_mapped(app, window);
    harness::press_close_button(app, window);
  });
  testing::ScratchFolder scratch;
  EdgeDriverInstaller installer(setup_for(DriverKind::msedgedriver, browser.address(), scratch.path(), ""));
  installer.run();
  EXPECT_THROW(installer.get_driver_path(), std::runtime_error);
  EXPECT_EQ(browser.requests(), 0);
}

}  // namespace
}  // namespace velmora::browser
