// The pause notice: tells the operator that trading has been paused at the controller's request and
// waits until OK has been pressed; it is the notice step of closing::pause.
#pragma once

#include <string>

namespace velmora::windows {

inline constexpr const char* kPauseNoticeTitle = "Trading Paused";

// Shows the notice with `message`, runs closing::pause_notice_up once it is built, and returns when OK
// has been pressed; the title-bar close button does nothing. While it is up it holds the input grab.
void show_pause_notice(const std::string& message);

}  // namespace velmora::windows
