// The session's Broker over a WebDriver session attached to the broker's trading page.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "page/order_reading.h"
#include "page/page_failure.h"
#include "page/result_rules.h"
#include "session/broker.h"
#include "session/operator.h"
#include "webdriver/session.h"

namespace velmora::page {

class PageBroker : public session::Broker {
 public:
  // time_period: the TIME_PERIOD setting as read at start-up; console: where diagnostic lines go.
  PageBroker(webdriver::Session& session, session::Operator& op, std::optional<std::string> time_period,
             std::ostream& console);

  std::optional<std::string> balance_start() override;
  double percent_decimal() override;
  void time_period_check() override;
  void enter_trade_amount(double stake) override;
  void enter_trade(const std::string& direction) override;
  session::PayoutReading get_payout(double stake) override;
  bool rate_differs_from_usual() override;
  void pair_top() override;
  void reload() override;
  std::optional<double> page_balance() override;
  std::optional<session::PayoutReading> closed_trade_since(std::chrono::system_clock::time_point order_time,
                                                           double stake) override;

 private:
  webdriver::Session& session_;
  session::Operator& op_;
  std::optional<std::string> time_period_;
  std::ostream& console_;
  // What the page showed just before the last order, kept for the one result reading that follows it.
  std::optional<OrderReading> before_order_;
  // The stake last typed: the order clicks only while the amount field holds it.
  double stake_ = 0;
  // When earlier trades were booked whose notification the page has not shown yet (page clock).
  std::vector<double> notices_due_;
  // What the page's balance does at an order, learned at the first order whose result was booked.
  BalanceMove balance_move_ = BalanceMove::unknown;
};

}  // namespace velmora::page
