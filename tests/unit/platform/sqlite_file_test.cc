// SQLite as both builds link it: a database file under a folder whose name has letters outside ASCII,
// written in a transaction and read back after it is opened again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "unit/platform/scratch.h"

namespace velmora::platform {
namespace {

using testing::Scratch;

struct CloseDatabase {
  void operator()(sqlite3* database) const { sqlite3_close(database); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// SQLite takes file names in UTF-8 on every system.
std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

Database open(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  const int status =
      sqlite3_open_v2(utf8(file).c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Database database(raw);
  if (status != SQLITE_OK) {
    throw std::runtime_error("cannot open " + utf8(file) + ": " +
                             (raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(status)));
  }
  return database;
}

void run(sqlite3* database, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string why = message != nullptr ? message : sqlite3_errmsg(database);
    sqlite3_free(message);
    throw std::runtime_error(sql + ": " + why);
  }
}

Statement prepare(sqlite3* database, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(database, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
    throw std::runtime_error(sql + ": " + sqlite3_errmsg(database));
  return Statement(raw);
}

// The first column of the first row a statement gives, as text.
std::string first_text(sqlite3* database, const std::string& sql) {
  const Statement statement = prepare(database, sql);
  if (sqlite3_step(statement.get()) != SQLITE_ROW)
    throw std::runtime_error(sql + ": " + sqlite3_errmsg(database));
  return reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
}

void insert_trade(sqlite3* database, const std::string& asset, double stake) {
  const Statement insert = prepare(database, "INSERT INTO trades (asset, stake) VALUES (?1, ?2)");
  sqlite3_bind_text(insert.get(), 1, asset.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_double(insert.get(), 2, stake);
  if (sqlite3_step(insert.get()) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(database));
}

struct Trade {
  std::string asset;
  double stake = 0;
  bool operator==(const Trade&) const = default;
};

void PrintTo(const Trade& trade, std::ostream* out) {
  *out << trade.asset << " at " << trade.stake;
}

std::vector<Trade> trades_in(sqlite3* database) {
  const Statement select = prepare(database, "SELECT asset, stake FROM trades ORDER BY rowid");
  std::vector<Trade> trades;
  int status = SQLITE_ROW;
  while ((status = sqlite3_step(select.get())) == SQLITE_ROW) {
    trades.push_back({reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0)),
                      sqlite3_column_double(select.get(), 1)});
  }
  if (status != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(database));
  return trades;
}

// Each journal mode keeps its own files beside the database (WAL a shared-memory index too): a committed
// row is on disk when the file is opened again, by a new connection.
TEST(SqliteFile, ACommittedRowIsReadBackAfterReopening) {
  for (const auto& [mode, mode_answer] :
       std::vector<std::pair<std::string, std::string>>{{"DELETE", "delete"}, {"WAL", "wal"}}) {
    Scratch scratch(u8"sqlite-Zoë");
    const std::filesystem::path file = scratch.path() / u8"journal-Ärnström.db";
    {
      const Database database = open(file);
      // SQLite answers with the mode it took, which is its old one when the new one cannot work here.
      ASSERT_EQ(first_text(database.get(), "PRAGMA journal_mode=" + mode), mode_answer);
      run(database.get(), "CREATE TABLE trades (asset TEXT NOT NULL, stake REAL NOT NULL)");
      run(database.get(), "BEGIN IMMEDIATE");
      insert_trade(database.get(), "EUR/USD ✓", 12.5);
      run(database.get(), "COMMIT");
    }
    ASSERT_TRUE(std::filesystem::exists(file)) << mode;
    const Database again = open(file);
    const std::vector<Trade> committed{{"EUR/USD ✓", 12.5}};
    EXPECT_EQ(trades_in(again.get()), committed) << mode;
  }
}

// A transaction that is rolled back, or never committed before its connection closes, leaves nothing.
TEST(SqliteFile, AnUncommittedRowIsGone) {
  Scratch scratch(u8"sqlite");
  const std::filesystem::path file = scratch.path() / "journal.db";
  {
    const Database database = open(file);
    run(database.get(), "CREATE TABLE trades (asset TEXT NOT NULL, stake REAL NOT NULL)");
    insert_trade(database.get(), "kept", 1);
    run(database.get(), "BEGIN");
    insert_trade(database.get(), "rolled back", 2);
    run(database.get(), "ROLLBACK");
    run(database.get(), "BEGIN");
    insert_trade(database.get(), "never committed", 3);
  }
  const Database again = open(file);
  const std::vector<Trade> committed{{"kept", 1}};
  EXPECT_EQ(trades_in(again.get()), committed);
}

// A file that is not a database is refused with SQLite's own reason, and is left as it was.
TEST(SqliteFile, AFileThatIsNoDatabaseIsRefusedAndKept) {
  Scratch scratch(u8"sqlite");
  const std::filesystem::path file = scratch.path() / "journal.db";
  const std::string text = "TRADE_STATUS: pause\n" + std::string(600, 'x');
  std::ofstream(file, std::ios::binary) << text;
  const Database database = open(file);
  try {
    trades_in(database.get());
    FAIL() << "a file of text read as a database";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("not a database"), std::string::npos) << error.what();
  }
  EXPECT_EQ(std::filesystem::file_size(file), text.size());
}

}  // namespace
}  // namespace velmora::platform
