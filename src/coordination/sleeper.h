// The waits of the windows and the pause hold, handed in as a function so tests can run them without
// really sleeping.
#pragma once

#include <chrono>
#include <functional>

namespace velmora::coordination {

// Blocks for the given time; tests hand in one that does not really sleep.
using Sleeper = std::function<void(std::chrono::milliseconds)>;

void sleep_for_real(std::chrono::milliseconds duration);

}  // namespace velmora::coordination
