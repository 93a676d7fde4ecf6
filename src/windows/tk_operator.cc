#include "windows/tk_operator.h"

#include <iostream>

#include "gui/message_box.h"
#include "windows/end_windows.h"
#include "windows/fatal_message.h"
#include "windows/pause_notice.h"
#include "windows/trade_capital.h"

namespace velmora {

using coordination::Sleeper;
using session::MessageKind;

TkOperator::TkOperator(Sleeper sleep) : TkOperator(std::move(sleep), std::cerr) {}

TkOperator::TkOperator(Sleeper sleep, std::ostream& warnings)
    : sleep_(std::move(sleep)), warnings_(warnings) {}

double TkOperator::check_trade_capital(std::optional<double> trade_capital, double balance) {
  CapitalWindows windows{ask_trade_capital, [this] { popup_trade_capital_over_balance(sleep_); }};
  return velmora::check_trade_capital(trade_capital, balance, windows, warnings_).capital;
}

void TkOperator::pause_resume_GUI(const std::string& message) {
  velmora::pause_resume_GUI(message);
}

void TkOperator::display_target_profit_reached(double net_profit) {
  velmora::display_target_profit_reached(net_profit, sleep_);
}

void TkOperator::zero_balance() {
  velmora::zero_balance(sleep_);
}

void TkOperator::out_of_recovery_fund_GUI() {
  velmora::out_of_recovery_fund_GUI(sleep_);
}

void TkOperator::message_box(const std::string& title, const std::string& text, MessageKind kind) {
  gui::message_box(title, text, kind == MessageKind::error ? gui::Icon::error : gui::Icon::info);
}

}  // namespace velmora
