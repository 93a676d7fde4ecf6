#include "report/session_books.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "text/utc_time.h"

namespace velmora::report {
namespace {

std::optional<double> seconds_of(const std::string& time) {
  const auto parsed = text::parse_utc_time(time);
  if (!parsed) return std::nullopt;
  return std::chrono::duration<double>(parsed->time_since_epoch()).count();
}

// A chart's x must grow: a trade with no readable time, or one the clock put before the last, stands just
// after the last.
double next_x(const SessionReport& session, const JournalRow& trade) {
  constexpr double kStep = 0.001;
  const double after = session.last_x + kStep;
  const auto seconds = seconds_of(trade.order_time);
  if (session.tally.trades == 0 && seconds) return *seconds;
  if (session.tally.trades == 0) return seconds_of(trade.session_start).value_or(0);
  return seconds ? std::max(*seconds, after) : after;
}

// ISO texts of one form compare as their times do.
void later_of(std::string& latest, const std::string& time) {
  if (!time.empty() && time > latest) latest = time;
}

}  // namespace

std::string outcome_of(const JournalRow& trade) {
  if (trade.outcome == "win" || trade.outcome == "loss" || trade.outcome == "draw") return trade.outcome;
  const double payout = trade.payout.value_or(0);
  if (payout == 0) return "loss";
  return payout == trade.stake.value_or(0) ? "draw" : "win";
}

SessionTally tallied(SessionTally tally, const JournalRow& trade) {
  const std::string outcome = outcome_of(trade);
  ++tally.trades;
  tally.wins += outcome == "win" ? 1 : 0;
  tally.losses += outcome == "loss" ? 1 : 0;
  tally.draws += outcome == "draw" ? 1 : 0;
  const double booked = trade.profit_booked.value_or(0);
  tally.net += booked;
  tally.largest_stake = std::max(tally.largest_stake, trade.stake.value_or(0));
  if (!trade.tracked_balance) return tally;
  const double balance = *trade.tracked_balance;
  if (!tally.peak) tally.peak = balance - booked;
  if (balance >= *tally.peak) {
    tally.peak = balance;
    tally.trades_since_peak = 0;
    return tally;
  }
  ++tally.trades_since_peak;
  if (*tally.peak - balance > tally.largest_drawdown) {
    tally.largest_drawdown = *tally.peak - balance;
    tally.largest_drawdown_trades = tally.trades_since_peak;
  }
  return tally;
}

SessionReport& ReportBuilder::session_for(const JournalRow& row) {
  const std::string id = session_of(row);
  const auto [it, added] = index_.try_emplace(id, report_.sessions.size());
  if (added) {
    SessionReport& session = report_.sessions.emplace_back();
    session.session_id = id;
    session.started = id;
    session.balance = Thinner(max_buckets_);
    session.stake = Thinner(max_buckets_);
    session.profit = Thinner(max_buckets_);
  }
  return report_.sessions[it->second];
}

void ReportBuilder::add(const JournalRow& row) {
  ++report_.rows;
  SessionReport& session = session_for(row);
  if (row.session_start != last_start_) {
    last_start_ = row.session_start;
    ++session.starts;
  }
  later_of(session.ended, row.session_start);
  later_of(session.ended, row.order_time);
  if (row.row_kind == "session_start" && row.starting_balance)
    session.starting_balance = row.starting_balance;
  if (row.row_kind == "settings" && (session.settings.empty() || session.settings.back() != row.note)) {
    session.settings.push_back(row.note);
  }
  if (ends_a_start(row)) {
    session.end_kind = row.row_kind;
    session.end_note = row.note;
  } else if (row.row_kind == "resumed" || (books_a_trade(row) && session.end_kind == "failure_end")) {
    // A failure that a later start took up again did not end the session; older agents wrote no resumed row,
    // only the later start's trades.
    session.end_kind.clear();
    session.end_note.clear();
  }
  if (!books_a_trade(row)) return;

  const double x = next_x(session, row);
  session.last_x = x;
  session.tally = tallied(session.tally, row);
  if (row.tracked_balance) session.balance.add({x, *row.tracked_balance});
  session.stake.add({x, row.stake.value_or(0)});
  session.profit.add({x, row.profit_booked.value_or(0)});
  const std::string& time = row.order_time.size() >= 10 ? row.order_time : row.session_start;
  DayNet& day = report_.days[time.substr(0, 10)];
  ++day.trades;
  day.net += row.profit_booked.value_or(0);
}

Report ReportBuilder::finish(std::size_t bucket_budget, std::size_t min_buckets) && {
  if (!report_.sessions.empty()) {
    const std::size_t each = std::max(min_buckets, bucket_budget / report_.sessions.size());
    for (SessionReport& session : report_.sessions) {
      session.balance.coarsen_to(each);
      session.stake.coarsen_to(each);
      session.profit.coarsen_to(each);
    }
  }
  return std::move(report_);
}

}  // namespace velmora::report
