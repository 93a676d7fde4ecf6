#include "report/csv_records.h"

#include <string_view>

namespace velmora::report {
namespace {

constexpr int kEnd = std::char_traits<char>::eof();

JournalError broken(long line, std::string_view what) {
  return JournalError("line " + std::to_string(line) + ": " + std::string(what));
}

}  // namespace

CsvRecords::CsvRecords(std::istream& in, std::size_t max_record_bytes)
    : in_(in), max_bytes_(max_record_bytes) {}

bool CsvRecords::next(std::vector<std::string>& fields) {
  std::streambuf& source = *in_.rdbuf();
  for (;;) {
    fields.assign(1, std::string());
    record_line_ = line_;
    std::size_t bytes = 0;
    bool quoted = false;       // inside a quoted field
    bool after_quote = false;  // a quoted field has closed; only a separator may follow
    bool any = false;
    int c = source.sbumpc();
    if (c == kEnd) return false;
    for (;; c = source.sbumpc()) {
      if (c != kEnd && ++bytes > max_bytes_) {
        throw broken(record_line_, "a record longer than " + std::to_string(max_bytes_) + " bytes");
      }
      if (quoted) {
        if (c == kEnd) throw broken(record_line_, "a quoted field is not closed");
        if (c == '\n') ++line_;
        if (c != '"') {
          fields.back() += static_cast<char>(c);
        } else if (source.sgetc() == '"') {
          fields.back() += '"';
          source.sbumpc();
          ++bytes;
        } else {
          quoted = false;
          after_quote = true;
        }
        continue;
      }
      if (c == kEnd || c == '\n' || (c == '\r' && source.sgetc() == '\n')) {
        if (c == '\r') source.sbumpc();
        if (c != kEnd) ++line_;
        break;
      }
      if (c == ',') {
        fields.emplace_back();
        after_quote = false;
        any = true;
        continue;
      }
      if (after_quote) throw broken(record_line_, "text after the closing quote of a field");
      if (c == '"') {
        if (!fields.back().empty()) throw broken(record_line_, "a quote inside a field that is not quoted");
        quoted = true;
        any = true;
        continue;
      }
      fields.back() += static_cast<char>(c);
      any = true;
    }
    if (any || !fields.back().empty()) return true;
    if (c == kEnd) return false;  // a blank last line
  }
}

}  // namespace velmora::report
