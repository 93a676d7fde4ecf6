#include "windows/tk_operator.h"

#include <utility>

#include "gui/message_box.h"
#include "windows/custom_dialog.h"
#include "windows/end_windows.h"
#include "windows/fatal_message.h"
#include "windows/pause_notice.h"

namespace velmora::windows {

using coordination::Sleeper;
using session::MessageKind;

TkOperator::TkOperator(Sleeper sleep) : sleep_(std::move(sleep)) {}

std::optional<session::CapitalDialogAnswer> TkOperator::ask_trade_capital() {
  return show_capital_dialog();
}

void TkOperator::popup_trade_capital_over_balance() {
  show_over_balance_box(sleep_);
}

void TkOperator::pause_resume_GUI(const std::string& message) {
  show_pause_notice(message);
}

void TkOperator::display_target_profit_reached(double net_profit) {
  show_target_profit_window(net_profit, sleep_);
}

void TkOperator::zero_balance() {
  show_zero_balance_window(sleep_);
}

void TkOperator::out_of_recovery_fund_GUI() {
  show_out_of_recovery_fund_window(sleep_);
}

void TkOperator::session_limit_reached(session::SessionLimit limit, double net_profit) {
  show_limit_window(limit, net_profit, sleep_);
}

void TkOperator::message_box(const std::string& title, const std::string& text, MessageKind kind) {
  gui::message_box(title, text, kind == MessageKind::error ? gui::Icon::error : gui::Icon::info);
}

}  // namespace velmora::windows
