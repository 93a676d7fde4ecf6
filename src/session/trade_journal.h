// The trade journal: one CSV row per booked cycle in trade_journal.csv, appended and flushed at once so a
// crash or a kill loses no booked trade, and for a person at a console a short line per cycle and a
// summary line at the end on standard error, so that standard output keeps only the diagnostic lines.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "session/session_loop.h"
#include "session/settings.h"
#include "text/utc_time.h"

namespace velmora::session {

inline constexpr std::string_view kJournalFile = "trade_journal.csv";

// Rows and the session's start carry ISO 8601 in UTC with milliseconds: "2026-12-24T01:25:01.042Z".
using text::utc_time_text;

// The edition as BOT_VERSION sets it, verbatim; empty when the variable is absent.
std::string edition_setting(const Environment& env);

// The CSV header, without a line end.
std::string journal_header();

// One CSV row for a booked cycle, without a line end. Amounts are the shortest text that reads back as
// the same double, "." as the decimal point; texts that hold a comma, a quote or a line break are quoted.
// profit_booked is what the cycle did to the tracked balance: the profit of a win, minus the stake of a
// loss, 0 for a draw, so that the column sums to the net profit.
std::string journal_row(std::string_view session_start, std::string_view edition, const BookedCycle& booked);

// How a row came to be, in the row_kind column: a cycle's trade, a trade settled from the balance at a
// resumed start, and the markers of a session's end. A session whose last row is a trade, a settled trade
// or a failure ended without an orderly end and can be resumed; a killed agent writes no marker at all.
enum class RowKind { trade, settled_by_balance, orderly_end, failure_end, not_resumed };
std::string_view row_kind_text(RowKind kind);

// The columns after the cycle's own, which tie the starts of one session together and carry what a later
// start needs to resume it.
std::string resume_header();
std::string resume_fields(std::string_view session_id, RowKind kind, const BookedCycle& booked);
// A marker row: the session, its last cycle, the kind and a note; every other field empty.
std::string marker_row(std::string_view session_start, std::string_view edition, std::string_view session_id,
                       int last_cycle, RowKind kind, std::string_view note);

// "velmora-agent: cycle 3: call 2.27 loss, tracked balance 995.64"
std::string cycle_line(const BookedCycle& booked);

struct SessionTally {
  int cycles = 0;
  int wins = 0;
  int losses = 0;
  int draws = 0;
  double net_profit = 0;  // tracked balance - starting balance after the last booked cycle
  double largest_stake = 0;
};

SessionTally tallied(SessionTally tally, const BookedCycle& booked);

// "velmora-agent: session summary: cycles 5, wins 2, losses 2, draws 1, net profit 0.92, largest stake 2.27";
// money in cents.
std::string summary_line(const SessionTally& tally);

class TradeJournal {
 public:
  // folder: the working folder; the journal is folder/trade_journal.csv. session_start stands in every
  // row, so the rows of several sessions in one file stay apart.
  TradeJournal(const std::filesystem::path& folder, std::chrono::system_clock::time_point session_start,
               std::string edition);
  TradeJournal(const TradeJournal&) = delete;
  TradeJournal& operator=(const TradeJournal&) = delete;

  // Appends the cycle's row (with the header first when the file is new or empty) and, when err is a
  // console, prints the cycle line on it. A pipe or file that nobody reads until the end would fill with
  // a line per cycle and then stop the trading; the journal keeps the record for them. A journal that
  // cannot be written costs one warning line on err, the first time only, console or not; trading goes
  // on and later rows are still tried.
  void record(const BookedCycle& booked, std::ostream& err, bool err_is_console);
  // record() bound to err, for SessionSeams::after_booking. The journal must outlive the session.
  std::function<void(const BookedCycle&)> recorder(std::ostream& err, bool err_is_console);
  // The summary line on err when it is a console; nothing when no cycle was booked.
  void print_summary(std::ostream& err, bool err_is_console) const;

  // From now on the rows carry this session's id, and the cycles count on from last_cycle.
  void continue_session(std::string session_id, int last_cycle);
  // The marker of this start's end, when it booked a trade or continues a session: a start that did
  // neither leaves the journal's last session as it was, so it can still be resumed.
  void record_end(RowKind kind, std::string_view note, std::ostream& err);
  // The marker that a start could not resume the session, which ends that session for good.
  void record_not_resumed(std::string_view session_id, int last_cycle, std::string_view why,
                          std::ostream& err);
  const std::string& session_id() const { return session_id_; }

  const std::filesystem::path& file() const { return file_; }
  const SessionTally& tally() const { return tally_; }

 private:
  std::filesystem::path file_;
  std::string session_start_;
  std::string session_id_;
  int last_cycle_ = 0;
  bool continued_ = false;
  std::string edition_;
  SessionTally tally_;
  bool warned_ = false;

  void append(const std::string& row, std::ostream& err);
};

}  // namespace velmora::session
