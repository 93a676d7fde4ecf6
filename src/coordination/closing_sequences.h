// The statuses the agent writes around its windows and stops, each sequence in this one place under its
// own name: a window or a stop says which sequence it runs, and the order the controller sees reads here.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include "coordination/sleeper.h"
#include "coordination/status_file.h"

namespace velmora::coordination::closing {

using Step = std::function<void()>;

// The wait between "active" and "none" after an end window or the fatal box.
inline constexpr std::chrono::milliseconds kClosingWait{1000};

// An end window or the fatal box: "idle", the window until it is dismissed, "active", kClosingWait
// through `sleep`, "none".
void end_window(const Step& window, const Sleeper& sleep);

// A stop test's end: "idle", the page reloaded (a step that may do nothing), the end window (which runs
// end_window itself), then "active" once more.
void stop_test_end(const Step& reload, const Step& window);

// The pause asked for by the controller: the notice (which calls pause_notice_up once it is built) until
// OK, then "hold_pause", then the hold until "resume".
void pause(const Step& notice, const Step& hold, const std::filesystem::path& file = kStatusFile);
// "idle", written by the pause notice once it is up, before it waits for OK.
void pause_notice_up();

// The trade-capital dialog: "idle" before it opens; Cancel writes "stop" while the dialog is still up;
// OK writes "resume" once it has gone.
void capital_dialog_opens();
void capital_dialog_cancelled();
void capital_dialog_accepted();
// A capital above the balance: "idle", then the fatal box, which runs end_window.
void over_balance(const Step& fatal_box);

// A failure that no operation handled: "stop" first, since the box that follows may stay up all night
// and the controller must not take the agent for a live one meanwhile. Throws what the write throws.
void failure_stop();

// A page-failure stop, once its line is printed: the evidence saved while the page still shows what went
// wrong (whatever it throws is ignored, so the stop still shows its box), the "Error" box until it is
// closed, then "stop". Returns the exit status: 0, an orderly end.
int page_failure(const Step& save_evidence, const Step& box);

}  // namespace velmora::coordination::closing
