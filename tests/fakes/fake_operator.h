// A recording operator: its windows return at once with the answers the test set, every call is recorded
// in order (with the status that stood when it was made), and each window writes its statuses to the
// status file the way the real one does, through the same sequences and the same trade-capital rule.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "coordination/capital_check.h"
#include "coordination/closing_sequences.h"
#include "fakes/recorded_call.h"
#include "session/operator.h"
#include "session/orderly_end.h"

namespace velmora::fakes {

class FakeOperator : public session::Operator, public CallRecorder {
 public:
  // Whether the trade-capital dialog's answer is remembered from an earlier session.
  bool remembered = false;
  // The trade-capital dialog's answer; no value: its close button closed it.
  std::optional<coordination::CapitalAnswer> dialog_answer = coordination::CapitalAnswer{true, false};
  // The waits of the closing sequences after the end windows and the fatal box, in order.
  std::vector<std::chrono::milliseconds> closing_waits;

  double check_trade_capital(std::optional<double> trade_capital, double balance) override {
    record("check_trade_capital",
           {trade_capital ? amount_text(*trade_capital) : "not set", amount_text(balance)});
    const coordination::SettledCapital settled = coordination::settle_trade_capital(
        trade_capital, balance, remembered,
        {[this] {
           if (dialog_answer && !dialog_answer->accepted) coordination::closing::capital_dialog_cancelled();
           return dialog_answer;
         },
         [this] { coordination::closing::end_window([] {}, closing_wait()); },
         [this] { remembered = true; }});
    if (!settled.capital) throw session::OrderlyEnd(0);
    return *settled.capital;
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
