// Taking up a session that the last start left without an orderly end: its books as the record holds
// them after its last booking, the order that start may have placed but not booked (its intent), and the
// rules that hold what the record says to the settings before any of it is traded on.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "session/books.h"
#include "session/journal_columns.h"
#include "session/settings.h"

namespace velmora::session {

class JournalDb;

// An order that was about to go out, or went out, and was never booked: the record's intent row.
struct OpenOrder {
  int cycle = 0;
  double stake = 0;
  std::string direction;
  std::chrono::system_clock::time_point order_time;
  std::chrono::system_clock::time_point result_due;  // as recorded; restore_point bounds it
  std::int64_t row = 0;
};

// What a later start continues from: the books as the next cycle of the session starts.
struct ResumePoint {
  std::string session_id;
  int last_cycle = 0;  // the last trade booked; 0 when the session booked none yet
  Books books;         // the next stake and direction, the tracked balance, the totals and counters
  double starting_balance = 0;
  double trade_capital = 0;
  std::optional<Outcome> last_outcome;  // of the last booked trade
  double last_stake = 0;                // its stake
  std::optional<OpenOrder> open_order;
  // Written by the earlier agent, which recorded no intents: the stake after its last booking may be
  // open, with nothing to say until when.
  bool legacy = false;
  std::string settings_json;  // the settings its last start ran with; empty when none was recorded
  std::int64_t row = 0;       // the row the books come from
};

// The record's last session, and whether it can be resumed.
struct LastSession {
  std::string session_id;  // empty when the record holds no session
  int last_cycle = 0;
  std::optional<ResumePoint> point;  // set when the session ended without an orderly end
  std::string why_not;               // otherwise: why there is nothing to resume
};

// Reads the last session from its rows, fed in the order written: the rows of one session, or a whole
// journal whose sessions follow each other. Keeps only the rows that matter, whatever the length.
class LastSessionScan {
 public:
  void add(const RecordRow& row);
  // Throws std::runtime_error naming the row and the column of a value no session could have written.
  LastSession result() const;

 private:
  std::string session_id_;
  std::optional<RecordRow> last_;
  std::optional<RecordRow> start_;
  std::optional<RecordRow> booked_;
  std::optional<RecordRow> intent_;
  std::optional<RecordRow> settings_;
};

// The last session of the record; memory bounded by what the scan keeps, however long the history.
LastSession read_last_session(JournalDb& db);
// The last session of a journal CSV (an earlier agent's, read once before it is imported).
LastSession read_last_session(std::istream& journal);
// The last session of the working folder's record, read without writing anything: the database when it
// is there, else an earlier agent's CSV journal; nothing in neither. Throws std::runtime_error naming the
// file when it cannot be read.
LastSession read_last_session_in(const std::filesystem::path& folder);

// A resume point held to this start's settings, or why it cannot be used, and what the start must say.
struct RestoredPoint {
  std::optional<ResumePoint> point;
  std::string why_not;
  std::vector<std::string> notes;  // one sentence each: a lower capital, a bounded due time, changed settings
};

// The record is checked, not trusted: the trade capital is the lower of the record's and TRADE_CAPITAL
// when that is set; the next stake is the ladder's for the restored counts, never the record's; counts
// beyond what the booked trades can have made, and an open order's stake above the balance, mean the point
// is not used; an open order's due time is bounded by its order time, the period and the agent's own
// waits. now: this start's clock.
RestoredPoint restore_point(const ResumePoint& point, const Settings& settings, double profit_percent,
                            std::chrono::system_clock::time_point now);

// The latest an open order's result can show: its order time (never later than now) and
// result_settles_within, whatever the record says its due is.
std::chrono::system_clock::time_point latest_result_due(const OpenOrder& order, const Settings& settings,
                                                        std::chrono::system_clock::time_point now);

// The latest an order's result can show, from its order time: the pause before the wait, the period's
// wait budget and the result reading's grace after it.
std::chrono::seconds result_settles_within(const Settings& settings);

// The settings that differ between a recorded settings JSON and this start's, "NAME was a, now b" each.
std::vector<std::string> changed_settings(const std::string& recorded_json, const std::string& current_json);

}  // namespace velmora::session
