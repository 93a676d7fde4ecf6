#include "gui/harness/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <tcl.h>
#include <tk.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace velmora::harness {

namespace {

Display* as_display(void* display) {
  return static_cast<Display*>(display);
}

// Tk keeps a toplevel inside a wrapper window of its own, a child of the root; the wrapper carries the
// window-manager properties and is what a window manager talks to.
::Window wrapper_of(Display* display, gui::TkApp& app, const std::string& window) {
  const auto inner = static_cast<::Window>(std::stoul(app.call({"winfo", "id", window}), nullptr, 16));
  ::Window root = 0;
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, inner, &root, &parent, &children, &count) == 0) return inner;
  if (children != nullptr) XFree(children);
  return parent == root ? inner : parent;
}

}  // namespace

void press_close_button(gui::TkApp& app, const std::string& window) {
  Display* display = Tk_Display(Tk_MainWindow(app.interp()));
  const ::Window wrapper = wrapper_of(display, app, window);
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

TopmostRequests::TopmostRequests() : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) throw std::runtime_error("the topmost watch cannot open the display");
  XSelectInput(as_display(display_), DefaultRootWindow(as_display(display_)), SubstructureNotifyMask);
  XSync(as_display(display_), False);
}

TopmostRequests::~TopmostRequests() {
  XCloseDisplay(as_display(display_));
}

bool TopmostRequests::asked_by(gui::TkApp& app, const std::string& window) {
  Display* display = as_display(display_);
  XSync(Tk_Display(Tk_MainWindow(app.interp())), False);
  XSync(display, False);
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    constexpr long kAdd = 1;
    if (event.type == ClientMessage && event.xclient.message_type == state &&
        event.xclient.data.l[0] == kAdd &&
        (static_cast<Atom>(event.xclient.data.l[1]) == above ||
         static_cast<Atom>(event.xclient.data.l[2]) == above)) {
      asking_.insert(event.xclient.window);
    }
  }
  const ::Window wrapper = wrapper_of(display, app, window);
  if (asking_.count(wrapper) > 0) return true;

  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, wrapper, state, 0, 64, False, XA_ATOM, &type, &format, &count, &remaining,
                         &data) == Success &&
      data != nullptr) {
    const auto* atoms = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == above;
    XFree(data);
  }
  return found;
}

}  // namespace velmora::harness
