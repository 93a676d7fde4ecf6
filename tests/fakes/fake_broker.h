// A scripted broker page: it answers from lists the test fills in and records every call in order.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>

#include "fakes/recorded_call.h"
#include "session/broker.h"

namespace velmora::fakes {

// Thrown when a test's script has no answer left, so an endless session loop stops where the script ends.
class ScriptEnded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FakeBroker : public session::Broker, public CallRecorder {
 public:
  std::optional<std::string> balance_text = "1,000.00";  // nothing: the balance could not be read
  double payout_rate = 0.85;                             // what percent_decimal reads
  std::deque<double> payouts;                            // one per get_payout, in order
  std::deque<bool> ignores;  // one per get_payout, before the payouts: true, the page ignored that order
  session::PayoutReading read_as;     // where and when each payout shows as read
  std::deque<bool> rate_off_answers;  // one per rate check; false once used up
  // The page's balance, one answer per page_balance (nothing: unreadable); balance_otherwise once used up.
  std::deque<std::optional<double>> balances;
  std::optional<double> balance_otherwise;
  // What closed_trade_since answers: the earlier process's trade as the page's watch timed it, or nothing.
  std::optional<session::PayoutReading> closed_since;

  std::optional<std::string> balance_start() override {
    record("balance_start");
    return balance_text;
  }
  double percent_decimal() override {
    record("percent_decimal");
    return payout_rate;
  }
  void time_period_check() override { record("time_period_check"); }
  void enter_trade_amount(double stake) override { record("enter_trade_amount", {amount_text(stake)}); }
  void enter_trade(const std::string& direction) override { record("enter_trade", {direction}); }
  session::PayoutReading get_payout(double /*stake*/) override {
    record("get_payout");
    if (!ignores.empty()) {
      const bool ignored = ignores.front();
      ignores.pop_front();
      if (ignored) throw session::OrderIgnored("get_payout(): the page ignored the order");
    }
    if (payouts.empty()) throw ScriptEnded("the scripted payouts have run out");
    session::PayoutReading reading = read_as;
    reading.amount = payouts.front();
    payouts.pop_front();
    return reading;
  }
  bool rate_differs_from_usual() override {
    record("percentage_check");
    if (rate_off_answers.empty()) return false;
    const bool off = rate_off_answers.front();
    rate_off_answers.pop_front();
    return off;
  }
  void pair_top() override { record("pair_top"); }
  void reload() override { record("reload"); }
  std::optional<double> page_balance() override {
    record("page_balance");
    if (balances.empty()) return balance_otherwise;
    const std::optional<double> balance = balances.front();
    balances.pop_front();
    return balance;
  }
  std::optional<session::PayoutReading> closed_trade_since(std::chrono::system_clock::time_point order_time,
                                                           double stake) override {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(order_time.time_since_epoch());
    record("closed_trade_since", {std::to_string(ms.count()), amount_text(stake)});
    return closed_since;
  }

  // The stakes typed, in order, as text.
  std::vector<std::string> stakes() const { return args_of("enter_trade_amount"); }
  // The directions traded, in order.
  std::vector<std::string> directions() const { return args_of("enter_trade"); }

 private:
  std::vector<std::string> args_of(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& call : calls_named(name)) out.push_back(call.args.at(0));
    return out;
  }
};

}  // namespace velmora::fakes
