#include "gui/message_box.h"

#include "gui/tk_app.h"

namespace velmora::gui {

void message_box(const std::string& title, const std::string& text, Icon icon) {
  TkApp app(title, MainWindow::hidden);
  app.call({"wm", "attributes", ".", "-topmost", "1"});
  app.call_modal(kMessageBoxWindow, {"tk_messageBox", "-parent", ".", "-title", title, "-message", text,
                                     "-icon", icon == Icon::error ? "error" : "info", "-type", "ok"});
}

}  // namespace velmora::gui
