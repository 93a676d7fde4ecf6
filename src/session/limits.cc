#include "session/limits.h"

#include <cmath>

#include "coordination/pause.h"
#include "session/stake_rules.h"
#include "text/number_text.h"

namespace velmora::session {
namespace {

long long cents(double amount) {
  return std::llround(amount * 100);
}

}  // namespace

bool rate_below_least(double rate, double min_rate) {
  return rate < min_rate - 1e-5;
}

std::optional<LimitPassed> limit_passed(const Settings& settings, double stake, double starting_balance,
                                        double tracked_balance) {
  const double loss_if_lost = starting_balance - tracked_balance + stake;
  if (settings.max_stake && cents(stake) > cents(*settings.max_stake)) {
    return LimitPassed{SessionLimit::stake, *settings.max_stake, stake, loss_if_lost};
  }
  if (settings.max_session_loss && cents(loss_if_lost) > cents(*settings.max_session_loss)) {
    return LimitPassed{SessionLimit::session_loss, *settings.max_session_loss, stake, loss_if_lost};
  }
  return std::nullopt;
}

std::string limit_passed_text(const LimitPassed& passed, int trade) {
  const std::string before = ": the session ends before trade " + std::to_string(trade) + ", whose ";
  if (passed.limit == SessionLimit::stake) {
    return "MAX_STAKE " + text::fixed_two(passed.bound) + before + "stake " + text::fixed_two(passed.stake) +
           " is above it";
  }
  return "MAX_SESSION_LOSS " + text::fixed_two(passed.bound) + before + "stake " +
         text::fixed_two(passed.stake) + " would, if lost, bring the session's net loss to " +
         text::fixed_two(passed.loss_if_lost) + ", above it";
}

bool limit_status(Broker& broker, Operator& op, const Settings& settings, double stake,
                  double starting_balance, double tracked_balance, int trade, std::ostream& out) {
  const std::optional<LimitPassed> passed = limit_passed(settings, stake, starting_balance, tracked_balance);
  if (!passed) return false;
  out << limit_passed_text(*passed, trade) << '\n' << std::flush;
  end_session_with(broker, settings.account,
                   [&] { op.session_limit_reached(passed->limit, tracked_balance - starting_balance); });
  return true;
}

std::string rate_hold_reason(double rate, double min_rate) {
  return "the payout rate " + text::shortest_text(rate) + " is below MIN_PAYOUT_RATE " +
         text::shortest_text(min_rate);
}

RateHold hold_for_payout_rate(Broker& broker, const Settings& settings, const RateHoldSteps& steps) {
  if (!settings.min_payout_rate) return RateHold::not_needed;
  const double min_rate = *settings.min_payout_rate;
  double rate = broker.percent_decimal();
  if (!rate_below_least(rate, min_rate)) return RateHold::not_needed;
  if (settings.edition == Edition::amber && broker.rate_differs_from_usual()) {
    broker.pair_top();
    rate = broker.percent_decimal();
    if (!rate_below_least(rate, min_rate)) return RateHold::rate_back;
  }
  for (;;) {
    steps.holding(rate_hold_reason(rate, min_rate));
    steps.sleep(coordination::kHoldPollInterval);
    if (steps.pause_asked()) return RateHold::pause_asked;
    rate = broker.percent_decimal();
    if (!rate_below_least(rate, min_rate)) return RateHold::rate_back;
  }
}

}  // namespace velmora::session
