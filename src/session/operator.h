// Operator: the modal windows through which the agent talks to the person at the desk. The windows layer
// implements it with Tk; tests hand in a recording fake. Each call shows its window and returns when it
// has gone; what the answer means is the session's to decide.
#pragma once

#include <optional>
#include <string>

namespace velmora::session {

enum class MessageKind { info, error };

// What the operator answered the trade-capital dialog: OK or Cancel, and whether "Keep choice as
// default" was ticked at that moment.
// The operator's limits that end a session before an order would pass them.
enum class SessionLimit { stake, session_loss };

struct CapitalDialogAnswer {
  bool accepted = false;
  bool keep_default = false;
};

class Operator {
 public:
  virtual ~Operator() = default;

  // The trade-capital dialog, which asks whether the whole balance may be the capital: its answer, or no
  // value when its close button closed it. Cancel runs closing::capital_dialog_cancelled while the dialog
  // is still up.
  virtual std::optional<CapitalDialogAnswer> ask_trade_capital() = 0;
  // The fatal box for a trade capital above the balance, inside closing::end_window. The session ends
  // whether it returns or throws OrderlyEnd.
  virtual void popup_trade_capital_over_balance() = 0;
  // The pause notice; runs closing::pause_notice_up once it is up and returns when OK has been pressed.
  virtual void pause_resume_GUI(const std::string& message) = 0;
  // The session end windows, each inside closing::end_window.
  virtual void display_target_profit_reached(double net_profit) = 0;
  virtual void zero_balance() = 0;
  virtual void out_of_recovery_fund_GUI() = 0;
  // The end at one of the operator's limits, with the session's net profit (negative: its loss).
  virtual void session_limit_reached(SessionLimit limit, double net_profit) = 0;
  // A plain modal message box with one OK button and no status writes.
  virtual void message_box(const std::string& title, const std::string& text, MessageKind kind) = 0;
};

}  // namespace velmora::session
