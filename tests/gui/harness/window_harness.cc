#include "gui/harness/window_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "coordination/status_file.h"
#include "coordination/status_lines.h"

namespace velmora::harness {
namespace {

using coordination::kStatusFile;
using coordination::trade_status_value;

constexpr auto kPatience = std::chrono::seconds(10);

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

ScopedProbe::ScopedProbe(Drive drive) : drive_(std::move(drive)) {
  gui::set_window_probe([this](gui::TkApp& app, const std::string& window) {
    ++runs_;
    drive_(app, window);
    app.after(kPatience, [&app, window] {
      if (!app.exists(window)) return;
      ADD_FAILURE() << "the window " << window << " was left open; closing it";
      app.call({"destroy", window});
    });
  });
}

ScopedProbe::~ScopedProbe() {
  gui::set_window_probe(nullptr);
}

void wait_until_mapped(gui::TkApp& app, const std::string& window) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    app.update();
    if (app.exists(window) && app.call({"winfo", "ismapped", window}) == "1") {
      app.update();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "the window " << window << " never reached the screen";
}

WindowStanding standing_once_mapped(gui::TkApp& app, const std::string& window, TopmostRequests& topmost) {
  wait_until_mapped(app, window);
  WindowStanding standing;
  standing.status = trade_status();
  standing.title = app.call({"wm", "title", window});
  standing.geometry = app.call({"wm", "geometry", window});
  standing.rootx = std::stoi(app.call({"winfo", "rootx", window}));
  standing.rooty = std::stoi(app.call({"winfo", "rooty", window}));
  standing.topmost = topmost.asked_by(app, window);
  standing.grab = app.call({"grab", "current"});
  standing.owner_state = app.call({"wm", "state", "."});
  return standing;
}

void save_screenshot(gui::TkApp& app, const std::string& window, const std::string& name) {
  app.update();
  const std::filesystem::path folder =
      std::filesystem::path(env_or_empty("VELMORA_BINARY_DIR")) / "gui-screenshots";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / (name + ".png");
  std::ostringstream command;
  command << "import -window root -crop " << app.call({"winfo", "width", window}) << 'x'
          << app.call({"winfo", "height", window}) << '+' << app.call({"winfo", "rootx", window}) << '+'
          << app.call({"winfo", "rooty", window}) << " '" << file.string() << "'";
  EXPECT_EQ(std::system(command.str().c_str()), 0) << command.str();
  EXPECT_TRUE(std::filesystem::exists(file)) << file;
}

void write_status_file(std::string_view status) {
  std::ofstream out(kStatusFile, std::ios::binary | std::ios::trunc);
  out << "BOT_NAME: velmora\nTRADE_STATUS: " << status << "\nACCOUNT: demo\n";
  ASSERT_TRUE(out.good());
}

std::string trade_status() {
  std::ifstream in(kStatusFile, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return trade_status_value(text).value_or("<no TRADE_STATUS line>");
}

std::string fixture(const std::string& name) {
  return (std::filesystem::path(env_or_empty("VELMORA_SOURCE_DIR")) / "tests" / "fixtures" / name).string();
}

}  // namespace velmora::harness
