// One short-lived Tk application: a fresh Tcl interpreter with Tk loaded, its main window and its event
// loop, all gone again with the object. Every window of the agent is one of these.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <initializer_list>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct Tcl_Interp;
struct Tcl_Obj;

namespace velmora::gui {

// A Tcl command that failed; the text names the command and carries Tcl's own message.
class TclError : public std::runtime_error {
 public:
  explicit TclError(const std::string& what, std::string reason = {})
      : std::runtime_error(what), reason_(std::move(reason)) {}
  // Tcl's own message, without the command and window: "couldn't open "image_bg.png": no such file ...".
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

enum class MainWindow {
  shown,   // the main window "." is the window itself
  hidden,  // "." is withdrawn before it reaches the screen and only owns the window
};

class TkApp {
 public:
  // Starts Tcl and Tk. `window_title` names the window in errors: without a display this throws
  // std::runtime_error "no display: cannot show the window '<title>'".
  TkApp(std::string window_title, MainWindow main_window);
  ~TkApp();
  TkApp(const TkApp&) = delete;
  TkApp& operator=(const TkApp&) = delete;

  // Runs one Tcl command. Each word reaches Tcl as one value and is never parsed as script, so any
  // text is safe as a word. Returns the command's result; throws TclError when it fails, or the
  // failure of a C++ action that the command ran.
  std::string call(std::initializer_list<std::string_view> words);
  std::string call(const std::vector<std::string>& words);

  // Registers a Tcl command `name` that runs `action` in C++: button -command, wm protocol handlers.
  // A failure of the action stops the event loop and comes out of run_until_gone or call.
  void command(const std::string& name, std::function<void()> action);

  // Global Tcl variables, for widgets bound through -variable / -textvariable.
  void set_var(const std::string& name, std::string_view value);
  void set_var(const std::string& name, double value);
  std::string get_var(const std::string& name);

  // Runs `action` once, `delay` from now, inside this application's event loop.
  void after(std::chrono::milliseconds delay, std::function<void()> action);

  // Processes pending events (update) or only pending redraws and layout (update idletasks).
  void update();
  void update_idletasks();

  int screen_width();
  int screen_height();
  bool exists(const std::string& window);

  // Handles events until `window` has been destroyed.
  void run_until_gone(const std::string& window);

  // Runs a command that runs a window's own loop until it is dismissed (tk_messageBox), so that the
  // window probe sees `window` too.
  std::string call_modal(const std::string& window, const std::vector<std::string>& words);

  const std::string& window_title() const { return window_title_; }
  Tcl_Interp* interp() { return interp_; }

 private:
  struct Action;
  struct Timer;
  static int run_action(void* client_data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
  static void fire_timer(void* client_data);
  void guarded(const std::function<void()>& action);
  void rethrow_pending();
  void arm_probe(const std::string& window);
  // Runs a window's loop with the window watch told around it and ticking through it.
  template <typename Loop>
  auto watched(Loop&& loop);
  void arm_watch_tick(const std::shared_ptr<bool>& running);

  std::string window_title_;
  Tcl_Interp* interp_ = nullptr;
  std::exception_ptr pending_;
  std::list<std::unique_ptr<Action>> actions_;
  std::list<std::unique_ptr<Timer>> timers_;
};

// A Tcl list of the given words, quoted as Tcl quotes them: for option values that are lists, such
// as a font description.
std::string tcl_list(const std::vector<std::string>& words);

// Seam for tests: called with the application and the window's path once inside the event loop of
// every window that is run (run_until_gone, call_modal). Empty by default.
using WindowProbe = std::function<void(TkApp& app, const std::string& window)>;
void set_window_probe(WindowProbe probe);

// Told with the application's window title when a window's loop starts (shown true), again every
// kWindowWatchInterval while it runs, and once with shown false when it has ended: the heartbeat's view of
// the windows, which block the agent's one thread for as long as the operator takes. Must not throw.
using WindowWatch = std::function<void(const std::string& title, bool shown)>;
inline constexpr std::chrono::milliseconds kWindowWatchInterval{2000};
void set_window_watch(WindowWatch watch);

}  // namespace velmora::gui
