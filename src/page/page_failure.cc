#include "page/page_failure.h"

#include "session/orderly_end.h"

namespace velmora::page {

using session::PageFailure;

std::string module_message(std::string_view operation, std::string_view message) {
  std::string text(module_name);
  text += ' ';
  text += operation;
  text += "(): ";
  text += message;
  return text;
}

void page_failure_stop(std::ostream& console, const std::string& console_text, const std::string& box_text) {
  // Flushed before the box, which may stay open for hours, so the controller sees the line at once.
  console << console_text << std::endl;
  throw PageFailure(console_text, box_text);
}

}  // namespace velmora::page
