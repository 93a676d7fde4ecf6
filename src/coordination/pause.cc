#include "coordination/pause.h"

#include "coordination/closing_sequences.h"

namespace velmora::coordination {

void launch_pause_status(const PauseNotice& show_notice, const Sleeper& sleep,
                         const std::filesystem::path& file) {
  if (!pause_requested(file)) return;
  closing::pause([&] { show_notice(std::string(kPauseMessage)); }, [&] { hold_until_resume(sleep, file); },
                 file);
}

void hold_until_resume(const Sleeper& sleep, const std::filesystem::path& file) {
  int failed_polls = 0;
  for (;;) {
    try {
      if (resume_requested(file)) return;
      failed_polls = 0;
    } catch (const std::exception& e) {
      // A file briefly missing while the controller replaces it is no resume yet; one that stays
      // unreadable would hold the agent without a word, so that is said.
      if (++failed_polls == kLastingReadFailures) {
        say_once(StatusNotice::unreadable_while_held,
                 std::string(e.what()) + "; still waiting for \"resume\" in it");
      }
    }
    sleep(kHoldPollInterval);
  }
}

}  // namespace velmora::coordination
