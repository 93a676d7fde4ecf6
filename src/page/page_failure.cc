#include "page/page_failure.h"

#include <utility>

#include "coordination/status_file.h"
#include "session/orderly_end.h"

namespace velmora::page {
namespace {

PageFailureHook& installed_hook() {
  static PageFailureHook hook;
  return hook;
}

}  // namespace

PageFailureHookScope::PageFailureHookScope(PageFailureHook hook)
    : previous_(std::exchange(installed_hook(), std::move(hook))) {}

PageFailureHookScope::~PageFailureHookScope() {
  installed_hook() = std::move(previous_);
}

std::string module_message(std::string_view operation, std::string_view message) {
  std::string text(module_name);
  text += ' ';
  text += operation;
  text += "(): ";
  text += message;
  return text;
}

void page_failure_stop(Operator& op, std::ostream& console, const std::string& console_text,
                       const std::string& box_text) {
  // Flushed before the box, which may stay open for hours, so the controller sees the line at once.
  console << console_text << std::endl;
  if (const PageFailureHook& hook = installed_hook()) {
    try {
      hook(console_text);
    } catch (...) {  // the stop must still show its box and write "stop"
    }
  }
  op.message_box("Error", box_text, MessageKind::error);
  update_trade_status("stop");
  throw OrderlyEnd(0);
}

}  // namespace velmora::page
