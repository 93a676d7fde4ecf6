// A recording operator: its windows return at once with the answers the test set, every call is recorded
// in order (with the status that stood when it was made), and each window writes the statuses that belong
// to it the way the real one does, through the same sequences.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "coordination/closing_sequences.h"
#include "fakes/recorded_call.h"
#include "session/operator.h"

namespace velmora::fakes {

class FakeOperator : public session::Operator, public CallRecorder {
 public:
  // The trade-capital dialog's answer; no value: its close button closed it.
  std::optional<session::CapitalDialogAnswer> dialog_answer = session::CapitalDialogAnswer{true, false};
  // The waits of the closing sequences after the end windows and the fatal box, in order.
  std::vector<std::chrono::milliseconds> closing_waits;

  std::optional<session::CapitalDialogAnswer> ask_trade_capital() override {
    record("ask_trade_capital");
    if (dialog_answer && !dialog_answer->accepted) coordination::closing::capital_dialog_cancelled();
    return dialog_answer;
  }
  // Returns where the real box ends the session itself.
  void popup_trade_capital_over_balance() override {
    record("popup_trade_capital_over_balance");
    coordination::closing::end_window([] {}, closing_wait());
  }
  void pause_resume_GUI(const std::string& message) override {
    record("pause_resume_GUI", {message});
    coordination::closing::pause_notice_up();
  }
  void display_target_profit_reached(double net_profit) override {
    record("display_target_profit_reached", {amount_text(net_profit)});
    coordination::closing::end_window([] {}, closing_wait());
  }
  void zero_balance() override {
    record("zero_balance");
    coordination::closing::end_window([] {}, closing_wait());
  }
  void out_of_recovery_fund_GUI() override {
    record("out_of_recovery_fund_GUI");
    coordination::closing::end_window([] {}, closing_wait());
  }
  void session_limit_reached(session::SessionLimit limit, double net_profit) override {
    record("session_limit_reached",
           {limit == session::SessionLimit::stake ? "stake" : "session_loss", amount_text(net_profit)});
    coordination::closing::end_window([] {}, closing_wait());
  }
  // Like the real box, it writes nothing.
  void message_box(const std::string& title, const std::string& text, session::MessageKind kind) override {
    record("message_box", {title, text, kind == session::MessageKind::error ? "error" : "info"});
  }

 private:
  coordination::Sleeper closing_wait() {
    return [this](std::chrono::milliseconds wait) { closing_waits.push_back(wait); };
  }
};

}  // namespace velmora::fakes
