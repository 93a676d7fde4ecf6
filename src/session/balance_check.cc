#include "session/balance_check.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

#include "session/orderly_end.h"
#include "text/number_text.h"
#include "text/quoted.h"

namespace velmora::session {
namespace {

using namespace std::chrono_literals;

// A page may credit a payout a moment after it shows the trade's close.
constexpr int kBalanceReadings = 21;
constexpr auto kBalanceInterval = 100ms;
// Within a cent, with room for the binary fractions the books add up.
constexpr double kCent = 0.01 + 1e-9;

std::string money(double amount) {
  return text::fixed_two(amount);
}

std::string signed_money(double amount) {
  return (amount >= 0 ? "+" : "") + money(amount);
}

}  // namespace

BalanceCheck balance_check_setting(const std::string* text) {
  if (text == nullptr || *text == "stop") return BalanceCheck::stop;
  if (*text == "warn") return BalanceCheck::warn;
  if (*text == "off") return BalanceCheck::off;
  throw ConfigError("BALANCE_CHECK is set to " + text::quoted(*text) + "; it must be stop, warn or off");
}

std::string retry_line(const OrderRetry& retry) {
  return "cycle " + std::to_string(retry.cycle) + ": the page ignored the order (" + retry.why +
         "); placing it again, attempt " + std::to_string(retry.attempt) + " of " +
         std::to_string(kOrderRetries + 1) + ", stake " + text::shortest_text(retry.stake) + ", " +
         retry.direction;
}

PayoutReading place_until_taken(const std::function<PayoutReading()>& place, const OrderRetry& order,
                                const std::function<void(const OrderRetry&)>& retried) {
  for (int attempt = 1;; ++attempt) {
    try {
      return place();
    } catch (const OrderIgnored& ignored) {
      if (attempt > kOrderRetries) {
        throw std::runtime_error(std::string(ignored.what()) + "; the order was placed " +
                                 std::to_string(attempt) + " times and the page took none");
      }
      OrderRetry retry = order;
      retry.attempt = attempt + 1;
      retry.why = ignored.what();
      if (retried) retried(retry);
    }
  }
}

double explained_balance(double tracked, const BalanceWitness& witness) {
  if (!witness.page_at_match) return tracked;
  double balance = *witness.page_at_match;
  for (const UncheckedTrade& trade : witness.since_match) balance += trade.payout - trade.stake;
  return balance;
}

std::optional<std::string> books_difference(double page, double tracked, const BalanceWitness& witness) {
  const double expected = explained_balance(tracked, witness);
  if (std::abs(page - expected) <= kCent) return std::nullopt;
  std::string text = "the page's balance " + money(page) + " differs from the books' " + money(tracked);
  if (std::abs(expected - tracked) > kCent) text += " (" + money(expected) + " at the page's own payouts)";
  text += " by " + signed_money(page - expected);
  if (witness.since_match.empty()) return text + ", with no trade booked since they last agreed";
  text += ", which the trades booked since they last agreed do not explain:";
  for (const UncheckedTrade& trade : witness.since_match) {
    text += " cycle " + std::to_string(trade.cycle) + " stake " + money(trade.stake) + " payout " +
            money(trade.payout) + " books " + money(trade.tracked_after) + ";";
  }
  text.pop_back();
  return text;
}

void check_books(Broker& broker, BalanceCheck mode, double tracked, BalanceWitness& witness,
                 std::ostream& notes, const coordination::Sleeper& sleep) {
  if (mode == BalanceCheck::off) return;
  std::optional<double> page = broker.page_balance();
  for (int reading = 1; page && books_difference(*page, tracked, witness) && reading < kBalanceReadings;
       ++reading) {
    sleep(kBalanceInterval);
    page = broker.page_balance();
  }
  if (!page) {
    notes << "the page's balance could not be read; the books are checked again before the next order"
          << std::endl;
    return;
  }
  if (const std::optional<std::string> difference = books_difference(*page, tracked, witness)) {
    if (mode == BalanceCheck::stop) throw std::runtime_error(*difference);
    notes << *difference << std::endl;
  }
  witness.page_at_match = *page;
  witness.since_match.clear();
}

}  // namespace velmora::session
