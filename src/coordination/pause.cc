#include "coordination/pause.h"

#include <thread>

namespace velmora {

void sleep_for_real(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

void launch_pause_status(const PauseNotice& show_notice, const Sleeper& sleep,
                         const std::filesystem::path& file) {
  if (!pause_requested(file)) return;
  show_notice(std::string(kPauseMessage));
  update_trade_status("hold_pause", file);
  hold_until_resume(sleep, file);
}

void hold_until_resume(const Sleeper& sleep, const std::filesystem::path& file) {
  while (!check_resume_status(file)) sleep(kHoldPollInterval);
}

}  // namespace velmora
