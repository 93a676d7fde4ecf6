// The session end windows: a small dark window that tells the operator why trading has ended and waits
// until it is dismissed, then reports the end in the status file.
#pragma once

#include <string>

#include "coordination/sleeper.h"
#include "session/operator.h"

namespace velmora::windows {

// The picture behind the end windows, in the working folder.
inline constexpr const char* kEndWindowPicture = "image_bg.png";

// Shows the window inside closing::end_window (its wait through `sleep`) until OK or the close button
// dismisses it. A picture that cannot be shown costs one "Error loading image: " line on standard
// output; the window opens without it.
void show_end_window(const std::string& title, const std::string& header, const std::string& body,
                     const std::string& profit_text,
                     const coordination::Sleeper& sleep = coordination::sleep_for_real);

// "Profit: $" and the amount with exactly two decimals: 7.5 -> "Profit: $7.50", -3 -> "Profit: $-3.00".
std::string profit_line(double net_profit);

void show_target_profit_window(double total_profit,
                               const coordination::Sleeper& sleep = coordination::sleep_for_real);
void show_zero_balance_window(const coordination::Sleeper& sleep = coordination::sleep_for_real);
void show_out_of_recovery_fund_window(const coordination::Sleeper& sleep = coordination::sleep_for_real);

// The words of the end at an operator's limit: "Stake limit reached", "Session loss limit reached".
std::string limit_window_text(session::SessionLimit limit);
// The end at an operator's limit, with the session's net profit.
void show_limit_window(session::SessionLimit limit, double net_profit,
                       const coordination::Sleeper& sleep = coordination::sleep_for_real);

}  // namespace velmora::windows
