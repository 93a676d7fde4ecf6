// Driving real Tk windows in tests: a probe that runs inside a window's own event loop once it is on
// screen, the close button pressed as a window manager presses it, screenshots, and the status file.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "coordination/sleeper.h"
#include "fakes/work_folder.h"
#include "gui/harness/window_manager.h"
#include "gui/tk_app.h"

namespace velmora::harness {

using Drive = std::function<void(gui::TkApp& app, const std::string& window)>;

// Installs `drive` as the window probe for the lifetime of the object. A window that `drive` leaves
// open is closed a few seconds later and the test fails, so a broken window never hangs a test.
class ScopedProbe {
 public:
  explicit ScopedProbe(Drive drive);
  ~ScopedProbe();
  ScopedProbe(const ScopedProbe&) = delete;
  ScopedProbe& operator=(const ScopedProbe&) = delete;
  int runs() const { return runs_; }

 private:
  Drive drive_;
  int runs_ = 0;
};

// Handles events until the window exists and is mapped; fails the test after a few seconds.
void wait_until_mapped(gui::TkApp& app, const std::string& window);

// How a mapped window stands: the status file while it is up, its title and place, whether it asked to
// stay on top, which window holds the grab ("" for none) and the state of the hidden main window ".".
struct WindowStanding {
  std::string status, title, geometry, grab, owner_state;
  int rootx = 0, rooty = 0;
  bool topmost = false;
};

// Waits until the window is mapped (as wait_until_mapped), then reads how it stands.
WindowStanding standing_once_mapped(gui::TkApp& app, const std::string& window, TopmostRequests& topmost);

// Saves what the screen shows of the window as <build>/gui-screenshots/<name>.png.
void save_screenshot(gui::TkApp& app, const std::string& window, const std::string& name);

// The status file in the working folder, as the controller leaves it and as the agent rewrites it.
void write_status_file(std::string_view trade_status);
// The value of its TRADE_STATUS line.
std::string trade_status();

// The folder of the fixture files.
std::string fixture(const std::string& name);

// Each window test runs in a fresh working folder holding a status file that says "pause".
class WindowTest : public ::testing::Test {
 protected:
  WindowTest() { write_status_file("pause"); }

 private:
  fakes::WorkFolder work_;
};

// A wait that does not really wait: it notes the status in the file and the time asked for.
struct RecordingSleep {
  std::vector<std::pair<std::string, std::chrono::milliseconds>> waits;
  coordination::Sleeper bind() {
    return [this](std::chrono::milliseconds duration) { waits.emplace_back(trade_status(), duration); };
  }
};

// A wait that returns at once, for tests that do not look at the closing statuses.
inline coordination::Sleeper no_wait() {
  return [](std::chrono::milliseconds) {};
}

}  // namespace velmora::harness
