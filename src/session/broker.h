// Broker: the page operations that the session loop calls on the broker's trading page. The page layer
// implements it over a WebDriver session; tests hand in a scripted fake.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora::session {

// Where the page showed the payout that was booked.
enum class PayoutSource {
  notification,      // the deal-close notification of this order
  closed_trade_row,  // the closed-trades row of this order, seen while it was awaited
  after_the_grace,   // the closed-trades row, read once the waits had run out
};

// The payout of the trade just closed: 0 for a loss, the stake for a draw, anything else a win; where it
// was read and how long after the order's click it showed.
struct PayoutReading {
  double amount = 0;
  PayoutSource source = PayoutSource::notification;
  std::chrono::milliseconds after_click{0};
};

// Thrown by get_payout when the page says the order never opened: no trade of it came and the balance
// never fell by the stake. Nothing was staked, so the order may be placed again.
class OrderIgnored : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Broker {
 public:
  virtual ~Broker() = default;

  // The balance text as the page shows it ("1,234.56"); nothing when it could not be read (the reason
  // has then been printed).
  virtual std::optional<std::string> balance_start() = 0;
  // The payout rate shown on the page as a fraction: "+85%" gives 0.85.
  virtual double percent_decimal() = 0;
  // Makes the page's expiry control show the configured time period.
  virtual void time_period_check() = 0;
  // Types the stake into the amount field.
  virtual void enter_trade_amount(double stake) = 0;
  // Opens a trade: "call" presses call, any other direction presses put.
  virtual void enter_trade(const std::string& direction) = 0;
  // The payout of the trade the last order opened, an order of stake: no amount a trade of it cannot pay
  // is taken for its result. Throws OrderIgnored when the page says it opened none.
  virtual PayoutReading get_payout(double stake) = 0;
  // True when the payout rate shown is not the usual "+92%".
  virtual bool rate_differs_from_usual() = 0;
  // Switches the page to the asset pair at the top of the pair chooser.
  virtual void pair_top() = 0;
  // Reloads the current page.
  virtual void reload() = 0;
  // The balance the page shows now, read as the starting balance is ("1,234.56" gives 1234.56); nothing
  // when the page shows none or it is not a number.
  virtual std::optional<double> page_balance() = 0;
  // For a start that resumes a session whose last order an earlier agent process placed: the payout of
  // the one closed-trades row that appeared for that order, by the same time rule as the result reading
  // (no sooner than the period less 1 s after order_time, by the page's clock, which on one machine is
  // the system clock), as the page's watch timed it; the source is closed_trade_row. Nothing when no
  // row or several qualify, the row's amount is not one a trade of stake pays, or the page has no watch
  // that began in time to time it (it reloaded since). Reads once, without waiting.
  virtual std::optional<PayoutReading> closed_trade_since(std::chrono::system_clock::time_point order_time,
                                                          double stake) = 0;
};

}  // namespace velmora::session
