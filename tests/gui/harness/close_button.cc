// Kept apart from the GoogleTest code, whose names the X11 macros would clobber.
#include <tcl.h>
#include <tk.h>

#include <chrono>
#include <string>
#include <thread>

#include "gui/harness/window_harness.h"

namespace velmora::harness {

void press_close_button(gui::TkApp& app, const std::string& window) {
  Display* display = Tk_Display(Tk_MainWindow(app.interp()));
  const auto wrapper = static_cast<::Window>(std::stoul(app.call({"wm", "frame", window}), nullptr, 16));
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = wrapper;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, wrapper, False, NoEventMask, &event);
  XSync(display, False);
  // The message comes back through the server; a few rounds of events let Tk act on it.
  for (int round = 0; round < 5 && app.exists(window); ++round) {
    app.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace velmora::harness
