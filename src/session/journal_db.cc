#include "session/journal_db.h"

#include <sqlite3.h>

#include <system_error>

namespace velmora::session {
namespace {

// SQLite takes file names in UTF-8 on every system; Windows' own narrow form is its code page.
std::string utf8_name(const std::filesystem::path& file) {
  const std::u8string name = file.u8string();
  return {name.begin(), name.end()};
}

// The statement's columns, after id, in the table's order.
std::string column_list() {
  std::string list;
  for (const JournalColumn& column : kJournalColumns) {
    if (!list.empty()) list += ", ";
    list += column.name;
  }
  return list;
}

std::string create_table_sql() {
  std::string sql = "CREATE TABLE IF NOT EXISTS journal (id INTEGER PRIMARY KEY";
  for (const JournalColumn& column : kJournalColumns) {
    sql += ", ";
    sql += column.name;
    switch (column.type) {
      case ColumnType::text:
        sql += " TEXT";
        break;
      case ColumnType::integer:
        sql += " INTEGER";
        break;
      case ColumnType::amount:
        sql += " REAL";
        break;
    }
  }
  sql +=
      ");"
      "CREATE INDEX IF NOT EXISTS journal_session ON journal (session_id, id);"
      "CREATE TABLE IF NOT EXISTS record_meta (key TEXT PRIMARY KEY, value TEXT);";
  return sql;
}

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

RecordRow row_of(sqlite3_stmt* statement) {
  RecordRow row;
  row.id = sqlite3_column_int64(statement, 0);
  for (std::size_t i = 0; i < kColumnCount; ++i) {
    const int at = static_cast<int>(i) + 1;
    switch (sqlite3_column_type(statement, at)) {
      case SQLITE_INTEGER:
        row.fields[i] = static_cast<std::int64_t>(sqlite3_column_int64(statement, at));
        break;
      case SQLITE_FLOAT:
        row.fields[i] = sqlite3_column_double(statement, at);
        break;
      case SQLITE_TEXT: {
        const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(statement, at));
        row.fields[i] = std::string(chars, static_cast<std::size_t>(sqlite3_column_bytes(statement, at)));
        break;
      }
      default:
        row.fields[i] = std::monostate{};
        break;
    }
  }
  return row;
}

[[noreturn]] void refuse(sqlite3* db, const std::filesystem::path& file, std::string_view doing) {
  const std::string reason = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
  throw RecordError("the trade record '" + file.string() + "' cannot " + std::string(doing) + ": " + reason);
}

}  // namespace

JournalDb::JournalDb(const std::filesystem::path& file, Mode mode, std::chrono::milliseconds lock_wait)
    : file_(file) {
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  const bool exists = !error && std::filesystem::exists(status);
  if (exists && !std::filesystem::is_regular_file(status))
    throw RecordError("the trade record '" + file.string() + "' is not a regular file");
  if (!exists && mode == Mode::read_only)
    throw RecordError("the trade record '" + file.string() + "' does not exist");
  const int flags =
      mode == Mode::read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  const int opened = sqlite3_open_v2(utf8_name(file).c_str(), &db_, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
  owned_.reset(db_);
  if (opened != SQLITE_OK) fail("be opened");
  sqlite3_busy_timeout(db_, static_cast<int>(lock_wait.count()));
  if (mode == Mode::read_write) {
    // Each booking is on disk before the next page action: a full sync at every commit.
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
    exec(create_table_sql().c_str());
  } else {
    // Reading an empty or foreign file as a database fails here, by name, and not at the first query.
    exec("SELECT count(*) FROM sqlite_master;");
  }
}

JournalDb::~JournalDb() = default;

void JournalDb::Closer::operator()(sqlite3* db) const {
  sqlite3_close_v2(db);
}

void JournalDb::fail(std::string_view doing) const {
  refuse(db_, file_, doing);
}

void JournalDb::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string reason = message != nullptr ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw RecordError("the trade record '" + file_.string() + "' cannot be used: " + reason);
  }
}

namespace {

void bind_row(sqlite3_stmt* statement, const RecordRow& row) {
  for (std::size_t i = 0; i < kColumnCount; ++i) {
    const int at = static_cast<int>(i) + 1;
    const Field& field = row.fields[i];
    if (const auto* integer = std::get_if<std::int64_t>(&field)) {
      sqlite3_bind_int64(statement, at, *integer);
    } else if (const auto* amount = std::get_if<double>(&field)) {
      sqlite3_bind_double(statement, at, *amount);
    } else if (const auto* text = std::get_if<std::string>(&field)) {
      sqlite3_bind_text(statement, at, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(statement, at);
    }
  }
}

std::string insert_sql() {
  std::string sql = "INSERT INTO journal (" + column_list() + ") VALUES (?";
  for (std::size_t i = 1; i < kColumnCount; ++i) sql += ", ?";
  return sql + ")";
}

Statement prepare(sqlite3* db, const std::filesystem::path& file, const std::string& sql,
                  std::string_view doing) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) refuse(db, file, doing);
  return Statement(raw);
}

// Steps a query through its rows, one record row each.
void each_row(sqlite3* db, const std::filesystem::path& file, sqlite3_stmt* statement,
              const std::function<void(const RecordRow&)>& visit) {
  for (int step = sqlite3_step(statement); step != SQLITE_DONE; step = sqlite3_step(statement)) {
    if (step != SQLITE_ROW) refuse(db, file, "be read");
    visit(row_of(statement));
  }
}

// The first column of a query's one row as text; nothing when the query has no row.
std::optional<std::string> one_text(sqlite3* db, const std::filesystem::path& file, sqlite3_stmt* statement) {
  const int step = sqlite3_step(statement);
  if (step == SQLITE_DONE) return std::nullopt;
  if (step != SQLITE_ROW) refuse(db, file, "be read");
  const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  if (chars == nullptr) return std::string();
  return std::string(chars, static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
}

}  // namespace

std::int64_t JournalDb::append(const RecordRow& row) {
  const Statement statement = prepare(db_, file_, insert_sql(), "be written");
  bind_row(statement.get(), row);
  if (sqlite3_step(statement.get()) != SQLITE_DONE) fail("be written");
  return sqlite3_last_insert_rowid(db_);
}

void JournalDb::append_all(
    const std::function<void(const std::function<void(const RecordRow&)>& add)>& feed) {
  exec("BEGIN IMMEDIATE;");
  try {
    const Statement statement = prepare(db_, file_, insert_sql(), "be written");
    feed([&](const RecordRow& row) {
      sqlite3_reset(statement.get());
      bind_row(statement.get(), row);
      if (sqlite3_step(statement.get()) != SQLITE_DONE) fail("be written");
    });
    exec("COMMIT;");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    throw;
  }
}

std::optional<std::string> JournalDb::last_session_id() {
  const Statement statement =
      prepare(db_, file_, "SELECT session_id FROM journal ORDER BY id DESC LIMIT 1", "be read");
  return one_text(db_, file_, statement.get());
}

void JournalDb::for_each_row_of(std::string_view session_id,
                                const std::function<void(const RecordRow&)>& visit) {
  const Statement statement =
      prepare(db_, file_, "SELECT id, " + column_list() + " FROM journal WHERE session_id = ? ORDER BY id",
              "be read");
  sqlite3_bind_text(statement.get(), 1, session_id.data(), static_cast<int>(session_id.size()),
                    SQLITE_TRANSIENT);
  each_row(db_, file_, statement.get(), visit);
}

void JournalDb::for_each_row_after(std::int64_t id, const std::function<void(const RecordRow&)>& visit) {
  const Statement statement = prepare(
      db_, file_, "SELECT id, " + column_list() + " FROM journal WHERE id > ? ORDER BY id", "be read");
  sqlite3_bind_int64(statement.get(), 1, id);
  each_row(db_, file_, statement.get(), visit);
}

std::int64_t JournalDb::last_id() {
  const Statement statement = prepare(db_, file_, "SELECT coalesce(max(id), 0) FROM journal", "be read");
  if (sqlite3_step(statement.get()) != SQLITE_ROW) fail("be read");
  return sqlite3_column_int64(statement.get(), 0);
}

std::optional<std::string> JournalDb::meta(std::string_view key) {
  const Statement statement = prepare(db_, file_, "SELECT value FROM record_meta WHERE key = ?", "be read");
  sqlite3_bind_text(statement.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  return one_text(db_, file_, statement.get());
}

void JournalDb::set_meta(std::string_view key, std::string_view value) {
  const Statement statement =
      prepare(db_, file_, "INSERT OR REPLACE INTO record_meta (key, value) VALUES (?, ?)", "be written");
  sqlite3_bind_text(statement.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(statement.get(), 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(statement.get()) != SQLITE_DONE) fail("be written");
}

}  // namespace velmora::session
