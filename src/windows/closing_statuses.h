// The statuses that close an end window or the fatal message box: "active", a second's wait, "none".
#pragma once

#include <chrono>

#include "coordination/pause.h"

namespace velmora {

inline constexpr std::chrono::milliseconds kClosingWait{1000};

// Writes "active", waits kClosingWait through `sleep`, writes "none".
void write_closing_statuses(const Sleeper& sleep);

}  // namespace velmora
