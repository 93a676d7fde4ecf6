// The last resort of the attachment: a small window with a time-driven progress display while the
// driver manager obtains a driver matching the installed browser, and the path it gave.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "browser/driver_manager.h"

namespace velmora::gui {
class TkApp;
}

namespace velmora::browser {

struct InstallerTexts {
  std::string title;
  std::string installing;
  std::string complete;
  bool animated_bar;  // indeterminate and animated, instead of determinate and filled at the end
};

// Common to both installers: build the window, run it, wait 2 s, step the bar ten times with 500 ms
// pauses, ask the driver manager, show completion for 3 s. A failed driver manager leaves the window
// open until the operator closes it and is reported on standard error.
class DriverInstaller {
 public:
  DriverInstaller(InstallerTexts texts, DriverManagerSetup setup);
  virtual ~DriverInstaller();
  DriverInstaller(const DriverInstaller&) = delete;
  DriverInstaller& operator=(const DriverInstaller&) = delete;

  // Runs the window's event loop until the window has been destroyed.
  void run();
  // The driver manager's path. Throws std::runtime_error when none was obtained.
  std::string get_driver_path() const;

 protected:
  void init_gui();
  void install_driver();

 private:
  void set_progress(int value);
  void keep_processing_messages();
  void pause_responsive(std::chrono::milliseconds pause);

  InstallerTexts texts_;
  DriverManagerSetup setup_;
  std::unique_ptr<gui::TkApp> app_;
  int progress_ = 0;
  std::optional<std::string> driver_path_;
  std::chrono::steady_clock::time_point last_processed_{};
  bool close_requested_ = false;  // during the install step, acted on once it has returned
};

class ChromeDriverInstaller : public DriverInstaller {
 public:
  explicit ChromeDriverInstaller(DriverManagerSetup setup = chrome_manager_setup());
};

class EdgeDriverInstaller : public DriverInstaller {
 public:
  explicit EdgeDriverInstaller(DriverManagerSetup setup = edge_manager_setup());
};

// The installer window's Tk path and the Tcl variable its bar is bound to, for tests.
inline constexpr const char* kInstallerWindow = ".";
inline constexpr const char* kInstallerProgress = "::velmora::install_progress";

}  // namespace velmora::browser
