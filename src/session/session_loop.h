// The trading session: the start-up sequence and the endless cycle of one trade each, with every value
// that crosses cycles owned here, and the entry that main calls.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "coordination/heartbeat.h"
#include "coordination/sleeper.h"
#include "session/balance_check.h"
#include "session/books.h"
#include "session/broker.h"
#include "session/operator.h"
#include "session/record.h"
#include "session/settings.h"
#include "session/stake_rules.h"

namespace velmora::session {

std::string random_trade_direction();

struct Turn {
  std::string trade_type;
  int num_cons_losses;
};

// At the threshold the direction turns ("put" after "call", "call" after anything else) and the count
// restarts at 0; below it both come back unchanged.
Turn trade_based_on_losses(int num_cons_losses, const std::string& trade_type, int required_losses_to_switch);

// The page's balance text ("1,234.56") with its commas removed, as a number. Throws std::runtime_error
// quoting a text that is not a number.
double starting_balance_amount(const std::string& shown);

// The page's balance text with its commas removed, as a number; prints "Starting Balance <amount>".
// Throws std::runtime_error when the page gave no text or the text is not a number.
double read_starting_balance(Broker& broker, std::ostream& out);

// How a start ended, for the journal's marker: an orderly end leaves nothing to resume, a failure does.
enum class SessionEnd { orderly, failure };

// What tests put in place of the real clock and dice, and where main and tests hook into the cycle.
struct SessionSeams {
  coordination::Sleeper sleep = coordination::sleep_for_real;  // the hold loop's one-second wait
  std::function<std::string()> draw_direction = random_trade_direction;
  std::function<std::chrono::system_clock::time_point()> clock = std::chrono::system_clock::now;
  // Called by run_agent with the reason of a failure that no operation handled, before the "Error" box,
  // only once the browser is attached, and with the line of a page-failure stop before its box: where
  // the page's evidence is saved. It must not throw; whatever it throws is reported (after a failure) or
  // ignored (after a page-failure stop).
  std::function<void(const std::string& reason)> before_failure_box;

  // Each step of the session, for the heartbeat: attaching, a cycle's step, the result wait, the pause.
  std::function<void(const coordination::HeartbeatState&)> heartbeat;
  // For a session of the earlier agent, which recorded no intents: the time the heartbeat it left said it
  // expected a result. The balance is read once that has passed, so an open trade has settled first.
  std::optional<std::chrono::system_clock::time_point> left_result_due;
  // Called by run_agent once, when the start ends in any way but a setting that cannot be used, after the
  // record has its end and before the windows of that end. Must not throw.
  std::function<void(SessionEnd end, const std::string& note)> session_ended;
  // The operator's yes to the trade-capital dialog, kept from one session to the next: whether it is
  // there (asked at a fresh start's trade-capital step, whatever the capital), and keeping it once the
  // operator has ticked "Keep choice as default". Unset: nothing is remembered or kept.
  std::function<bool()> answer_remembered;
  std::function<void()> remember_answer;
  // Where the session's notes go (an order placed again, a balance that differs under warn): stderr.
  std::ostream* notes = nullptr;
  // An order the page ignored is about to be placed again (for the journal's order_retry row).
  std::function<void(const OrderRetry&)> order_retried;
};

// Start-up from the starting balance on, then cycles until a stop test ends the session by throwing
// OrderlyEnd. Every other failure passes through. The record is open; err takes the lines for the
// operator (how a resume went).
[[noreturn]] void run_session(Broker& broker, Operator& op, SessionRecord& record, const Settings& settings,
                              std::ostream& out, std::ostream& err, const SessionSeams& seams = {});

// The settings' environment texts as a JSON object, as the record keeps them: every setting that is set.
std::string settings_json(const Environment& env);

// The whole agent: judge the settings, attach, print the settings' lines, open the record, run the
// session. Returns the exit status: an orderly end's own (0); 0 after a page-failure stop, once
// closing::page_failure has run with before_failure_box as its evidence step; 2 for a setting that
// cannot be used, with one line on err and
// no status write; 1 for any other failure, after a line on err, closing::failure_stop and then an
// "Error" box with the reason.
int run_agent(const Environment& env, const std::function<Broker&()>& attach, Operator& op,
              SessionRecord& record, std::ostream& out, std::ostream& err, const SessionSeams& seams = {});

}  // namespace velmora::session
