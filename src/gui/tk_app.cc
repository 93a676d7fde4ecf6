#include "gui/tk_app.h"

#include <tcl.h>
#include <tk.h>

#include <mutex>
#include <utility>

#include "gui/script_library.h"

namespace velmora::gui {
namespace {

WindowProbe& window_probe() {
  static WindowProbe probe;
  return probe;
}

WindowWatch& window_watch() {
  static WindowWatch watch;
  return watch;
}

}  // namespace

void start_tcl() {
  static std::once_flag started;
  std::call_once(started, [] { Tcl_FindExecutable(nullptr); });
}

namespace {

std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// Owns references to the words of one command for the time of its call.
class Words {
 public:
  template <typename Range>
  explicit Words(const Range& words) {
    objects_.reserve(words.size());
    for (std::string_view word : words) {
      Tcl_Obj* object = Tcl_NewStringObj(word.data(), static_cast<int>(word.size()));
      Tcl_IncrRefCount(object);
      objects_.push_back(object);
    }
  }
  Words(const Words&) = delete;
  Words& operator=(const Words&) = delete;
  ~Words() {
    for (Tcl_Obj* object : objects_) {
      Tcl_DecrRefCount(object);
    }
  }
  int size() const { return static_cast<int>(objects_.size()); }
  Tcl_Obj* const* data() const { return objects_.data(); }

 private:
  std::vector<Tcl_Obj*> objects_;
};

std::string result_of(Tcl_Interp* interp) {
  return Tcl_GetStringResult(interp);
}

}  // namespace

struct TkApp::Action {
  TkApp* app;
  std::function<void()> run;
};

struct TkApp::Timer {
  TkApp* app;
  std::function<void()> run;
  Tcl_TimerToken token = nullptr;
  bool done = false;
};

TkApp::TkApp(std::string window_title, MainWindow main_window) : window_title_(std::move(window_title)) {
  start_tcl();
  interp_ = Tcl_CreateInterp();
  const std::optional<ScriptLibrary> library = script_library();
  try {
    if (library) {
      Tcl_SetVar(interp_, "tcl_library", utf8(library->tcl).c_str(), TCL_GLOBAL_ONLY);
    }
    if (Tcl_Init(interp_) != TCL_OK) {
      throw TclError("cannot start Tcl for the window '" + window_title_ + "': " + result_of(interp_));
    }
    if (library) {
      Tcl_SetVar(interp_, "tk_library", utf8(library->tk).c_str(), TCL_GLOBAL_ONLY);
    }
    if (Tk_Init(interp_) != TCL_OK) {
      const std::string reason = result_of(interp_);
      // Tk says "no display name and no $DISPLAY environment variable" or "couldn't connect to display".
      if (reason.find("display") != std::string::npos) {
        throw std::runtime_error("no display: cannot show the window '" + window_title_ + "'");
      }
      throw TclError("cannot start Tk for the window '" + window_title_ + "': " + reason);
    }
    // A failing background script must end the window's loop, not open Tk's error dialog.
    call({"namespace", "eval", "::velmora", ""});
    command("::velmora::background_error", [this] {
      // Once the main window is gone, scripts it left scheduled (a progress bar's next step, say) fail
      // only because it is gone: the window ended as it was meant to, not with an error.
      if (Tk_MainWindow(interp_) == nullptr) return;
      throw TclError("the window '" + window_title_ + "' failed: " + get_var("::velmora::error_message"));
    });
    call({"interp", "bgerror", "", "::velmora::report_background_error"});
    call({"proc", "::velmora::report_background_error", "message options",
          "set ::velmora::error_message $message; ::velmora::background_error"});
    if (main_window == MainWindow::hidden) {
      call({"wm", "withdraw", "."});
    }
  } catch (...) {
    Tcl_DeleteInterp(interp_);
    throw;
  }
}

TkApp::~TkApp() {
  for (const auto& timer : timers_) {
    if (!timer->done) {
      Tcl_DeleteTimerHandler(timer->token);
    }
  }
  if (Tk_MainWindow(interp_) != nullptr) {
    Words destroy(std::vector<std::string>{"destroy", "."});
    Tcl_EvalObjv(interp_, destroy.size(), destroy.data(), TCL_EVAL_GLOBAL);
  }
  // Lets Tk send the destruction to the display now, so the window leaves the screen at once. Bounded,
  // since a timer that keeps rescheduling itself would never let the queue run dry.
  for (int round = 0; round < 1000 && Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0; ++round) {
  }
  Tcl_DeleteInterp(interp_);
}

std::string TkApp::call(std::initializer_list<std::string_view> words) {
  return call(std::vector<std::string>(words.begin(), words.end()));
}

std::string TkApp::call(const std::vector<std::string>& words) {
  Words objects(words);
  const int code = Tcl_EvalObjv(interp_, objects.size(), objects.data(), TCL_EVAL_GLOBAL);
  rethrow_pending();
  if (code != TCL_OK) {
    throw TclError("the Tcl command '" + (words.empty() ? std::string() : words.front()) +
                       "' of the window '" + window_title_ + "' failed: " + result_of(interp_),
                   result_of(interp_));
  }
  return result_of(interp_);
}

// The action's own Tcl arguments are not used: buttons and protocol handlers pass none.
int TkApp::run_action(void* client_data, Tcl_Interp* /*interp*/, int /*objc*/, Tcl_Obj* const /*objv*/[]) {
  auto* action = static_cast<Action*>(client_data);
  action->app->guarded(action->run);
  return TCL_OK;
}

void TkApp::command(const std::string& name, std::function<void()> action) {
  actions_.push_back(std::make_unique<Action>(Action{this, std::move(action)}));
  Tcl_CreateObjCommand(interp_, name.c_str(), &TkApp::run_action, actions_.back().get(), nullptr);
}

void TkApp::set_var(const std::string& name, std::string_view value) {
  Tcl_Obj* object = Tcl_NewStringObj(value.data(), static_cast<int>(value.size()));
  if (Tcl_SetVar2Ex(interp_, name.c_str(), nullptr, object, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG) == nullptr) {
    rethrow_pending();
    throw TclError("cannot set the Tcl variable '" + name + "': " + result_of(interp_));
  }
  rethrow_pending();
}

void TkApp::set_var(const std::string& name, double value) {
  if (Tcl_SetVar2Ex(interp_, name.c_str(), nullptr, Tcl_NewDoubleObj(value),
                    TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG) == nullptr) {
    rethrow_pending();
    throw TclError("cannot set the Tcl variable '" + name + "': " + result_of(interp_));
  }
  rethrow_pending();
}

std::string TkApp::get_var(const std::string& name) {
  Tcl_Obj* object = Tcl_GetVar2Ex(interp_, name.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  if (object == nullptr) {
    throw TclError("cannot read the Tcl variable '" + name + "': " + result_of(interp_));
  }
  int length = 0;
  const char* text = Tcl_GetStringFromObj(object, &length);
  return {text, static_cast<std::size_t>(length)};
}

void TkApp::fire_timer(void* client_data) {
  auto* timer = static_cast<Timer*>(client_data);
  timer->done = true;
  timer->app->guarded(timer->run);
}

void TkApp::after(std::chrono::milliseconds delay, std::function<void()> action) {
  timers_.remove_if([](const std::unique_ptr<Timer>& timer) { return timer->done; });
  timers_.push_back(std::make_unique<Timer>(Timer{this, std::move(action)}));
  Timer* timer = timers_.back().get();
  timer->token = Tcl_CreateTimerHandler(static_cast<int>(delay.count()), &TkApp::fire_timer, timer);
}

void TkApp::update() {
  call({"update"});
}
void TkApp::update_idletasks() {
  call({"update", "idletasks"});
}

int TkApp::screen_width() {
  return std::stoi(call({"winfo", "screenwidth", "."}));
}
int TkApp::screen_height() {
  return std::stoi(call({"winfo", "screenheight", "."}));
}

bool TkApp::exists(const std::string& window) {
  Tk_Window main = Tk_MainWindow(interp_);
  if (main == nullptr) {
    return false;
  }
  const bool found = Tk_NameToWindow(interp_, window.c_str(), main) != nullptr;
  Tcl_ResetResult(interp_);
  return found;
}

template <typename Loop>
auto TkApp::watched(Loop&& loop) {
  if (!window_watch()) return loop();
  window_watch()(window_title_, true);
  auto running = std::make_shared<bool>(true);
  arm_watch_tick(running);
  struct Gone {
    std::shared_ptr<bool> running;
    std::string title;
    ~Gone() {
      *running = false;
      if (window_watch()) window_watch()(title, false);
    }
  } gone{running, window_title_};
  return loop();
}

void TkApp::arm_watch_tick(const std::shared_ptr<bool>& running) {
  after(kWindowWatchInterval, [this, running] {
    if (!*running || !window_watch()) return;
    window_watch()(window_title_, true);
    arm_watch_tick(running);
  });
}

void TkApp::run_until_gone(const std::string& window) {
  arm_probe(window);
  watched([&] {
    while (exists(window)) {
      Tcl_DoOneEvent(TCL_ALL_EVENTS);
      rethrow_pending();
    }
  });
}

std::string TkApp::call_modal(const std::string& window, const std::vector<std::string>& words) {
  arm_probe(window);
  return watched([&] { return call(words); });
}

void TkApp::guarded(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    if (!pending_) {
      pending_ = std::current_exception();
    }
  }
}

void TkApp::rethrow_pending() {
  if (pending_) {
    std::rethrow_exception(std::exchange(pending_, nullptr));
  }
}

void TkApp::arm_probe(const std::string& window) {
  if (!window_probe()) {
    return;
  }
  after(std::chrono::milliseconds(0), [this, window] { window_probe()(*this, window); });
}

std::string tcl_list(const std::vector<std::string>& words) {
  start_tcl();
  Words objects(words);
  Tcl_Obj* list = Tcl_NewListObj(objects.size(), objects.data());
  Tcl_IncrRefCount(list);
  int length = 0;
  const char* text = Tcl_GetStringFromObj(list, &length);
  std::string result(text, static_cast<std::size_t>(length));
  Tcl_DecrRefCount(list);
  return result;
}

void set_window_probe(WindowProbe probe) {
  window_probe() = std::move(probe);
}

void set_window_watch(WindowWatch watch) {
  window_watch() = std::move(watch);
}

}  // namespace velmora::gui
