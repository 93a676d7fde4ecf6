#include "check/resume_check.h"

#include <exception>
#include <string>

#include "session/resume.h"
#include "session/stake_rules.h"
#include "session/trade_journal.h"
#include "text/number_text.h"

namespace velmora::check {
namespace {

using session::Books;
using session::calculate_profit;
using session::kJournalFile;
using session::LastSession;
using session::martingale_trade_amount;
using session::Outcome;
using session::read_last_session;
using session::reads_rate_from_page;
using session::reset_trade_amount_if_exceeds_balance;
using session::ResumePoint;
using session::Settings;
using session::settle_by_balance;
using session::Settlement;

constexpr std::string_view kCheck = "resume";

std::string outcome_words(Outcome outcome) {
  switch (outcome) {
    case Outcome::loss:
      return "a loss";
    case Outcome::win:
      return "a win";
    case Outcome::draw:
      return "a draw or an order that never opened";
  }
  return "a draw";
}

// The stake after the open trade is settled, by the same ladder and fall-back as a booked trade.
double stake_after(const ResumePoint& point, Outcome outcome, const Settings& settings, double rate) {
  Books books = point.books;
  if (outcome == Outcome::draw) return books.trade_amount;
  int losses = books.num_losses;
  double balance = books.current_balance;
  if (outcome == Outcome::loss) {
    ++losses;
    balance -= books.trade_amount;
  } else {
    losses = 0;
    balance += calculate_profit(books.trade_amount, rate);
  }
  return reset_trade_amount_if_exceeds_balance(
      martingale_trade_amount(settings.base_amount, losses, rate, settings.martingale_profit), balance,
      settings.base_amount);
}

}  // namespace

Finding check_resume(const Settings& settings, const std::filesystem::path& working_folder,
                     std::optional<double> page_balance, std::optional<double> page_rate) {
  if (!settings.resume_session)
    return {std::string(kCheck), Mark::note, "RESUME_SESSION is not 1: a start begins a fresh session"};
  LastSession last;
  try {
    last = read_last_session(working_folder / kJournalFile);
  } catch (const std::exception& e) {
    return {std::string(kCheck), Mark::fail,
            std::string(e.what()) + ": a start could not resume and begins a fresh session"};
  }
  if (last.session_id.empty())
    return {std::string(kCheck), Mark::ok, "nothing to resume: the journal holds no session"};
  if (!last.point) {
    return {std::string(kCheck), Mark::ok,
            "nothing to resume in the last session " + last.session_id + ": " + last.why_not};
  }
  const ResumePoint& point = *last.point;
  const std::string from =
      "the session " + point.session_id + " after its trade " + std::to_string(point.last_cycle);
  const std::string next = std::to_string(point.last_cycle + 1);
  const std::optional<double> rate =
      reads_rate_from_page(settings) ? page_rate : std::optional(settings.profit_percent);
  if (!page_balance || !rate) {
    return {std::string(kCheck), Mark::note,
            "a start would resume " + from + " with trade " + next + " at stake " +
                text::shortest_text(point.books.trade_amount) +
                " if the page's balance fits (it was not read here)"};
  }
  const Settlement settlement =
      settle_by_balance(*page_balance - point.books.current_balance, point.books.trade_amount, *rate);
  if (!settlement.outcome) {
    return {std::string(kCheck), Mark::note, "a start would not resume " + from + ": " + settlement.why_not};
  }
  return {std::string(kCheck), Mark::ok,
          "a start would resume " + from + ": trade " + next + " at stake " +
              text::shortest_text(point.books.trade_amount) + " settles from the balance as " +
              outcome_words(*settlement.outcome) + ", and trade " + std::to_string(point.last_cycle + 2) +
              " goes at stake " +
              text::shortest_text(stake_after(point, *settlement.outcome, settings, *rate))};
}

}  // namespace velmora::check
