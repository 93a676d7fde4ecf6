// Pausing between trades at the controller's request: the pause check at the start of each cycle and the
// hold that lasts until the controller writes "resume".
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "coordination/sleeper.h"
#include "coordination/status_file.h"

namespace velmora::coordination {

// Shows the pause notice with the given message and returns once the operator has dismissed it.
using PauseNotice = std::function<void(const std::string& message)>;

inline constexpr std::string_view kPauseMessage = "Trading has been paused.";
inline constexpr std::chrono::milliseconds kHoldPollInterval{1000};

// Returns at once, writing nothing, unless a TRADE_STATUS line says "pause". Then it runs closing::pause
// with the notice and hold_until_resume. Throws std::runtime_error naming the file when the status file
// is missing or cannot be read or written at the check.
void launch_pause_status(const PauseNotice& show_notice, const Sleeper& sleep = sleep_for_real,
                         const std::filesystem::path& file = kStatusFile);

// Polls in a row that find the file unreadable before the hold says so, once.
inline constexpr int kLastingReadFailures = 10;

// Polls for "resume": at once, then once per interval, without a time limit. Writes nothing. A file
// that stays missing or unreadable for kLastingReadFailures polls is said once; the hold goes on.
void hold_until_resume(const Sleeper& sleep = sleep_for_real,
                       const std::filesystem::path& file = kStatusFile);

}  // namespace velmora::coordination
