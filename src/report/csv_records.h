// Reading a journal CSV record by record, as a spreadsheet writes it: fields quoted when they hold a comma,
// a quote (doubled) or a line break. A record is held whole, up to a size cap, so memory stays bounded on any
// file; a broken record is refused with the line it starts on.
#pragma once

#include <cstddef>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::report {

// What is wrong with the journal, with where: "line 12: a quoted field is not closed".
class JournalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kMaxRecordBytes = 1 << 20;

class CsvRecords {
 public:
  explicit CsvRecords(std::istream& in, std::size_t max_record_bytes = kMaxRecordBytes);
  // The next record's fields; false at the end of the input. Throws JournalError for a broken record.
  bool next(std::vector<std::string>& fields);
  // The line the last record started on (1 = the first).
  long line() const { return record_line_; }

 private:
  std::istream& in_;
  std::size_t max_bytes_;
  long line_ = 1;
  long record_line_ = 0;
};

}  // namespace velmora::report
