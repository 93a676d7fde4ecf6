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

void DriverInstaller::install_driver() {
  gui::TkApp& app = *app_;
  // The steps only pace the display: the window is redrawn but handles no input meanwhile.
  for (int step = 0; step < kSteps; ++step) {
    set_progress(progress_ + 10);
    app.update_idletasks();
    std::this_thread::sleep_for(kStepPause);
  }
  try {
    driver_path_ = obtain_driver(setup_).string();
  } catch (const std::exception& error) {
    std::cerr << texts_.title << " failed: " << error.what() << std::endl;
    return;  // the window stays until the operator closes it
  }
  if (texts_.animated_bar) {
    app.call({".bar", "stop"});
    set_progress(0);
  } else {
    set_progress(100);
  }
  app.call({".label", "configure", "-text", texts_.complete});
  app.after(kCloseDelay, [&app] { app.call({"destroy", "."}); });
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
