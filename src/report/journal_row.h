// One row of the books' record as the report reads it, whichever file it came from: the database, or a
// journal CSV of an earlier agent (16 or 24 columns) or of this one (the database's columns without id).
#pragma once

#include <optional>
#include <string>

namespace velmora::report {

struct JournalRow {
  std::string session_start;
  std::optional<int> cycle;
  std::string order_time;
  std::string direction;
  std::optional<double> stake;
  std::optional<double> payout;
  std::string outcome;
  std::optional<double> profit_booked;
  std::optional<double> tracked_balance;
  std::string session_id;
  std::string row_kind;  // empty in the oldest journals, whose rows are all trades
  std::optional<double> starting_balance;
  std::string note;
};

// Rows that book a trade: their numbers go into the session's tallies and charts.
bool books_a_trade(const JournalRow& row);
// Rows that end a session (or a start of it): their note says how.
bool ends_a_start(const JournalRow& row);
// The session a row belongs to: its session_id, or for the oldest journals the start that wrote it.
std::string session_of(const JournalRow& row);

}  // namespace velmora::report
