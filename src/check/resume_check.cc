#include "check/resume_check.h"

#include <chrono>
#include <exception>
#include <string>

#include "session/books.h"
#include "session/resume.h"
#include "text/number_text.h"
#include "text/utc_time.h"

namespace velmora::check {
namespace {

using session::LastSession;
using session::Outcome;
using session::reads_rate_from_page;
using session::RestoredPoint;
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

std::string with_notes(std::string text, const RestoredPoint& restored) {
  for (const std::string& note : restored.notes) text += "; " + note;
  return text;
}

}  // namespace

Finding check_resume(const Settings& settings, const std::filesystem::path& working_folder,
                     std::optional<double> page_balance, std::optional<double> page_rate) {
  if (!settings.resume_session)
    return {std::string(kCheck), Mark::note, "RESUME_SESSION is not 1: a start begins a fresh session"};
  LastSession last;
  try {
    last = session::read_last_session_in(working_folder);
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
  const std::optional<double> rate =
      reads_rate_from_page(settings) ? page_rate : std::optional(settings.profit_percent);
  // The same rules as the agent's start: what it would trade on, held to these settings.
  const RestoredPoint restored = session::restore_point(
      *last.point, settings, rate.value_or(settings.profit_percent), std::chrono::system_clock::now());
  const std::string from =
      "the session " + last.point->session_id + " after its trade " + std::to_string(last.point->last_cycle);
  if (!restored.point)
    return {std::string(kCheck), Mark::note, "a start would not resume " + from + ": " + restored.why_not};
  const ResumePoint& point = *restored.point;
  const std::string capital = " with trade capital " + text::fixed_two(point.trade_capital);
  if (!point.open_order && !point.legacy) {
    return {std::string(kCheck), Mark::ok,
            with_notes("a start would resume " + from + ": no trade was open, trade " +
                           std::to_string(point.last_cycle + 1) + " goes at stake " +
                           text::fixed_two(point.books.trade_amount) + capital,
                       restored)};
  }
  const double open_stake = point.open_order ? point.open_order->stake : point.books.trade_amount;
  const int open_trade = point.open_order ? point.open_order->cycle : point.last_cycle + 1;
  std::string open = "trade " + std::to_string(open_trade) + " at stake " + text::fixed_two(open_stake);
  if (point.open_order) open += " may be open until " + text::utc_time_text(point.open_order->result_due);
  if (!page_balance || !rate) {
    return {std::string(kCheck), Mark::note,
            with_notes("a start would resume " + from + capital + ": " + open +
                           "; it is settled from the page once closed (the page's balance was not read here)",
                       restored)};
  }
  const Settlement settlement =
      settle_by_balance(*page_balance - point.books.current_balance, open_stake, *rate);
  if (!settlement.outcome) {
    return {
        std::string(kCheck), Mark::note,
        with_notes("a start would not trade on " + from + ": " + open + "; " + settlement.why_not, restored)};
  }
  session::Books books = point.books;
  books.trade_amount = open_stake;
  return {std::string(kCheck), Mark::ok,
          with_notes("a start would resume " + from + capital + ": " + open + ", by the balance now " +
                         outcome_words(*settlement.outcome) + ", and then the next trade goes at stake " +
                         text::fixed_two(session::stake_after(settings, books, *settlement.outcome, *rate)),
                     restored)};
}

}  // namespace velmora::check
