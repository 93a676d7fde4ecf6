#include "session/books.h"

#include <cmath>
#include <vector>

#include "text/number_text.h"

namespace velmora::session {
namespace {

bool near(double value, double target) {
  return std::fabs(value - target) <= kSettleTolerance;
}

}  // namespace

Outcome book_cycle(Books& books, double payout, double profit_percent) {
  const Outcome outcome = outcome_of(payout, books.trade_amount);
  switch (outcome) {
    case Outcome::loss:
      books.profit = 0;
      books.current_balance -= books.trade_amount;
      ++books.num_losses;
      ++books.num_cons_losses;
      break;
    case Outcome::win:
      books.profit = calculate_profit(books.trade_amount, profit_percent);
      books.current_balance += books.profit;
      books.num_losses = 0;
      books.num_cons_losses = 0;
      break;
    case Outcome::draw:
      break;
  }
  const Totals totals = update_profits_and_losses(payout, books.profit, books.trade_amount,
                                                  books.total_profit, books.total_loss);
  books.total_profit = totals.total_profit;
  books.total_loss = totals.total_loss;
  return outcome;
}

double next_stake(const Settings& settings, const Books& books, double profit_percent) {
  return reset_trade_amount_if_exceeds_balance(
      martingale_trade_amount(settings.base_amount, books.num_losses, profit_percent,
                              settings.martingale_profit),
      books.current_balance, settings.base_amount);
}

Settlement settle_by_balance(double difference, double stake, double profit_percent) {
  const double won = calculate_profit(stake, profit_percent);
  std::vector<Outcome> fits;
  if (near(difference, -stake)) fits.push_back(Outcome::loss);
  if (near(difference, won)) fits.push_back(Outcome::win);
  if (near(difference, 0)) fits.push_back(Outcome::draw);
  if (fits.size() == 1) return {fits.front(), ""};
  const std::string numbers = "the page's balance stands " + text::shortest_text(difference) +
                              " from the tracked balance, and the open stake " + text::shortest_text(stake) +
                              " would make that -" + text::shortest_text(stake) + " (lost), " +
                              text::shortest_text(won) + " (won) or 0 (a draw or no trade)";
  if (fits.empty())
    return {std::nullopt, numbers + ": a deposit, a withdrawal or a trade by hand came between"};
  return {std::nullopt, numbers + ": the difference fits more than one of them"};
}

double settled_payout(Outcome outcome, double stake, double profit_percent) {
  switch (outcome) {
    case Outcome::loss:
      return 0;
    case Outcome::win:
      return stake + calculate_profit(stake, profit_percent);
    case Outcome::draw:
      return stake;
  }
  return stake;
}

double stake_after(const Settings& settings, Books books, Outcome outcome, double profit_percent) {
  if (outcome == Outcome::draw) return books.trade_amount;
  book_cycle(books, settled_payout(outcome, books.trade_amount, profit_percent), profit_percent);
  return next_stake(settings, books, profit_percent);
}

}  // namespace velmora::session
