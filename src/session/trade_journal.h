// The trade journal: the session's record in the database trade_journal.db, every row durable before
// the next page action, and trade_journal.csv beside it as the operator's copy, caught up after each
// write when it can be written. For a person at a console, a short line per booked cycle and a summary
// at the end on standard error, so that standard output keeps only the diagnostic lines.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "session/books.h"
#include "session/journal_csv.h"
#include "session/journal_db.h"
#include "session/record.h"
#include "session/settings.h"
#include "text/utc_time.h"

namespace velmora::session {

// Rows and the session's start carry ISO 8601 in UTC with milliseconds: "2026-12-24T01:25:01.042Z".
using text::utc_time_text;

// The edition as BOT_VERSION sets it, verbatim; empty when the variable is absent.
std::string edition_setting(const Environment& env);

// The record rows of a booked cycle, an intent and a session's start. profit_booked is what the cycle did
// to the tracked balance: the profit of a win, minus the stake of a loss, 0 for a draw.
RecordRow booking_row(const BookedCycle& booked);
RecordRow intent_row(const OrderIntent& intent);
RecordRow opening_row(const SessionOpening& opening);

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

class TradeJournal : public SessionRecord {
 public:
  // folder: the working folder, which holds trade_journal.db and trade_journal.csv. session_start stands in
  // every row this start writes. err: where warnings go; err_is_console: whether cycle lines go there too.
  TradeJournal(const std::filesystem::path& folder, std::chrono::system_clock::time_point session_start,
               std::string edition, std::ostream& err, bool err_is_console,
               std::chrono::milliseconds lock_wait = kRecordLockWait);

  // Opens the database, creating it, and on its first start imports the earlier agent's CSV journal
  // into it row by row.
  void open(bool must_hold) override;
  LastSession last_session() override;
  void settings(const std::string& settings_json) override;
  void begin(const SessionOpening& opening) override;
  void resume(const ResumePoint& point, const std::string& note) override;
  void not_resumed(const ResumePoint& point, const std::string& why) override;
  void intent(const OrderIntent& intent) override;
  void booked(const BookedCycle& booked) override;
  void retry(const OrderIntent& intent, const std::string& note) override;
  void ended(RowKind kind, const std::string& note) override;

  // The summary line on err when it is a console; nothing when no cycle was booked.
  void print_summary() const;
  // Each booked cycle's line also goes to sink (a log kept where no console shows them).
  void copy_cycle_lines_to(std::function<void(const std::string& line)> sink) {
    cycle_sink_ = std::move(sink);
  }
  // The note of the end this start put on record first; empty before any.
  const std::string& end_note() const { return end_note_; }

  const std::string& session_id() const { return session_id_; }
  std::filesystem::path record_file() const { return folder_ / kRecordFile; }
  std::filesystem::path copy_file() const { return folder_ / kJournalFile; }
  const SessionTally& tally() const { return tally_; }

 private:
  std::filesystem::path folder_;
  std::string session_start_;
  std::string session_id_;
  std::string edition_;
  std::ostream& err_;
  bool err_is_console_;
  std::chrono::milliseconds lock_wait_;
  std::unique_ptr<JournalDb> db_;
  bool must_hold_ = false;
  bool began_ = false;
  bool ended_ = false;
  std::string end_note_;
  std::function<void(const std::string& line)> cycle_sink_;
  bool warned_ = false;
  bool copy_warned_ = false;
  std::int64_t copied_through_ = 0;
  SessionTally tally_;
  // Written with the session's first row, once it is known which session this start writes to.
  std::optional<RecordRow> pending_settings_;

  // Writes the row with this start's columns; a failure ends the session when the record must hold.
  void write(RecordRow row);
  void catch_up_copy();
  void import_earlier_journal();
};

}  // namespace velmora::session
