// The limits an operator may set on a session: no stake above MAX_STAKE, no order whose loss would take
// the session's net loss past MAX_SESSION_LOSS (both end the session before the order), and no order while
// the page's payout rate is below MIN_PAYOUT_RATE (the order is held until it is back).
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "coordination/sleeper.h"
#include "session/broker.h"
#include "session/operator.h"
#include "session/settings.h"

namespace velmora::session {

// The limit the next order would pass, with what it would pass it by.
struct LimitPassed {
  SessionLimit limit = SessionLimit::stake;
  double bound = 0;         // the limit as set
  double stake = 0;         // the order's stake
  double loss_if_lost = 0;  // the session's net loss should this order lose
};

// The first limit (MAX_STAKE, then MAX_SESSION_LOSS) that an order of this stake would pass, compared in
// whole cents so that a limit met exactly lets the order go; nothing when none is set or none passed.
// The session's net loss is starting_balance - tracked_balance, which a profit makes negative.
std::optional<LimitPassed> limit_passed(const Settings& settings, double stake, double starting_balance,
                                        double tracked_balance);

// One line for the console and the ladder preview, naming the limit and the trade it stops:
// "MAX_STAKE 20: the session ends before trade 6, whose stake 24.31 is above it".
std::string limit_passed_text(const LimitPassed& passed, int trade);

// The limit test before an order. When the order of this stake would pass a limit it prints the line of
// limit_passed_text, runs closing::stop_test_end with a page reload for a real account and the limit's end
// window with the session's net profit, and returns true. Otherwise nothing happens and the result is
// false.
bool limit_status(Broker& broker, Operator& op, const Settings& settings, double stake,
                  double starting_balance, double tracked_balance, int trade, std::ostream& out);

// True when a payout rate read from the page is below the least set. A rate read from "+80%" and one
// written as 0.8 may differ in the last bit, so a thousandth of a percent is allowed.
bool rate_below_least(double rate, double min_rate);

// Why the order is held: "the payout rate 0.78 is below MIN_PAYOUT_RATE 0.8".
std::string rate_hold_reason(double rate, double min_rate);

// How a hold for the payout rate ended.
enum class RateHold {
  not_needed,   // MIN_PAYOUT_RATE is not set, or the rate was at least that from the start
  rate_back,    // the rate came back up to it
  pause_asked,  // the controller wrote "pause" while the order was held
};

// What the hold does besides reading the rate: its one-second wait, telling the heartbeat why it holds
// (each poll), and looking for the controller's pause.
struct RateHoldSteps {
  coordination::Sleeper sleep;
  std::function<void(const std::string& reason)> holding;
  std::function<bool()> pause_asked;
};

// Before an order with MIN_PAYOUT_RATE set: reads the page's payout rate; below the least, edition amber
// first switches to the top pair when the rate is not the usual one and reads again; while it is still
// below, tells why and polls about once a second (the pause, then the rate) until the rate is back or
// the controller asks for a pause. Writes nothing to the status file.
RateHold hold_for_payout_rate(Broker& broker, const Settings& settings, const RateHoldSteps& steps);

}  // namespace velmora::session
