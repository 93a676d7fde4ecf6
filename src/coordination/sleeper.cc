#include "coordination/sleeper.h"

#include <thread>

namespace velmora::coordination {

void sleep_for_real(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace velmora::coordination
