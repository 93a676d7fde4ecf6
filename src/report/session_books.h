// The numbers of each session of a journal, always exact, and the points of its charts, thinned to a budget
// so that a report of any length opens and draws at once.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "report/journal_row.h"
#include "report/thinning.h"

namespace velmora::report {

struct SessionTally {
  int trades = 0;
  int wins = 0;
  int losses = 0;
  int draws = 0;
  double net = 0;  // the sum of profit_booked
  double largest_stake = 0;
  // The largest fall of the tracked balance from a high to a later low, and the trades from that high to
  // that low.
  double largest_drawdown = 0;
  int largest_drawdown_trades = 0;
  std::optional<double> peak;  // the highest balance so far, the balance before the first trade included
  int trades_since_peak = 0;
};

// "win", "loss" or "draw": the outcome column, or when that is empty the payout against the stake.
std::string outcome_of(const JournalRow& trade);
SessionTally tallied(SessionTally tally, const JournalRow& trade);

struct SessionReport {
  std::string session_id;
  std::string started;  // the first start's session_start
  std::string ended;    // the latest time the session's rows show
  int starts = 0;
  std::string end_kind;  // the row_kind of the last end row; empty when none was written
  std::string end_note;
  std::vector<std::string> settings;  // the note of each settings row, the changed ones only
  std::optional<double> starting_balance;
  SessionTally tally;
  // x: the order time in seconds since 1970 UTC.
  Thinner balance{1};
  Thinner stake{1};
  Thinner profit{1};
  double last_x = 0;
};

struct DayNet {
  int trades = 0;
  double net = 0;
};

struct Report {
  std::vector<SessionReport> sessions;  // in the order they first appear
  std::map<std::string, DayNet> days;   // "2026-12-24" (UTC), from each trade's order time
  long rows = 0;
};

// A session's charts keep up to kMaxBuckets buckets while reading (up to 4 points each); when the report is
// complete, each chart of n sessions is thinned to kBucketBudget / n buckets, no fewer than kMinBuckets, so a
// journal of thousands of short sessions is as quick to open as one of a few long ones.
inline constexpr std::size_t kMaxBuckets = 1000;
inline constexpr std::size_t kBucketBudget = 24000;
inline constexpr std::size_t kMinBuckets = 4;

class ReportBuilder {
 public:
  explicit ReportBuilder(std::size_t max_buckets = kMaxBuckets) : max_buckets_(max_buckets) {}
  void add(const JournalRow& row);
  Report finish(std::size_t bucket_budget = kBucketBudget, std::size_t min_buckets = kMinBuckets) &&;

 private:
  std::size_t max_buckets_;
  Report report_;
  std::map<std::string, std::size_t> index_;  // session id -> its place in report_.sessions
  std::string last_start_;

  SessionReport& session_for(const JournalRow& row);
};

}  // namespace velmora::report
