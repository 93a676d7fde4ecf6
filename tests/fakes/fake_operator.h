// A recording operator: its windows return at once with the answers the test set, and every call is
// recorded in order. It writes nothing to the status file; the real windows do that themselves.
#pragma once

#include <optional>
#include <string>

#include "fakes/recorded_call.h"
#include "session/operator.h"
#include "session/orderly_end.h"

namespace velmora::fakes {

class FakeOperator : public Operator, public CallRecorder {
 public:
  // What check_trade_capital returns; when unset, the capital setting if above 0, else the balance, as
  // an operator accepting the dialog would settle it.
  std::optional<double> capital_answer;
  // When true, check_trade_capital ends the session (a cancelled dialog, a capital above the balance).
  bool capital_check_ends_session = false;

  double check_trade_capital(double trade_capital, double balance) override {
    record("check_trade_capital", {amount_text(trade_capital), amount_text(balance)});
    if (capital_check_ends_session) throw OrderlyEnd(0);
    if (capital_answer) return *capital_answer;
    return trade_capital > 0 ? trade_capital : balance;
  }
  void pause_resume_GUI(const std::string& message) override { record("pause_resume_GUI", {message}); }
  void display_target_profit_reached(double net_profit) override {
    record("display_target_profit_reached", {amount_text(net_profit)});
  }
  void zero_balance() override { record("zero_balance"); }
  void out_of_recovery_fund_GUI() override { record("out_of_recovery_fund_GUI"); }
  void message_box(const std::string& title, const std::string& text, MessageKind kind) override {
    record("message_box", {title, text, kind == MessageKind::error ? "error" : "info"});
  }
};

}  // namespace velmora::fakes
