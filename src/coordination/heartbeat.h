// The heartbeat: a small file of the agent's own beside the status file, replaced whole at every step and
// every few seconds of any wait, so that a controller tells a hung agent from one waiting on a long trade.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace velmora::coordination {

inline constexpr std::string_view kHeartbeatFile = "agent_heartbeat.txt";

// The longest the file goes without a write while the agent lives: every wait refreshes it more often.
inline constexpr std::chrono::seconds kHeartbeatInterval{5};

enum class AgentActivity {
  attaching,       // reaching the browser, reading the settings and the page at start-up
  trading,         // a step of a cycle: setting the period, typing the stake, booking
  waiting_result,  // the order is placed; the trade's result is awaited until about result_due
  paused,          // held by the controller's pause until it writes "resume"
  holding,         // the next order waits for the page's payout rate to come back up to the least set
  window,          // a window is on screen and waits for the operator
  ending,          // the session has ended; the agent is closing
};

std::string_view activity_text(AgentActivity activity);

struct HeartbeatState {
  AgentActivity activity = AgentActivity::attaching;
  int trade = 0;  // the trade being placed or awaited; 0 before the first
  std::optional<std::chrono::system_clock::time_point> result_due;
  std::string window;            // the title of the window on screen
  int last_booked = 0;           // the last trade booked in the journal; 0 before the first
  std::string hold_reason = {};  // why the agent holds its order, while holding
};

// The file's text: one "KEY: value" line each, every key always present, empty where it does not apply:
// PID, STATE, TRADE, RESULT_DUE, WINDOW, LAST_BOOKED, HOLD_REASON, UPDATED; times in UTC as the journal
// writes them.
std::string heartbeat_text(long pid, const HeartbeatState& state, std::chrono::system_clock::time_point now);

// What a later start takes from the heartbeat the last one left: the time until which it waited for a
// trade's result, or why a due time it gives is not waited for.
struct DueReading {
  std::optional<std::chrono::system_clock::time_point> due;
  std::string note;  // one line; empty when there is nothing to say
};

// The RESULT_DUE of a heartbeat whose STATE is waiting_result, when it is no more than longest_wait after
// the heartbeat's UPDATED time and after now: a result is never due longer after the write that announced
// it than a trade lasts, so a later time is a clock gone back or a file made by hand, and would hold the
// start for as long. Such a time, or a RESULT_DUE or UPDATED that does not read as a time, gives no due
// and a note saying what was not taken; any other STATE, or an empty RESULT_DUE, gives neither.
DueReading awaited_result_due(std::string_view heartbeat, std::chrono::seconds longest_wait,
                              std::chrono::system_clock::time_point now);

class Heartbeat {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // Writes nothing until the first set(). The file is the agent's own: a symbolic link at its name is
  // replaced, never written through. A folder, FIFO or other odd kind there, or a file that cannot be
  // written, costs one warning line on err; the agent goes on, since the heartbeat must never stop a trade.
  Heartbeat(std::filesystem::path file, long pid, std::ostream& err,
            Clock clock = std::chrono::system_clock::now);

  // The session's own step. While a window is up the step is kept and written once the window has gone.
  void set(const HeartbeatState& state);
  // The same state with a fresh time: the waits call it.
  void refresh();
  // A window shown (and shown still, on each of its timer's ticks) or gone.
  void window(const std::string& title, bool shown);

  // The session's last step, whatever window is over it.
  const HeartbeatState& step() const { return step_; }

 private:
  void write();

  std::filesystem::path file_;
  long pid_;
  std::ostream& err_;
  Clock clock_;
  HeartbeatState step_;   // the session's last step
  HeartbeatState shown_;  // what the file says: the step, or the window over it
  bool started_ = false;
  bool in_window_ = false;
  bool warned_ = false;
};

}  // namespace velmora::coordination
