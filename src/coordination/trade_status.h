// The statuses of the status file's TRADE_STATUS line, as one type: the values the agent writes and the
// ones it looks for from the controller, each with its text in the file.
#pragma once

#include <string_view>

namespace velmora::coordination {

enum class TradeStatus {
  idle,        // a window is up and trading waits on the operator
  active,      // trading goes on, or has just ended behind an end window
  none,        // the agent has finished after an end window or the fatal box
  stop,        // the agent stops: a failure, a page-failure stop, the capital dialog cancelled
  resume,      // the operator accepted the capital dialog; from the controller, the end of a hold
  pause,       // from the controller: hold before the next trade
  hold_pause,  // the agent holds until the controller writes "resume"
};

// The status's text in the file: "idle", "active", "none", "stop", "resume", "pause", "hold_pause".
std::string_view trade_status_text(TradeStatus status);

}  // namespace velmora::coordination
