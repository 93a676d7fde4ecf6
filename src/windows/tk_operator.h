// The operator at the desk, through Tk windows: what main hands to the session loop.
#pragma once

#include <optional>
#include <string>

#include "coordination/sleeper.h"
#include "session/operator.h"

namespace velmora::windows {

class TkOperator : public session::Operator {
 public:
  // `sleep` serves the wait of closing::end_window after the end windows and the fatal box.
  explicit TkOperator(coordination::Sleeper sleep = coordination::sleep_for_real);

  std::optional<session::CapitalDialogAnswer> ask_trade_capital() override;
  void popup_trade_capital_over_balance() override;
  void pause_resume_GUI(const std::string& message) override;
  void display_target_profit_reached(double net_profit) override;
  void zero_balance() override;
  void out_of_recovery_fund_GUI() override;
  void session_limit_reached(session::SessionLimit limit, double net_profit) override;
  // The standard box with an error or information icon, owned by a hidden always-on-top main window;
  // no status writes.
  void message_box(const std::string& title, const std::string& text, session::MessageKind kind) override;

 private:
  coordination::Sleeper sleep_;
};

}  // namespace velmora::windows
