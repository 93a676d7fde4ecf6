// The fatal message box: a standard box that tells the operator why the agent stops, reports the end
// in the status file and ends the session in the orderly way.
#pragma once

#include <string>

#include "coordination/sleeper.h"
#include "session/operator.h"

namespace velmora::windows {

inline constexpr const char* kOverBalanceTitle = "Trade Capital Error";
inline constexpr const char* kOverBalanceMessage =
    "Trade Capital is larger than available funds. Top up your account or reduce your Trade Capital.";

// Shows the box of the given kind inside closing::end_window, then throws OrderlyEnd{0}.
[[noreturn]] void show_fatal_message(const std::string& title, const std::string& message,
                                     session::MessageKind error_type = session::MessageKind::info,
                                     const coordination::Sleeper& sleep = coordination::sleep_for_real);

// The error box for a trade capital above the balance.
[[noreturn]] void show_over_balance_box(const coordination::Sleeper& sleep = coordination::sleep_for_real);

}  // namespace velmora::windows
