// The platform's standard message box, shown as a window of its own.
#pragma once

#include <string>

namespace velmora::gui {

enum class Icon { info, error };

// Shows a modal box with the icon, title, text and a single OK button, owned by a hidden always-on-top
// main window so that it stays above the other windows, and returns once it has been dismissed,
// however that was done.
void message_box(const std::string& title, const std::string& text, Icon icon);

// The path of the box on systems where Tk draws it itself (X11); tests look for it there.
inline constexpr const char* kMessageBoxWindow = ".__tk__messagebox";

}  // namespace velmora::gui
