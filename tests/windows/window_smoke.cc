// Shows each window that the Windows build can show, for a moment each, closes it, and reports on standard
// output what it saw. Run from the packaged folder, it also proves that Tcl and Tk find their script
// libraries beside the program.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "gui/message_box.h"
#include "gui/script_library.h"
#include "gui/tk_app.h"
#include "platform/executable_folder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using velmora::gui::MainWindow;

std::string text_of(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}
using velmora::gui::TkApp;

constexpr auto kPollEvery = std::chrono::milliseconds(100);
constexpr auto kShownFor = std::chrono::milliseconds(300);
constexpr int kPollsBeforeGivingUp = 300;
constexpr const char* kBoxTitle = "Velmora smoke box";

// Standard message boxes are the system's own dialogs: found by their title and closed as a user would,
// through their OK button. False while the box is not on the screen yet.
bool press_ok_of_box() {
#ifdef _WIN32
  std::wstring title(kBoxTitle, kBoxTitle + std::char_traits<char>::length(kBoxTitle));
  HWND box = ::FindWindowW(L"#32770", title.c_str());
  if (box == nullptr || !::IsWindowVisible(box)) return false;
  ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  std::printf("shown: message box\n");
  return true;
#else
  return false;
#endif
}

// Waits for the window to reach the screen (a loaded machine may take a while), shows it for a moment,
// reports its size and closes it; a window that never appears is closed all the same and reported unmapped.
void close_once_shown(TkApp& app, const std::string& window, int polls_left) {
  if (window == velmora::gui::kMessageBoxWindow) {
    if (!press_ok_of_box() && polls_left > 0) {
      app.after(kPollEvery, [&app, window, polls_left] { close_once_shown(app, window, polls_left - 1); });
    }
    return;
  }
  app.update_idletasks();
  const std::string mapped = app.call({"winfo", "ismapped", window});
  if (mapped != "1" && polls_left > 0) {
    app.after(kPollEvery, [&app, window, polls_left] { close_once_shown(app, window, polls_left - 1); });
    return;
  }
  app.after(kShownFor, [&app, window, mapped] {
    std::printf("shown: %s %sx%s mapped=%s\n", window.c_str(), app.call({"winfo", "width", window}).c_str(),
                app.call({"winfo", "height", window}).c_str(), mapped.c_str());
    app.call({"destroy", window});
  });
}

void close_after_a_moment(TkApp& app, const std::string& window) {
  close_once_shown(app, window, kPollsBeforeGivingUp);
}

}  // namespace

int main() {
  try {
    std::printf("folder: %s\n", text_of(velmora::platform::executable_folder()).c_str());
    if (const auto library = velmora::gui::script_library()) {
      std::printf("tcl library: %s\n", text_of(library->tcl).c_str());
    } else {
      std::printf("tcl library: installed\n");
    }
    std::fflush(stdout);
    velmora::gui::set_window_probe(close_after_a_moment);
    {
      TkApp app("Velmora smoke window", MainWindow::shown);
      std::printf("windowing system: %s\n", app.call({"tk", "windowingsystem"}).c_str());
      app.call({"wm", "title", ".", "Velmora smoke window"});
      app.call({"wm", "attributes", ".", "-topmost", "1"});
      app.call({"label", ".text", "-text", "Zoë Ärnström ✓", "-font", "{yu gothic ui} 14 bold"});
      app.call({"ttk::progressbar", ".progress", "-length", "240", "-value", "40"});
      app.call({"button", ".ok", "-text", "OK", "-width", "10"});
      app.call({"pack", ".text", ".progress", ".ok", "-padx", "12", "-pady", "6"});
      app.run_until_gone(".");
    }
    velmora::gui::message_box(kBoxTitle, "A standard message box of the Windows build.",
                              velmora::gui::Icon::info);
    std::printf("smoke: every window shown and closed\n");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_smoke: %s\n", e.what());
    return 1;
  }
}
