#include "report/journal_source.h"

#ifndef VELMORA_REPORT_NO_DATABASE
#include <sqlite3.h>
#endif

#include <array>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/csv_records.h"
#include "text/number_text.h"

namespace velmora::report {
namespace {

// The columns the report reads, in JournalRow's order; the first few must be there in any journal.
constexpr std::array<std::string_view, 13> kColumns = {
    "session_start", "cycle",         "order_time",      "direction",  "stake",    "payout",
    "outcome",       "profit_booked", "tracked_balance", "session_id", "row_kind", "starting_balance",
    "note"};
constexpr std::size_t kRequired = 9;  // session_start .. tracked_balance: the oldest journal has them all

JournalError in_line(long line, const std::string& what) {
  return JournalError("line " + std::to_string(line) + ": " + what);
}

std::optional<double> amount_field(const std::string& text, std::string_view column, long line) {
  if (text.empty()) return std::nullopt;
  const auto value = text::parse_decimal(text);
  if (!value) throw in_line(line, std::string(column) + " is not a number: \"" + text + "\"");
  return value;
}

std::optional<int> count_field(const std::string& text, std::string_view column, long line) {
  const auto value = amount_field(text, column, line);
  if (!value) return std::nullopt;
  if (*value != static_cast<double>(static_cast<long long>(*value)) || *value < 0 || *value > 2e9) {
    throw in_line(line, std::string(column) + " is not a whole number: \"" + text + "\"");
  }
  return static_cast<int>(*value);
}

// The row from fields put in kColumns' order, a missing column as an empty field.
JournalRow row_of(std::array<std::string, kColumns.size()>& f, long line) {
  JournalRow row;
  row.session_start = std::move(f[0]);
  row.cycle = count_field(f[1], kColumns[1], line);
  row.order_time = std::move(f[2]);
  row.direction = std::move(f[3]);
  row.stake = amount_field(f[4], kColumns[4], line);
  row.payout = amount_field(f[5], kColumns[5], line);
  row.outcome = std::move(f[6]);
  row.profit_booked = amount_field(f[7], kColumns[7], line);
  row.tracked_balance = amount_field(f[8], kColumns[8], line);
  row.session_id = std::move(f[9]);
  row.row_kind = std::move(f[10]);
  row.starting_balance = amount_field(f[11], kColumns[11], line);
  row.note = std::move(f[12]);
  return row;
}

#ifndef VELMORA_REPORT_NO_DATABASE
struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinishStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

std::optional<double> real_column(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_double(statement, column);
}

std::string text_column(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char*>(text),
          static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

void read_database(const std::filesystem::path& file, const RowSink& sink) {
  sqlite3* opened = nullptr;
  const std::u8string name = file.u8string();
  const int status =
      sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &opened, SQLITE_OPEN_READONLY, nullptr);
  const std::unique_ptr<sqlite3, CloseDatabase> db(opened);
  if (status != SQLITE_OK) throw JournalError(db ? sqlite3_errmsg(db.get()) : "cannot be opened");
  sqlite3_busy_timeout(db.get(), 5000);  // the agent may be writing a row just now
  std::string query = "SELECT ";
  for (const std::string_view column : kColumns) query += std::string(column) + ",";
  query.back() = ' ';
  query += "FROM journal ORDER BY id";
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v2(db.get(), query.c_str(), -1, &prepared, nullptr) != SQLITE_OK) {
    throw JournalError(std::string("not a journal database: ") + sqlite3_errmsg(db.get()));
  }
  const std::unique_ptr<sqlite3_stmt, FinishStatement> statement(prepared);
  for (int step; (step = sqlite3_step(statement.get())) != SQLITE_DONE;) {
    if (step != SQLITE_ROW) throw JournalError(sqlite3_errmsg(db.get()));
    sqlite3_stmt* s = statement.get();
    JournalRow row;
    row.session_start = text_column(s, 0);
    if (sqlite3_column_type(s, 1) != SQLITE_NULL) row.cycle = sqlite3_column_int(s, 1);
    row.order_time = text_column(s, 2);
    row.direction = text_column(s, 3);
    row.stake = real_column(s, 4);
    row.payout = real_column(s, 5);
    row.outcome = text_column(s, 6);
    row.profit_booked = real_column(s, 7);
    row.tracked_balance = real_column(s, 8);
    row.session_id = text_column(s, 9);
    row.row_kind = text_column(s, 10);
    row.starting_balance = real_column(s, 11);
    row.note = text_column(s, 12);
    sink(row);
  }
}

#else
void read_database(const std::filesystem::path&, const RowSink&) {
  throw JournalError("this build reads no database, only a journal CSV (trade_journal.csv)");
}
#endif

bool is_database(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<char, 16> magic{};
  in.read(magic.data(), magic.size());
  return in.gcount() == 16 &&
         std::string_view(magic.data(), magic.size()) == std::string_view("SQLite format 3\0", 16);
}

}  // namespace

void read_journal_csv(std::istream& in, const RowSink& sink) {
  CsvRecords records(in);
  std::vector<std::string> fields;
  if (!records.next(fields)) throw JournalError("the journal is empty: no header row");
  std::array<std::optional<std::size_t>, kColumns.size()> where{};
  const std::size_t width = fields.size();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
      if (fields[i] == kColumns[c]) where[c] = i;
    }
  }
  for (std::size_t c = 0; c < kRequired; ++c) {
    if (!where[c]) throw in_line(1, "the header has no column " + std::string(kColumns[c]));
  }
  std::array<std::string, kColumns.size()> ordered;
  while (records.next(fields)) {
    if (fields.size() != width) {
      throw in_line(records.line(),
                    std::to_string(fields.size()) + " fields where the header has " + std::to_string(width));
    }
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
      if (where[c]) {
        ordered[c] = std::move(fields[*where[c]]);
      } else {
        ordered[c].clear();
      }
    }
    sink(row_of(ordered, records.line()));
  }
}

void read_journal(const std::filesystem::path& file, const RowSink& sink) {
  try {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) throw JournalError("no such file");
    if (is_database(file)) {
      read_database(file, sink);
      return;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) throw JournalError("cannot be opened");
    read_journal_csv(in, sink);
  } catch (const JournalError& e) {
    throw JournalError(file.string() + ": " + e.what());
  }
}

std::filesystem::path default_journal(const std::filesystem::path& folder) {
  std::filesystem::path database = folder / "trade_journal.db";
  std::error_code error;
  if (std::filesystem::exists(database, error)) return database;
  return folder / "trade_journal.csv";
}

}  // namespace velmora::report
