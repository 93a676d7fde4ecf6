#include "page/result_rules.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "page/page_failure.h"
#include "text/number_text.h"
#include "text/quoted.h"

namespace velmora::page {
namespace {

std::string amount_text(double amount) {
  return text::shortest_text(amount);
}

}  // namespace

double payout_amount(std::string_view amount_text) {
  std::string number;
  for (const char c : amount_text) {
    if (c != '$') {
      number += c;
    }
  }
  if (const auto amount = text::parse_decimal(number)) {
    return *amount;
  }
  throw std::runtime_error(
      module_message("get_payout", "the payout text " + text::quoted(amount_text) + " is not a number"));
}

std::optional<double> balance_amount(std::string_view shown) {
  std::string digits(shown);
  digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
  return text::parse_decimal(digits);
}

bool plausible_payout(double amount, double stake) {
  return amount >= 0 && amount <= 2 * stake + 0.01;
}

Verdict weigh(const Watch& watch, const Rules& rules) {
  const auto implausible = [&](const std::string& what, double amount) {
    return what + " shows " + amount_text(amount) + ", which no trade of stake " + amount_text(rules.stake) +
           " pays";
  };
  if (watch.fresh == 1 && !watch.fresh_rows.empty()) {
    const double amount = payout_amount(watch.fresh_rows.front().text.value_or(""));
    if (!plausible_payout(amount, rules.stake)) {
      return {Verdict::undecidable, 0, 0, implausible("the new closed-trades row", amount)};
    }
    return {Verdict::row, amount, watch.fresh_rows.front().at, ""};
  }
  if (watch.fresh > 1) {
    // A list re-rendered whole: every row is new, and only a list grown by one row tells which is.
    if (watch.fresh == watch.rows && watch.rows == rules.rows_before + 1 && !watch.fresh_rows.empty()) {
      const double amount = payout_amount(watch.fresh_rows.front().text.value_or(""));
      if (plausible_payout(amount, rules.stake))
        return {Verdict::row, amount, watch.fresh_rows.front().at, ""};
    }
    return {Verdict::keep_waiting, 0, 0,
            std::to_string(watch.fresh) + " closed-trades rows are new since the order (" +
                std::to_string(watch.rows) + " listed, " + std::to_string(rules.rows_before) +
                " before it), and none can be told from the others"};
  }
  std::vector<const Shown*> usable;
  std::string why;
  for (const Shown& note : watch.notes) {
    if (!note.text) continue;
    const double amount = payout_amount(*note.text);
    if (plausible_payout(amount, rules.stake)) {
      usable.push_back(&note);
    } else {
      why = implausible("a new deal-close notification", amount);
    }
  }
  if (usable.empty()) return {Verdict::keep_waiting, 0, 0, why};
  if (rules.notices_due > 0) {
    return {Verdict::keep_waiting, 0, 0,
            "a new deal-close notification came, but the notification of an earlier trade was never seen and "
            "may be this one, and no new closed-trades row came"};
  }
  const double amount = payout_amount(*usable.front()->text);
  for (const Shown* note : usable) {
    if (payout_amount(*note->text) != amount) {
      return {Verdict::keep_waiting, 0, 0,
              std::to_string(usable.size()) +
                  " new deal-close notifications disagree, and no new "
                  "closed-trades row came"};
    }
  }
  return {Verdict::notification, amount, usable.front()->at, ""};
}

bool balance_fell(std::optional<double> before, const std::vector<std::optional<double>>& since,
                  double stake) {
  std::optional<double> previous = before;
  for (const std::optional<double>& balance : since) {
    if (previous && balance && std::abs(*previous - *balance - stake) <= 0.01 + 1e-9) return true;
    previous = balance;
  }
  return false;
}

bool balance_paid(std::optional<double> before, const std::vector<std::optional<double>>& since, double stake,
                  double amount) {
  std::optional<double> previous = before;
  bool fell = false;
  for (const std::optional<double>& balance : since) {
    if (previous && balance) {
      const double step = *balance - *previous;
      if (fell && std::abs(step - amount) <= 0.01 + 1e-9) return true;
      if (!fell && std::abs(step + stake) <= 0.01 + 1e-9) fell = true;
    }
    previous = balance;
  }
  return false;
}

bool order_ignored(BalanceMove move, bool watched_whole, std::optional<double> before, const Watch& watch,
                   double stake) {
  if (!watched_whole || !before || watch.fresh > 0 || balance_fell(before, watch.balances, stake))
    return false;
  if (move == BalanceMove::moves) return true;
  return move == BalanceMove::unknown && watch.notes.empty() && watch.balances.empty();
}

std::optional<Verdict> rebuilt_list_row(const Watch& watch, const Rules& rules, bool reloaded) {
  if (!reloaded || watch.fresh != 0 || watch.rows != rules.rows_before + 1 || !watch.first_row)
    return std::nullopt;
  const double amount = payout_amount(*watch.first_row);
  if (!plausible_payout(amount, rules.stake)) return std::nullopt;
  return Verdict{Verdict::row, amount, watch.now, ""};
}

std::string ignored_click_note(const Watch& watch, const Rules& rules, bool reloaded) {
  if (reloaded || watch.fresh != 0 || watch.rows <= 0 || rules.notices_due == 0 ||
      watch.since_click > static_cast<std::int64_t>(rules.notices_due))
    return "";
  return ", so the page may show no trade for this order and the notification be an earlier trade's";
}

// The times of earlier bookings whose notification may still come, and this booking's if its own
// notification was not seen: every notification since the click pays off one that was due.
std::vector<double> still_due(std::vector<double> due, const Watch& watch) {
  due.push_back(watch.now);
  const auto missing = static_cast<std::int64_t>(due.size()) - watch.since_click;
  if (missing <= 0) return {};
  due.erase(due.begin(), due.end() - missing);
  return due;
}

}  // namespace velmora::page
