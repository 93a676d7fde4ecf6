#include "windows/fatal_message.h"

#include "coordination/closing_sequences.h"
#include "gui/message_box.h"
#include "session/orderly_end.h"

namespace velmora::windows {

namespace closing = coordination::closing;
using coordination::Sleeper;
using session::MessageKind;
using session::OrderlyEnd;

void show_fatal_message(const std::string& title, const std::string& message, MessageKind error_type,
                        const Sleeper& sleep) {
  closing::end_window(
      [&] {
        gui::message_box(title, message,
                         error_type == MessageKind::error ? gui::Icon::error : gui::Icon::info);
      },
      sleep);
  throw OrderlyEnd(0);
}

void show_over_balance_box(const Sleeper& sleep) {
  show_fatal_message(kOverBalanceTitle, kOverBalanceMessage, MessageKind::error, sleep);
}

}  // namespace velmora::windows
