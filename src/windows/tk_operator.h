// The operator at the desk, through Tk windows: what main hands to the session loop.
#pragma once

#include <iosfwd>
#include <string>

#include "coordination/sleeper.h"
#include "session/operator.h"

namespace velmora {

class TkOperator : public session::Operator {
 public:
  // `sleep` serves the wait of closing::end_window after the end windows; `warnings` takes the
  // lines about a remembered answer that cannot be read or written.
  explicit TkOperator(coordination::Sleeper sleep = coordination::sleep_for_real);
  TkOperator(coordination::Sleeper sleep, std::ostream& warnings);

  double check_trade_capital(std::optional<double> trade_capital, double balance) override;
  void pause_resume_GUI(const std::string& message) override;
  void display_target_profit_reached(double net_profit) override;
  void zero_balance() override;
  void out_of_recovery_fund_GUI() override;
  // The standard box with an error or information icon, owned by a hidden always-on-top main window;
  // no status writes.
  void message_box(const std::string& title, const std::string& text, session::MessageKind kind) override;

 private:
  coordination::Sleeper sleep_;
  std::ostream& warnings_;
};

}  // namespace velmora
