// What a window manager does to and sees of a Tk window: pressing its title-bar close button, and its
// requests to stay above the other windows. Apart from the rest of the harness, since the X11 headers it
// needs define macros that clash with GoogleTest's names.
#pragma once

#include <set>
#include <string>

#include "gui/tk_app.h"

namespace velmora::harness {

// Sends the window the WM_DELETE_WINDOW message that a window manager sends for the title-bar close
// button, then lets the window handle it.
void press_close_button(gui::TkApp& app, const std::string& window);

// Watches the screen, from a connection of its own, for windows asking to be kept above the others.
// Without a window manager Tk cannot read that state back, so the request itself is what is checked.
// Make it before the window is built.
class TopmostRequests {
 public:
  TopmostRequests();
  ~TopmostRequests();
  TopmostRequests(const TopmostRequests&) = delete;
  TopmostRequests& operator=(const TopmostRequests&) = delete;

  // True when the window's _NET_WM_STATE holds _NET_WM_STATE_ABOVE (Tk sets it before the window is
  // first mapped) or the window has asked the window manager to add it (Tk does so once it is mapped).
  bool asked_by(gui::TkApp& app, const std::string& window);

 private:
  void* display_;
  std::set<unsigned long> asking_;
};

}  // namespace velmora::harness
