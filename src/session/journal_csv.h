// The CSV side of the record: the operator's copy, appended from the database and caught up whenever it
// could not be written, and the journals the earlier agent wrote, read record by record in bounded memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "session/journal_columns.h"

namespace velmora::session {

inline constexpr std::string_view kJournalFile = "trade_journal.csv";

// No record of a journal is longer than this; a longer one is a damaged file, not a row.
inline constexpr std::size_t kLongestCsvRecord = 64 * 1024;

// Records of a CSV stream, one at a time: a quoted field may hold commas, doubled quotes and line
// breaks. Throws std::runtime_error naming the line of a quote never closed or of a record longer than
// kLongestCsvRecord.
class CsvReader {
 public:
  explicit CsvReader(std::istream& in) : in_(in) {}
  // The next record; nothing at the end. ended_with_line_end tells whether the record's last line was
  // complete: a kill in the middle of a write leaves a last record without one.
  std::optional<std::vector<std::string>> next();
  bool ended_with_line_end() const { return line_end_; }
  std::size_t line() const { return record_line_; }

 private:
  std::istream& in_;
  std::size_t line_ = 1;
  std::size_t record_line_ = 0;
  bool line_end_ = true;
};

// Every row of a journal CSV (this agent's copy, or one written by the earlier agent under its shorter
// header), as record rows: read by the header's names, rows longer than the header read by this agent's
// columns, which older rows stood first in. A row of an earlier agent has no session_id: its start ties
// it. A last row cut short by a kill is left out (note says so). Throws std::runtime_error naming the line
// and the column of a field that does not read as its type.
void for_each_journal_row(std::istream& in, const std::function<void(const RecordRow&)>& visit,
                          std::string* note = nullptr);

// Appends rows to the CSV copy at file: the header first when the file is new or empty, and a line end
// first when its last line was left without one. Refuses (false, reason set) anything but a regular
// file, and a file that cannot be opened or written (a spreadsheet holding it on Windows, a full disk).
bool append_csv_copy(const std::filesystem::path& file, const std::vector<RecordRow>& rows,
                     std::string& reason);

}  // namespace velmora::session
