// What the window manager does to find hung windows, from a connection of its own on another thread:
// a _NET_WM_PING that a window answers only while it processes its messages (Windows marks a window
// that stops doing so "Not Responding" in the same way).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace velmora::harness {

class WindowPinger {
 public:
  WindowPinger() : display_(XOpenDisplay(nullptr)) {
    if (display_ != nullptr) XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  }
  ~WindowPinger() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  WindowPinger(const WindowPinger&) = delete;
  WindowPinger& operator=(const WindowPinger&) = delete;

  // The top-level window titled title, waiting up to limit for it to appear.
  std::optional<::Window> find(const std::string& title, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (display_ != nullptr && std::chrono::steady_clock::now() < deadline) {
      ::Window root = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      std::optional<::Window> found;
      if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count && !found; ++i) {
          char* name = nullptr;
          if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
            if (title == name) found = children[i];
            XFree(name);
          }
        }
        if (children != nullptr) XFree(children);
      }
      if (found) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  // Pings window and returns how long it took to answer, or nothing within limit.
  std::optional<std::chrono::milliseconds> ping(::Window window, std::chrono::milliseconds limit) {
    const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    const Atom net_ping = XInternAtom(display_, "_NET_WM_PING", False);
    const long stamp = ++stamp_;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(net_ping);
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = static_cast<long>(window);
    const auto sent = std::chrono::steady_clock::now();
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
    while (std::chrono::steady_clock::now() - sent < limit) {
      while (XPending(display_) > 0) {
        XEvent reply{};
        XNextEvent(display_, &reply);
        if (reply.type == ClientMessage && reply.xclient.message_type == protocols &&
            static_cast<Atom>(reply.xclient.data.l[0]) == net_ping && reply.xclient.data.l[1] == stamp) {
          return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                       sent);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }

  // What the window manager sends when the operator presses the window's close button.
  void close(::Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
  }

 private:
  Display* display_;
  long stamp_ = 0;
};

}  // namespace velmora::harness
