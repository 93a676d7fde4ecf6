// Shows every operator window as the agent shows it, on whatever screen it runs on, and checks that each
// one shows all of its text and buttons: the window is as large as its contents request, every widget in
// it is on screen and inside it, and its size is its 96 DPI size grown by the screen's factor. Prints one
// line per window and exits 1 when any window fails. Runs on Linux (Xvfb at a chosen DPI) and under Wine
// (a prefix at a chosen LogPixels).
// Usage: window_fit [--picture PNG] [--shots DIR]
//   --picture: the end windows' background, copied into the working folder.
//   --shots:   before closing each window, print "shot: NAME X Y WIDTH HEIGHT" and wait until
//              DIR/NAME.png exists: the caller takes the picture from outside.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "browser/download_window.h"
#include "browser/driver_installer.h"
#include "coordination/status_file.h"
#include "gui/message_box.h"
#include "gui/screen_scale.h"
#include "gui/tk_app.h"
#include "platform/atomic_file.h"
#include "windows/custom_dialog.h"
#include "windows/end_windows.h"
#include "windows/pause_notice.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
using velmora::gui::TkApp;

constexpr auto kPoll = std::chrono::milliseconds(100);
constexpr int kPatiencePolls = 300;

struct Options {
  std::optional<fs::path> picture;
  std::optional<fs::path> shots;
};

// Where a window of the given size stands on the screen at the given factor, as "+x+y".
using Place =
    std::function<std::string(int screen_width, int screen_height, int width, int height, double factor)>;

std::string place_text(int x, int y) {
  return "+" + std::to_string(x) + "+" + std::to_string(y);
}

// Centred across the screen, its top a quarter of its height above a third of the way down.
std::string upper_middle(int screen_width, int screen_height, int width, int height, double /*factor*/) {
  return place_text(screen_width / 2 - width / 2, screen_height / 3 - height / 4);
}

// One window: how the agent shows it, its size at 96 DPI (0: its contents' natural size), where it stands
// (nothing for the system's own message box) and the button that closes it ("" when the window has none
// and goes as a window manager closes it).
struct Case {
  std::string name;
  int width96 = 0;
  int height96 = 0;
  Place place;
  std::string close_button;
  std::function<void()> show;
};

int failures = 0;

void report(const std::string& name, const std::string& line, bool ok) {
  std::printf("fit: %s %s %s\n", ok ? "ok  " : "FAIL", name.c_str(), line.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

int number(TkApp& app, const std::string& what, const std::string& window) {
  return std::stoi(app.call({"winfo", what, window}));
}

std::vector<std::string> descendants(TkApp& app, const std::string& window) {
  std::vector<std::string> found;
  std::istringstream children(app.call({"winfo", "children", window}));
  for (std::string child; children >> child;) {
    if (app.call({"winfo", "toplevel", child}) != window) continue;  // a window of its own
    found.push_back(child);
    for (const std::string& inner : descendants(app, child)) found.push_back(inner);
  }
  return found;
}

// A widget that pack or place had no room for is unmapped, and one that sticks out is cut off.
std::string cut_widgets(TkApp& app, const std::string& window) {
  const int left = number(app, "rootx", window);
  const int top = number(app, "rooty", window);
  const int right = left + number(app, "width", window);
  const int bottom = top + number(app, "height", window);
  std::string cut;
  for (const std::string& widget : descendants(app, window)) {
    const int x = number(app, "rootx", widget);
    const int y = number(app, "rooty", widget);
    const bool inside = x >= left && y >= top && x + number(app, "width", widget) <= right &&
                        y + number(app, "height", widget) <= bottom;
    if (app.call({"winfo", "ismapped", widget}) != "1" || !inside) cut += " " + widget;
  }
  return cut;
}

void check_tk_window(TkApp& app, const Case& c, const std::string& window) {
  const velmora::gui::ScreenScale scale = velmora::gui::ScreenScale::of(app);
  const int width = number(app, "width", window);
  const int height = number(app, "height", window);
  const int wanted_width = number(app, "reqwidth", window);
  const int wanted_height = number(app, "reqheight", window);
  // The 96 DPI size grown by the factor, unless the contents ask for more.
  const int planned_width = c.width96 == 0 ? wanted_width : std::max(scale.px(c.width96), wanted_width);
  const int planned_height = c.height96 == 0 ? wanted_height : std::max(scale.px(c.height96), wanted_height);
  const std::string cut = cut_widgets(app, window);
  const std::string geometry = app.call({"wm", "geometry", window});
  const std::string planned_place =
      c.place ? c.place(app.screen_width(), app.screen_height(), width, height, scale.factor()) : "";
  const bool placed =
      geometry.size() >= planned_place.size() &&
      geometry.compare(geometry.size() - planned_place.size(), planned_place.size(), planned_place) == 0;
  std::ostringstream line;
  line << "factor " << scale.factor() << " size " << width << "x" << height << " requested " << wanted_width
       << "x" << wanted_height << " planned " << planned_width << "x" << planned_height << " geometry "
       << geometry << " planned place " << planned_place;
  if (!cut.empty()) line << " cut:" << cut;
  report(c.name, line.str(),
         width >= wanted_width && height >= wanted_height && width == planned_width &&
             height == planned_height && cut.empty() && placed);
}

#ifdef _WIN32
// Windows draws the standard message box itself: every control must lie in its client area, and its
// text must fit the control that shows it.
HWND message_box_window() {
  HWND box = ::FindWindowW(L"#32770", nullptr);
  return box != nullptr && ::IsWindowVisible(box) ? box : nullptr;
}

struct BoxCheck {
  HWND box;
  RECT client;
  std::string cut;
};

BOOL CALLBACK check_control(HWND control, LPARAM data) {
  auto* check = reinterpret_cast<BoxCheck*>(data);
  if (!::IsWindowVisible(control)) return TRUE;
  RECT rect;
  ::GetWindowRect(control, &rect);
  ::MapWindowPoints(nullptr, check->box, reinterpret_cast<POINT*>(&rect), 2);
  wchar_t text[512] = {};
  ::GetWindowTextW(control, text, 511);
  char text_utf8[1024] = {};
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, text_utf8, sizeof text_utf8, nullptr, nullptr);
  if (rect.left < check->client.left || rect.top < check->client.top || rect.right > check->client.right ||
      rect.bottom > check->client.bottom) {
    check->cut += std::string(" '") + text_utf8 + "' outside";
  }
  if (text[0] != L'\0') {
    HDC dc = ::GetDC(control);
    auto font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
    HGDIOBJ old = ::SelectObject(dc, font);
    RECT needed{0, 0, rect.right - rect.left, 0};
    ::DrawTextW(dc, text, -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    if (needed.bottom > rect.bottom - rect.top || needed.right > rect.right - rect.left) {
      check->cut += std::string(" '") + text_utf8 + "' needs " + std::to_string(needed.right) + "x" +
                    std::to_string(needed.bottom);
    }
  }
  return TRUE;
}

bool check_message_box(const Case& c, std::vector<int>& place) {
  HWND box = message_box_window();
  if (box == nullptr) return false;
  BoxCheck check{box, {}, {}};
  ::GetClientRect(box, &check.client);
  ::EnumChildWindows(box, check_control, reinterpret_cast<LPARAM>(&check));
  RECT outer;
  ::GetWindowRect(box, &outer);
  place = {outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top};
  std::ostringstream line;
  line << "dpi " << ::GetDpiForWindow(box) << " size " << place[2] << "x" << place[3];
  if (!check.cut.empty()) line << " cut:" << check.cut;
  report(c.name, line.str(), check.cut.empty());
  return true;
}

void close_message_box() {
  ::PostMessageW(message_box_window(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}
#endif

// Waits inside the window's loop until the outside has saved DIR/NAME.png, then runs `done`.
void after_shot(TkApp& app, const fs::path& file, int polls_left, const std::function<void()>& done) {
  if (fs::exists(file) || polls_left == 0) {
    if (polls_left == 0) report(file.stem().string(), "no picture was taken", false);
    done();
    return;
  }
  app.after(kPoll, [&app, file, polls_left, done] { after_shot(app, file, polls_left - 1, done); });
}

void ask_for_shot(TkApp& app, const Options& options, const std::string& name, const std::vector<int>& place,
                  const std::function<void()>& done) {
  if (!options.shots) {
    done();
    return;
  }
  std::printf("shot: %s %d %d %d %d\n", name.c_str(), place[0], place[1], place[2], place[3]);
  std::fflush(stdout);
  after_shot(app, *options.shots / (name + ".png"), kPatiencePolls, done);
}

void close_tk_window(TkApp& app, const Case& c, const std::string& window) {
  if (!app.exists(window)) return;
  if (c.close_button.empty()) {
    app.call({"destroy", window});
  } else {
    app.call({c.close_button, "invoke"});
  }
}

void when_shown(TkApp& app, const Case& c, const std::string& window, const Options& options,
                int polls_left) {
  auto again = [&app, &c, window, &options, polls_left] {
    app.after(kPoll, [&app, &c, window, &options, polls_left] {
      when_shown(app, c, window, options, polls_left - 1);
    });
  };
  if (window == velmora::gui::kMessageBoxWindow && !app.exists(window)) {
#ifdef _WIN32
    std::vector<int> place;
    if (check_message_box(c, place)) {
      ask_for_shot(app, options, c.name, place, close_message_box);
      return;
    }
#endif
    if (polls_left > 0) again();
    return;
  }
  app.update_idletasks();
  if (app.call({"winfo", "ismapped", window}) != "1" && polls_left > 0) {
    again();
    return;
  }
  app.update();
  check_tk_window(app, c, window);
  const std::vector<int> place{number(app, "rootx", window), number(app, "rooty", window),
                               number(app, "width", window), number(app, "height", window)};
  ask_for_shot(app, options, c.name, place, [&app, &c, window] { close_tk_window(app, c, window); });
}

void show_download_window() {
  TkApp app("ChromeDriver Downloader", velmora::gui::MainWindow::shown);
  velmora::browser::build_download_window(app, {"ChromeDriver Downloader", "Downloading ChromeDriver..."});
  app.run_until_gone(velmora::browser::kDownloadWindow);
}

void show_installer_window() {
  velmora::browser::DriverManagerSetup nowhere;
  nowhere.debugger_address = "127.0.0.1:9";  // the install step, should it come, fails at once
  velmora::browser::ChromeDriverInstaller installer(nowhere);
  installer.run();
}

std::vector<Case> every_window() {
  const velmora::coordination::Sleeper no_wait = [](std::chrono::milliseconds) {};
  return {
      {"trade-capital-dialog", 400, 0,
       [](int sw, int sh, int w, int h, double) { return place_text(sw / 2 - w / 2, sh / 2 - h / 2); },
       ".note.buttons.ok", [] { velmora::windows::show_capital_dialog(); }},
      {"pause-notice", 360, 110,
       [](int sw, int sh, int w, int, double f) {
         return place_text((sw - w) / 2, (sh - static_cast<int>(std::lround(200 * f))) / 2);
       },
       ".pause.ok", [] { velmora::windows::show_pause_notice("Trading has been paused."); }},
      {"target-profit-reached", 400, 200, upper_middle, ".content.buttons.ok",
       [no_wait] { velmora::windows::show_target_profit_window(1234.5, no_wait); }},
      {"zero-balance", 400, 200, upper_middle, ".content.buttons.ok",
       [no_wait] { velmora::windows::show_zero_balance_window(no_wait); }},
      {"out-of-recovery-fund", 400, 200, upper_middle, ".content.buttons.ok",
       [no_wait] { velmora::windows::show_out_of_recovery_fund_window(no_wait); }},
      {"session-loss-limit-reached", 400, 200, upper_middle, ".content.buttons.ok",
       [no_wait] {
         velmora::windows::show_limit_window(velmora::session::SessionLimit::session_loss, -1234.5, no_wait);
       }},
      {"error-box", 0, 0, nullptr, std::string(velmora::gui::kMessageBoxWindow) + ".ok",
       [] {
         velmora::gui::message_box("Trade Capital Error",
                                   "Trade Capital is larger than available funds. Top up your account or "
                                   "reduce your Trade Capital.",
                                   velmora::gui::Icon::error);
       }},
      {"download-window", 320, 110, upper_middle, "", show_download_window},
      {"installer-window", 300, 110, upper_middle, "", show_installer_window},
  };
}

Options read_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--picture") {
      options.picture = fs::u8path(argv[i + 1]);
    } else if (option == "--shots") {
      options.shots = fs::u8path(argv[i + 1]);
    } else {
      throw std::runtime_error("unknown option " + option);
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = read_options(argc, argv);
    velmora::platform::replace_file(velmora::coordination::kStatusFile,
                                    "BOT_NAME: fit\nTRADE_STATUS: none\n");
    fs::remove(velmora::windows::kEndWindowPicture);
    if (options.picture) fs::copy_file(*options.picture, velmora::windows::kEndWindowPicture);
    const std::vector<Case> cases = every_window();
    for (const Case& c : cases) {
      bool probed = false;
      velmora::gui::set_window_probe([&](TkApp& app, const std::string& window) {
        probed = true;
        when_shown(app, c, window, options, kPatiencePolls);
      });
      c.show();
      if (!probed) report(c.name, "was never shown", false);
    }
    velmora::gui::set_window_probe(nullptr);
    std::printf("fit: %d of %zu windows failed\n", failures, cases.size());
    return failures == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_fit: %s\n", e.what());
    return 1;
  }
}
