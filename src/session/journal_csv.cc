#include "session/journal_csv.h"

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "platform/line_end.h"

namespace velmora::session {

std::optional<std::vector<std::string>> CsvReader::next() {
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  bool any = false;
  std::size_t size = 0;
  std::size_t quote_line = 0;
  record_line_ = line_;
  for (int got = in_.get(); got != std::char_traits<char>::eof(); got = in_.get()) {
    const char c = static_cast<char>(got);
    if (++size > kLongestCsvRecord)
      throw std::runtime_error("the record that begins on line " + std::to_string(record_line_) +
                               " is longer than " + std::to_string(kLongestCsvRecord) + " bytes");
    if (quoted) {
      if (c == '"' && in_.peek() == '"') {
        field += '"';
        in_.get();
      } else if (c == '"') {
        quoted = false;
      } else {
        if (c == '\n') ++line_;
        field += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      quote_line = line_;
      any = true;
    } else if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
      any = true;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && in_.peek() == '\n') in_.get();
      ++line_;
      if (any || !field.empty()) {
        record.push_back(std::move(field));
        line_end_ = true;
        return record;
      }
      record_line_ = line_;
      size = 0;
    } else {
      field += c;
      any = true;
    }
  }
  if (quoted)
    throw std::runtime_error("a quote opened on line " + std::to_string(quote_line) + " is never closed");
  if (!any && field.empty()) return std::nullopt;
  record.push_back(std::move(field));
  line_end_ = false;
  return record;
}

void for_each_journal_row(std::istream& in, const std::function<void(const RecordRow&)>& visit,
                          std::string* note) {
  CsvReader reader(in);
  const std::optional<std::vector<std::string>> header = reader.next();
  if (!header) return;
  std::vector<std::optional<Column>> by_header;
  for (const std::string& name : *header) by_header.push_back(column_named(name));
  if (!column_named((*header)[0]) || *column_named((*header)[0]) != Column::session_start)
    throw std::runtime_error("line 1 is not a trade journal's header: it does not begin with session_start");

  std::optional<std::vector<std::string>> pending = reader.next();
  std::size_t pending_line = reader.line();
  while (pending) {
    std::vector<std::string> record = std::move(*pending);
    const bool complete = reader.ended_with_line_end();
    const std::size_t line = pending_line;
    pending = reader.next();
    pending_line = reader.line();
    const bool longer = record.size() > header->size();
    // A kill mid-write leaves the last row short, without its line end: it was never a booking.
    if (!pending && !complete && record.size() < (longer ? kColumnCount : header->size())) {
      if (note) *note = "its last line, " + std::to_string(line) + ", was cut short and is left out";
      break;
    }
    RecordRow row;
    for (std::size_t i = 0; i < record.size(); ++i) {
      std::optional<Column> column;
      if (longer) {
        if (i < kColumnCount) column = static_cast<Column>(i);
      } else {
        column = by_header[i];
      }
      if (!column) continue;
      const JournalColumn& read_as = kJournalColumns[static_cast<std::size_t>(*column)];
      const std::optional<Field> field = field_from_text(read_as.type, record[i]);
      if (!field)
        throw std::runtime_error("line " + std::to_string(line) + " has \"" + record[i] + "\" in its " +
                                 std::string(read_as.name) + " column");
      row.set(*column, *field);
    }
    if (row.empty(Column::session_id) && !row.empty(Column::session_start))
      row.set(Column::session_id, row.at(Column::session_start));
    visit(row);
  }
}

namespace {

// The last byte of the file, when it has one.
std::optional<char> last_byte(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in || in.tellg() <= 0) return std::nullopt;
  in.seekg(-1, std::ios::end);
  char c = 0;
  if (!in.get(c)) return std::nullopt;
  return c;
}

}  // namespace

bool append_csv_copy(const std::filesystem::path& file, const std::vector<RecordRow>& rows,
                     std::string& reason) {
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  const bool exists = !error && std::filesystem::exists(status);
  if (exists && !std::filesystem::is_regular_file(status)) {
    reason = "it is not a regular file";
    return false;
  }
  const std::string line_end(platform::kLineEnd);
  std::string lines;
  const std::optional<char> last = exists ? last_byte(file) : std::nullopt;
  if (!last) lines += csv_header() + line_end;
  if (last && *last != '\n') lines += line_end;
  for (const RecordRow& row : rows) lines += csv_line(row) + line_end;

  errno = 0;
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (out) {
    out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
    out.flush();
  }
  if (out) return true;
  const int error_number = errno;
  reason = error_number == 0 ? "the write failed"
                             : std::error_code(error_number, std::generic_category()).message();
  return false;
}

}  // namespace velmora::session
