// Shows each window that the Windows build can show, for a moment each, closes it, and reports on standard
// output what it saw. Run from the packaged folder, it also proves that Tcl and Tk find their script
// libraries beside the program.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "coordination/status_file.h"
#include "gui/message_box.h"
#include "gui/script_library.h"
#include "gui/tk_app.h"
#include "platform/atomic_file.h"
#include "platform/executable_folder.h"
#include "session/orderly_end.h"
#include "windows/tk_operator.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using velmora::gui::MainWindow;

// Tk's widget paths hold no spaces, so a list of them splits at spaces.
std::vector<std::string> split_words(const std::string& list) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : list + " ") {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

std::string text_of(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}
using velmora::gui::TkApp;

constexpr auto kPollEvery = std::chrono::milliseconds(100);
constexpr auto kShownFor = std::chrono::milliseconds(300);
constexpr int kPollsBeforeGivingUp = 300;
constexpr const char* kBoxTitle = "Velmora smoke box";

// Standard message boxes are the system's own dialogs: found by their window class and closed as a user
// would, through their OK button. False while the box is not on the screen yet.
bool press_ok_of_box() {
#ifdef _WIN32
  HWND box = ::FindWindowW(L"#32770", nullptr);
  if (box == nullptr || !::IsWindowVisible(box)) return false;
  ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  std::printf("shown: message box\n");
  return true;
#else
  return false;
#endif
}

// Closes a Tk window as the operator would: its OK button when it has one (the first button otherwise),
// else its close button's handler, else it goes.
void press_ok_of_window(TkApp& app, const std::string& window) {
  app.call({"proc", "velmora_smoke_buttons", "w",
            "set found {}\n"
            "foreach child [winfo children $w] {\n"
            "  if {[winfo class $child] in {Button TButton}} { lappend found $child }\n"
            "  lappend found {*}[velmora_smoke_buttons $child]\n"
            "}\n"
            "return $found"});
  std::string chosen;
  for (const std::string& button : split_words(app.call({"velmora_smoke_buttons", window}))) {
    if (chosen.empty() || app.call({button, "cget", "-text"}) == "OK") chosen = button;
  }
  if (!chosen.empty()) {
    app.call({chosen, "invoke"});
    return;
  }
  const std::string handler = app.call({"wm", "protocol", window, "WM_DELETE_WINDOW"});
  if (!handler.empty()) {
    app.call({"uplevel", "#0", handler});
  } else {
    app.call({"destroy", window});
  }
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
    std::printf("shown: %s \"%s\" %sx%s mapped=%s\n", window.c_str(),
                app.call({"wm", "title", window}).c_str(), app.call({"winfo", "width", window}).c_str(),
                app.call({"winfo", "height", window}).c_str(), mapped.c_str());
    std::fflush(stdout);
    press_ok_of_window(app, window);
  });
}

void close_after_a_moment(TkApp& app, const std::string& window) {
  close_once_shown(app, window, kPollsBeforeGivingUp);
}

// The controller's half of a pause: once the agent holds ("hold_pause"), "resume" is written.
class Controller {
 public:
  Controller() : thread_([this] { answer_holds(); }) {}
  ~Controller() {
    done_ = true;
    thread_.join();
  }

 private:
  void answer_holds() {
    while (!done_) {
      try {
        const std::string status = velmora::platform::read_file(velmora::coordination::kStatusFile);
        if (status.find("TRADE_STATUS: hold_pause") != std::string::npos) {
          velmora::platform::replace_file(velmora::coordination::kStatusFile,
                                          "BOT_NAME: smoke\r\nTRADE_STATUS: resume\r\n");
        }
      } catch (const std::exception&) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Every operator window, each run as the agent runs it (status writes and all) in the working folder.
void show_operator_windows() {
  Controller controller;
  velmora::windows::TkOperator desk([](std::chrono::milliseconds) {});
  const std::vector<std::pair<const char*, std::function<void()>>> windows = {
      {"trade capital dialog", [&] { desk.ask_trade_capital(); }},
      {"pause notice", [&] { desk.pause_resume_GUI("Paused by the smoke test"); }},
      {"target profit window", [&] { desk.display_target_profit_reached(12.5); }},
      {"zero balance window", [&] { desk.zero_balance(); }},
      {"recovery fund window", [&] { desk.out_of_recovery_fund_GUI(); }},
      {"limit window", [&] { desk.session_limit_reached(velmora::session::SessionLimit::stake, -20); }},
      {"error box",
       [&] {
         desk.message_box("Velmora smoke error", "An error box.", velmora::session::MessageKind::error);
       }},
  };
  for (const auto& [name, show] : windows) {
    try {
      show();
      std::printf("window: %s done\n", name);
    } catch (const velmora::session::OrderlyEnd&) {
      std::printf("window: %s done (orderly end)\n", name);
    }
    std::fflush(stdout);
  }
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
      app.call({"button", ".ok", "-text", "OK", "-width", "10", "-command", "destroy ."});
      app.call({"pack", ".text", ".progress", ".ok", "-padx", "12", "-pady", "6"});
      app.run_until_gone(".");
    }
    velmora::gui::message_box(kBoxTitle, "A standard message box of the Windows build.",
                              velmora::gui::Icon::info);
    std::printf("window: message box done\n");
    show_operator_windows();
    std::printf("smoke: every window shown and closed\n");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_smoke: %s\n", e.what());
    return 1;
  }
}
