// A session's numbers from its rows, exact however its charts are thinned: the tallies, the largest
// drawdown and its length, the net per day, and how a session's starts and end are told.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "report/journal_row.h"
#include "report/session_books.h"
#include "report/thinning.h"

namespace velmora::report {
namespace {

constexpr const char* kSession = "2026-12-24T01:25:01.042Z";

// A booked trade of the session: the balance after it, the stake, and what it booked.
JournalRow trade(int cycle, double stake, double booked, double balance, std::string time = "") {
  JournalRow row;
  row.session_start = kSession;
  row.session_id = kSession;
  row.row_kind = "trade";
  row.cycle = cycle;
  row.order_time = time.empty() ? "2026-12-24T01:30:00.000Z" : time;
  row.stake = stake;
  row.profit_booked = booked;
  row.payout = booked > 0 ? stake + booked : (booked < 0 ? 0 : stake);
  row.outcome = booked > 0 ? "win" : (booked < 0 ? "loss" : "draw");
  row.tracked_balance = balance;
  return row;
}

SessionTally tally_of(const std::vector<JournalRow>& rows) {
  SessionTally tally;
  for (const JournalRow& row : rows) tally = tallied(tally, row);
  return tally;
}

TEST(SessionTally, CountsOutcomesAndSumsTheBookedProfit) {
  const SessionTally t = tally_of({trade(1, 1, -1, 99), trade(2, 2.2, 2.02, 101.02), trade(3, 1, 0, 101.02),
                                   trade(4, 1, -1, 100.02), trade(5, 2.2, -2.2, 97.82)});
  EXPECT_EQ(t.trades, 5);
  EXPECT_EQ(t.wins, 1);
  EXPECT_EQ(t.losses, 3);
  EXPECT_EQ(t.draws, 1);
  EXPECT_DOUBLE_EQ(t.net, -1 + 2.02 - 1 - 2.2);
  EXPECT_DOUBLE_EQ(t.largest_stake, 2.2);
}

TEST(SessionTally, TheOutcomeOfAnOldRowWithoutOneComesFromThePayout) {
  JournalRow row = trade(1, 2, 0, 100);
  row.outcome.clear();
  for (const auto& [payout, expected] :
       std::vector<std::pair<double, std::string>>{{0, "loss"}, {2, "draw"}, {3.84, "win"}}) {
    row.payout = payout;
    EXPECT_EQ(outcome_of(row), expected) << payout;
  }
}

TEST(SessionTally, LargestDrawdownIsTheDeepestFallFromAHighAndItsLengthTheTradesToItsLow) {
  struct Case {
    const char* name;
    std::vector<double> balances;  // after each trade; the session starts at 100
    double drawdown;
    int length;
  };
  const std::vector<Case> cases = {
      {"only gains", {101, 102, 103}, 0, 0},
      {"a fall from the starting balance", {99, 97, 94, 96}, 6, 3},
      {"a deeper fall later, after a new high", {95, 110, 104, 100, 92, 111}, 18, 3},
      {"a longer but shallower fall does not win", {90, 120, 119, 118, 117, 116, 121}, 10, 1},
      {"recovering to the high exactly ends the fall", {98, 100, 97}, 3, 1},
  };
  for (const Case& c : cases) {
    std::vector<JournalRow> rows;
    double before = 100;
    for (std::size_t i = 0; i < c.balances.size(); ++i) {
      rows.push_back(trade(static_cast<int>(i) + 1, 1, c.balances[i] - before, c.balances[i]));
      before = c.balances[i];
    }
    const SessionTally t = tally_of(rows);
    EXPECT_DOUBLE_EQ(t.largest_drawdown, c.drawdown) << c.name;
    EXPECT_EQ(t.largest_drawdown_trades, c.length) << c.name;
  }
}

TEST(ReportBuilder, KeepsSessionsApartAndTellsTheirStartsAndEnd) {
  ReportBuilder builder;
  JournalRow start;
  start.session_start = kSession;
  start.session_id = kSession;
  start.row_kind = "session_start";
  start.starting_balance = 100;
  builder.add(start);
  JournalRow settings = start;
  settings.row_kind = "settings";
  settings.note = R"({"TRADE_AMOUNT":"1"})";
  builder.add(settings);
  builder.add(trade(1, 1, -1, 99));
  JournalRow failure = start;
  failure.row_kind = "failure_end";
  failure.note = "the page stopped answering";
  builder.add(failure);
  // The next start takes the session up again, with other settings.
  JournalRow resumed = start;
  resumed.session_start = "2026-12-24T02:00:00.000Z";
  resumed.row_kind = "resumed";
  builder.add(resumed);
  settings.session_start = resumed.session_start;
  builder.add(settings);
  settings.note = R"({"TRADE_AMOUNT":"2"})";
  builder.add(settings);
  JournalRow later = trade(2, 2, 1.84, 100.84, "2026-12-24T02:01:00.000Z");
  later.session_start = resumed.session_start;
  builder.add(later);
  JournalRow end = resumed;
  end.row_kind = "orderly_end";
  end.note = "Target profit reached";
  builder.add(end);
  // Another session, of an older agent's journal: no session id, rows are trades.
  JournalRow old = trade(1, 1, 0.92, 100.92, "2026-12-25T10:00:00.000Z");
  old.session_start = "2026-12-25T09:59:00.000Z";
  old.session_id.clear();
  old.row_kind.clear();
  builder.add(old);

  const Report report = std::move(builder).finish();
  ASSERT_EQ(report.sessions.size(), 2u);
  const SessionReport& first = report.sessions[0];
  EXPECT_EQ(first.starts, 2);
  EXPECT_EQ(first.started, kSession);
  EXPECT_EQ(first.ended, "2026-12-24T02:01:00.000Z");
  EXPECT_EQ(first.end_kind, "orderly_end");
  EXPECT_EQ(first.end_note, "Target profit reached");
  EXPECT_EQ(first.settings, (std::vector<std::string>{R"({"TRADE_AMOUNT":"1"})", R"({"TRADE_AMOUNT":"2"})"}));
  EXPECT_EQ(first.starting_balance, 100);
  EXPECT_EQ(first.tally.trades, 2);
  const SessionReport& second = report.sessions[1];
  EXPECT_EQ(second.session_id, "2026-12-25T09:59:00.000Z");
  EXPECT_EQ(second.end_kind, "");
  EXPECT_EQ(second.tally.wins, 1);
  EXPECT_EQ(report.rows, 10);
}

TEST(ReportBuilder, AFailureThatLaterTradesTookUpAgainIsNoEnd) {
  // An older agent's journal: a resumed start wrote no resumed row, only its trades.
  ReportBuilder builder;
  builder.add(trade(1, 1, -1, 99));
  JournalRow failure = trade(1, 1, -1, 99);
  failure.row_kind = "failure_end";
  failure.note = "the page stopped answering";
  builder.add(failure);
  JournalRow later = trade(2, 2, 1.84, 100.84);
  later.session_start = "2026-12-24T02:00:00.000Z";
  builder.add(later);
  const Report report = std::move(builder).finish();
  ASSERT_EQ(report.sessions.size(), 1u);
  EXPECT_EQ(report.sessions[0].end_kind, "");
  EXPECT_EQ(report.sessions[0].starts, 2);
  EXPECT_EQ(report.sessions[0].tally.trades, 2);
}

TEST(ReportBuilder, NetPerDayIsSummedByTheOrdersUtcDayAcrossSessions) {
  ReportBuilder builder;
  builder.add(trade(1, 1, -1, 99, "2026-12-24T23:59:59.999Z"));
  builder.add(trade(2, 2, 1.84, 100.84, "2026-12-25T00:00:00.000Z"));
  JournalRow other = trade(1, 1, 0.5, 100.5, "2026-12-25T08:00:00.000Z");
  other.session_id = other.session_start = "2026-12-25T07:00:00.000Z";
  builder.add(other);
  const Report report = std::move(builder).finish();
  ASSERT_EQ(report.days.size(), 2u);
  EXPECT_EQ(report.days.at("2026-12-24").trades, 1);
  EXPECT_DOUBLE_EQ(report.days.at("2026-12-24").net, -1);
  EXPECT_EQ(report.days.at("2026-12-25").trades, 2);
  EXPECT_DOUBLE_EQ(report.days.at("2026-12-25").net, 2.34);
}

TEST(ReportBuilder, ThinnedChartsKeepTheNumbersExactAndTheExtremes) {
  ReportBuilder builder(50);
  SessionTally expected;
  double balance = 1000;
  double lowest = balance;
  double highest = balance;
  for (int i = 1; i <= 20000; ++i) {
    // A saw with one deep dip and one high spike somewhere in the middle.
    double booked = (i % 7 < 3) ? 1.5 : -1.0;
    if (i == 7777) booked = -400;
    if (i == 12345) booked = 900;
    balance += booked;
    lowest = std::min(lowest, balance);
    highest = std::max(highest, balance);
    const JournalRow row = trade(i, i == 5000 ? 64 : 1, booked, balance,
                                 "2026-12-24T01:00:00.000Z");  // one time for all: x still grows
    expected = tallied(expected, row);
    builder.add(row);
  }
  const Report report = std::move(builder).finish(100, 10);
  const SessionReport& s = report.sessions.at(0);
  EXPECT_EQ(s.tally.trades, 20000);
  EXPECT_EQ(s.tally.wins, expected.wins);
  EXPECT_DOUBLE_EQ(s.tally.net, expected.net);
  EXPECT_DOUBLE_EQ(s.tally.largest_drawdown, expected.largest_drawdown);
  EXPECT_EQ(s.tally.largest_drawdown_trades, expected.largest_drawdown_trades);
  EXPECT_EQ(report.days.at("2026-12-24").trades, 20000);

  const std::vector<ChartPoint> points = s.balance.points();
  EXPECT_LE(points.size(), 4u * 100);
  EXPECT_GE(points.size(), 100u);
  const auto [low, high] = std::minmax_element(
      points.begin(), points.end(), [](const ChartPoint& a, const ChartPoint& b) { return a.y < b.y; });
  EXPECT_DOUBLE_EQ(low->y, lowest);
  EXPECT_DOUBLE_EQ(high->y, highest);
  EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                             [](const ChartPoint& a, const ChartPoint& b) { return a.x <= b.x; }));
  const std::vector<ChartPoint> stakes = s.stake.points();
  EXPECT_TRUE(std::any_of(stakes.begin(), stakes.end(), [](const ChartPoint& p) { return p.y == 64; }));
}

TEST(Thinner, KeepsEveryPointUntilTheBudgetIsFullThenAtMostFourABucket) {
  for (const std::size_t added : {1u, 7u, 100u, 101u, 1000u, 12345u}) {
    Thinner thinner(100);
    for (std::size_t i = 0; i < added; ++i)
      thinner.add({static_cast<double>(i), static_cast<double>(i % 13)});
    const std::size_t kept = thinner.points().size();
    if (added <= 200) {
      EXPECT_EQ(kept, added) << added;  // up to two points a bucket nothing is dropped
    } else {
      EXPECT_LE(kept, 400u) << added;
    }
    EXPECT_EQ(thinner.added(), added);
    EXPECT_EQ(thinner.points().front().x, 0) << added;
    EXPECT_EQ(thinner.points().back().x, static_cast<double>(added - 1)) << added;
  }
}

}  // namespace
}  // namespace velmora::report
