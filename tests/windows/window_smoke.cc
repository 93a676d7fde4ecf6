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

constexpr auto kShownFor = std::chrono::milliseconds(500);
constexpr const char* kBoxTitle = "Velmora smoke box";

// Standard message boxes are the system's own dialogs: closed as a user would, through their OK button.
void press_ok_of_box() {
#ifdef _WIN32
  std::wstring title(kBoxTitle, kBoxTitle + std::char_traits<char>::length(kBoxTitle));
  if (HWND box = ::FindWindowW(L"#32770", title.c_str()); box != nullptr) {
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
#endif
}

void close_after_a_moment(TkApp& app, const std::string& window) {
  app.after(kShownFor, [&app, window] {
    if (window == velmora::gui::kMessageBoxWindow) {
      std::printf("shown: message box\n");
      press_ok_of_box();
      return;
    }
    app.update_idletasks();
    std::printf("shown: %s %sx%s mapped=%s\n", window.c_str(), app.call({"winfo", "width", window}).c_str(),
                app.call({"winfo", "height", window}).c_str(),
                app.call({"winfo", "ismapped", window}).c_str());
    app.call({"destroy", window});
  });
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
