// The books' record as an SQLite database: one table of journal rows in the order written, each append
// its own transaction and durable when it returns, an index that finds the last session without reading
// the rest of the history, and a small table of what the agent keeps about the file itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "session/journal_columns.h"

struct sqlite3;

namespace velmora::session {

inline constexpr std::string_view kRecordFile = "trade_journal.db";

// Another process (velmora-check, a report) may read while the agent writes: a write waits this long for
// its lock rather than fail a booking.
inline constexpr std::chrono::milliseconds kRecordLockWait{5000};

// A record that cannot be opened, read or written; what() names the file and the reason.
class RecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class JournalDb {
 public:
  enum class Mode { read_only, read_write };

  // Opens (read_write: creating it and its table when missing) the database at file. Refuses, by name, a
  // path that holds anything but a regular file (a folder, a FIFO, a device), and a file that is not
  // such a database. Throws RecordError. lock_wait: how long a write waits for another process's lock.
  JournalDb(const std::filesystem::path& file, Mode mode,
            std::chrono::milliseconds lock_wait = kRecordLockWait);
  ~JournalDb();
  JournalDb(const JournalDb&) = delete;
  JournalDb(JournalDb&&) = delete;
  JournalDb& operator=(JournalDb&&) = delete;
  JournalDb& operator=(const JournalDb&) = delete;

  // Appends the row in a transaction of its own and returns its id; on disk when this returns.
  std::int64_t append(const RecordRow& row);

  // Appends many rows in one transaction (an earlier agent's journal imported at once). feed calls add
  // for each row; a throw from feed or add rolls the whole import back.
  void append_all(const std::function<void(const std::function<void(const RecordRow&)>& add)>& feed);

  // The session of the last row written; nothing for an empty record.
  std::optional<std::string> last_session_id();
  // The rows of one session, in the order written, one at a time.
  void for_each_row_of(std::string_view session_id, const std::function<void(const RecordRow&)>& visit);
  // Rows written after id, in order (the CSV copy's catch-up).
  void for_each_row_after(std::int64_t id, const std::function<void(const RecordRow&)>& visit);
  std::int64_t last_id();

  std::optional<std::string> meta(std::string_view key);
  void set_meta(std::string_view key, std::string_view value);

  const std::filesystem::path& file() const { return file_; }

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  std::filesystem::path file_;
  // Owned from the open on, so a refusal in the constructor closes it too.
  std::unique_ptr<sqlite3, Closer> owned_;
  sqlite3* db_ = nullptr;

  [[noreturn]] void fail(std::string_view doing) const;
  void exec(const char* sql);
};

}  // namespace velmora::session
