// SessionRecord: the session's own record of what it did, kept so that a later start knows, from the
// record alone, where the session stands: how it began, each order about to go out, each booking, and how
// it ended. The journal implements it; tests hand in one over a scratch folder or a fake.
#pragma once

#include <chrono>
#include <string>

#include "session/books.h"
#include "session/journal_columns.h"
#include "session/resume.h"

namespace velmora::session {

// A session begins: what its first order starts from.
struct SessionOpening {
  double starting_balance = 0;
  double trade_capital = 0;  // 0 when the start ended before it was settled
  double first_stake = 0;
  std::string first_direction;
};

// An order about to go out, written and on disk before the click.
struct OrderIntent {
  int cycle = 0;
  double stake = 0;
  std::string direction;
  std::chrono::system_clock::time_point order_time;
  std::chrono::system_clock::time_point result_due;
};

class SessionRecord {
 public:
  virtual ~SessionRecord() = default;

  // Before anything else of the session: refuses a record that cannot be used (not a regular file, not
  // writable), by name. must_hold: a later write that fails ends the session (a resume would be wrong);
  // otherwise it costs one warning line and trading goes on. Throws RecordError.
  virtual void open(bool must_hold) = 0;
  virtual LastSession last_session() = 0;

  // This start's settings (a JSON object of the environment's texts), and how its session begins: a
  // fresh one, or the one it continues (note: how, for the operator and the record).
  virtual void settings(const std::string& settings_json) = 0;
  virtual void begin(const SessionOpening& opening) = 0;
  virtual void resume(const ResumePoint& point, const std::string& note) = 0;
  // A start could not resume the session of point, which ends it for good.
  virtual void not_resumed(const ResumePoint& point, const std::string& why) = 0;

  virtual void intent(const OrderIntent& intent) = 0;
  virtual void booked(const BookedCycle& booked) = 0;
  // An order the page ignored, placed again.
  virtual void retry(const OrderIntent& intent, const std::string& note) = 0;
  // How this start ended: orderly_end the moment an end is decided, before its windows; failure_end.
  // Nothing is written when this start began no session.
  virtual void ended(RowKind kind, const std::string& note) = 0;
};

}  // namespace velmora::session
