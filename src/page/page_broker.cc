#include "page/page_broker.h"

#include <chrono>
#include <utility>

#include "page/balance_reading.h"
#include "page/expiry.h"
#include "page/order_entry.h"
#include "page/readings.h"
#include "page/trade_result.h"

namespace velmora::page {

using session::Operator;
using session::PayoutReading;

PageBroker::PageBroker(webdriver::Session& session, Operator& op, std::optional<std::string> time_period,
                       std::ostream& console)
    : session_(session), op_(op), time_period_(std::move(time_period)), console_(console) {}

std::optional<std::string> PageBroker::balance_start() {
  return page::balance_start(session_, console_);
}

double PageBroker::percent_decimal() {
  return page::percent_decimal(session_);
}

void PageBroker::time_period_check() {
  page::time_period_check(session_, time_period_, console_);
}

void PageBroker::enter_trade_amount(double stake) {
  stake_ = stake;
  page::enter_trade_amount(session_, stake);
}

void PageBroker::enter_trade(const std::string& direction) {
  before_order_.reset();  // an order that fails leaves nothing for a result reading to go on
  before_order_ = page::enter_trade(session_, direction, stake_, op_);
}

PayoutReading PageBroker::get_payout(double stake) {
  PayoutFound found = page::get_payout(session_, time_period_, std::exchange(before_order_, std::nullopt),
                                       stake, op_, notices_due_, std::nullopt, balance_move_);
  notices_due_ = std::move(found.notices_due);
  if (balance_move_ == BalanceMove::unknown && found.balance_fell)
    balance_move_ = *found.balance_fell ? BalanceMove::moves : BalanceMove::still;
  return found.reading;
}

bool PageBroker::rate_differs_from_usual() {
  return page::rate_differs_from_usual(session_, console_);
}

void PageBroker::pair_top() {
  page::pair_top(session_, console_);
}

void PageBroker::reload() {
  session_.refresh();
}

std::optional<double> PageBroker::page_balance() {
  return page::page_balance(session_);
}

std::optional<PayoutReading> PageBroker::closed_trade_since(std::chrono::system_clock::time_point order_time,
                                                            double stake) {
  const auto order_ms = std::chrono::duration_cast<std::chrono::milliseconds>(order_time.time_since_epoch());
  return page::closed_trade_since(session_, wait_time(time_period_), static_cast<double>(order_ms.count()),
                                  stake);
}

}  // namespace velmora::page
