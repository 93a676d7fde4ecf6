#include "browser/driver_installer.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "gui/placement.h"
#include "gui/screen_scale.h"
#include "gui/tk_app.h"

namespace velmora::browser {
namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 110;
constexpr auto kStartDelay = std::chrono::milliseconds(2000);
constexpr int kSteps = 10;
constexpr auto kStepPause = std::chrono::milliseconds(500);
constexpr auto kCloseDelay = std::chrono::milliseconds(3000);

}  // namespace

DriverInstaller::DriverInstaller(InstallerTexts texts, DriverManagerSetup setup)
    : texts_(std::move(texts)), setup_(std::move(setup)) {
  app_ = std::make_unique<gui::TkApp>(texts_.title, gui::MainWindow::shown);
  app_->call({"wm", "title", ".", texts_.title});
  init_gui();
}

DriverInstaller::~DriverInstaller() = default;

void DriverInstaller::init_gui() {
  gui::TkApp& app = *app_;
  const gui::ScreenScale scale = gui::ScreenScale::of(app);
  app.call({"wm", "attributes", ".", "-topmost", "1"});
  app.call({"ttk::label", ".label", "-text", texts_.installing});
  app.call({"pack", ".label", "-pady", scale.text(10)});
  app.set_var(kInstallerProgress, "0");
  app.call({"ttk::progressbar", ".bar", "-orient", "horizontal", "-length", scale.text(200), "-mode",
            texts_.animated_bar ? "indeterminate" : "determinate", "-maximum", "100", "-variable",
            kInstallerProgress});
  app.call({"pack", ".bar", "-pady", scale.text(10)});
  if (texts_.animated_bar) app.call({".bar", "start", "10"});
  gui::size_and_place(app, ".", scale, {kWidth, kHeight}, [&app](gui::WindowSize size) {
    return gui::upper_middle_geometry(app.screen_width(), app.screen_height(), size.width, size.height);
  });
  app.after(kStartDelay, [this] { install_driver(); });
}

void DriverInstaller::set_progress(int value) {
  progress_ = value;
  app_->set_var(kInstallerProgress, std::to_string(value));
}

// During the install step the window goes on processing the system's messages, so that Windows
// never takes it for hung, but takes no input: a busy cover holds the pointer, and a close request is
// kept until the step has returned.
void DriverInstaller::keep_processing_messages() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_processed_ < std::chrono::milliseconds(50)) return;
  last_processed_ = now;
  app_->update();
}

void DriverInstaller::pause_responsive(std::chrono::milliseconds pause) {
  const auto until = std::chrono::steady_clock::now() + pause;
  while (std::chrono::steady_clock::now() < until) {
    keep_processing_messages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void DriverInstaller::install_driver() {
  gui::TkApp& app = *app_;
  // The window may have been closed in the same round of events that brought the step due.
  if (!app.exists(kInstallerWindow)) return;
  close_requested_ = false;
  app.command("::velmora::installer_close", [this] { close_requested_ = true; });
  app.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", "::velmora::installer_close"});
  app.call({"tk", "busy", "hold", "."});
  const auto finish = [&] {
    app.call({"tk", "busy", "forget", "."});
    app.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", ""});
    if (close_requested_) app.call({"destroy", "."});
  };
  // The steps only pace the display.
  for (int step = 0; step < kSteps; ++step) {
    set_progress(progress_ + 10);
    app.update_idletasks();
    pause_responsive(kStepPause);
  }
  DriverManagerSetup setup = setup_;
  setup.sources.limits.while_waiting = [this] { keep_processing_messages(); };
  try {
    driver_path_ = obtain_driver(setup).string();
  } catch (const std::exception& error) {
    std::cerr << texts_.title << " failed: " << error.what() << std::endl;
    finish();
    return;  // the window stays until the operator closes it
  }
  finish();
  if (close_requested_) return;
  if (texts_.animated_bar) {
    app.call({".bar", "stop"});
    set_progress(0);
  } else {
    set_progress(100);
  }
  app.call({".label", "configure", "-text", texts_.complete});
  app.after(kCloseDelay, [&app] {
    if (app.exists(kInstallerWindow)) app.call({"destroy", kInstallerWindow});
  });
}

void DriverInstaller::run() {
  app_->run_until_gone(kInstallerWindow);
}

std::string DriverInstaller::get_driver_path() const {
  if (!driver_path_) throw std::runtime_error(texts_.title + " obtained no driver path");
  return *driver_path_;
}

ChromeDriverInstaller::ChromeDriverInstaller(DriverManagerSetup setup)
    : DriverInstaller({"ChromeDriver Installation", "Installing ChromeDriver",
                       "ChromeDriver installation complete", false},
                      std::move(setup)) {}

EdgeDriverInstaller::EdgeDriverInstaller(DriverManagerSetup setup)
    : DriverInstaller(
          {"EdgeDriver Installation", "Installing EdgeDriver", "EdgeDriver installation complete", true},
          std::move(setup)) {}

}  // namespace velmora::browser
