// Operator: the modal windows through which the agent talks to the person at the desk. The windows layer
// implements it with Tk; tests hand in a recording fake. Each call returns when the window has gone;
// the status writes that belong to a window happen inside it.
#pragma once

#include <optional>
#include <string>

namespace velmora::session {

enum class MessageKind { info, error };

class Operator {
 public:
  virtual ~Operator() = default;

  // Settles the trade capital at start-up (no value: not set): returns the capital to use, or ends the
  // session in the orderly way (dialog cancelled, capital above the balance).
  virtual double check_trade_capital(std::optional<double> trade_capital, double balance) = 0;
  // The pause notice; returns when the operator has pressed OK.
  virtual void pause_resume_GUI(const std::string& message) = 0;
  // The session end windows.
  virtual void display_target_profit_reached(double net_profit) = 0;
  virtual void zero_balance() = 0;
  virtual void out_of_recovery_fund_GUI() = 0;
  // A plain modal message box with one OK button and no status writes.
  virtual void message_box(const std::string& title, const std::string& text, MessageKind kind) = 0;
};

}  // namespace velmora::session
