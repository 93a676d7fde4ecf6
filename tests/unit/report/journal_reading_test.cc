// Journals as files: the database read row by row, journal CSVs of every width the agents wrote (quoted
// fields with commas, doubled quotes and line breaks), and broken ones refused with the line and the fault.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/csv_records.h"
#include "report/journal_source.h"
#include "report/report_file.h"
#include "support/scratch_folder.h"

namespace velmora::report {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHeader16 =
    "session_start,cycle,edition,order_time,direction,stake,payout,outcome,profit_booked,tracked_balance,"
    "total_profit,total_loss,losses_since_last_win,consecutive_losses,payout_read_from,payout_ms_after_click";
constexpr const char* kResumeColumns =
    ",session_id,row_kind,starting_balance,trade_capital,next_stake,next_direction,next_consecutive_losses,"
    "note";

std::vector<JournalRow> rows_of_csv(const std::string& text) {
  std::istringstream in(text);
  std::vector<JournalRow> rows;
  read_journal_csv(in, [&rows](const JournalRow& row) { rows.push_back(row); });
  return rows;
}

std::string refusal_of_csv(const std::string& text) {
  try {
    rows_of_csv(text);
  } catch (const JournalError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(JournalCsv, TheOldestSixteenColumnsReadAsTrades) {
  const auto rows =
      rows_of_csv(std::string(kHeader16) +
                  "\n2026-12-24T01:25:01.042Z,1,\"1,2\",2026-12-24T01:25:09.500Z,call,1.00,0.00,loss,"
                  "-1.00,999.00,0.00,1.00,1,1,notification,60412\r\n"
                  "2026-12-24T01:25:01.042Z,2,\"1,2\",2026-12-24T01:26:15.000Z,put,2.20,4.22,win,"
                  "2.02,1001.02,2.02,1.00,0,0,closed_trades_row,61000\r\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].cycle, 1);
  EXPECT_EQ(rows[0].stake, 1.0);
  EXPECT_EQ(rows[1].profit_booked, 2.02);
  EXPECT_EQ(rows[1].tracked_balance, 1001.02);
  EXPECT_EQ(rows[1].direction, "put");
  EXPECT_EQ(rows[1].row_kind, "");
  EXPECT_EQ(session_of(rows[1]), "2026-12-24T01:25:01.042Z");
  EXPECT_TRUE(books_a_trade(rows[1]));
}

TEST(JournalCsv, TwentyFourColumnsCarryTheSessionAndQuotedNotes) {
  const std::string trade =
      "2026-12-24T01:25:01.042Z,3,v1,2026-12-24T01:25:09.500Z,call,1.00,1.00,draw,0.00,1000.00,"
      "0.00,0.00,0,0,notification,60412";
  const auto rows =
      rows_of_csv(std::string(kHeader16) + kResumeColumns + "\n" + trade +
                  ",2026-12-24T00:00:00.000Z,trade,1000.00,500.00,1.00,call,0,\n"
                  "2026-12-24T01:25:01.042Z,3,v1,,,,,,,,,,,,,,2026-12-24T00:00:00.000Z,orderly_end,,,,,,"
                  "\"Target \"\"profit\"\", reached\nat last\"\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].session_id, "2026-12-24T00:00:00.000Z");
  EXPECT_EQ(rows[0].outcome, "draw");
  EXPECT_EQ(rows[1].row_kind, "orderly_end");
  EXPECT_EQ(rows[1].stake, std::nullopt);
  EXPECT_EQ(rows[1].note, "Target \"profit\", reached\nat last");
  EXPECT_TRUE(ends_a_start(rows[1]));
}

TEST(JournalCsv, BrokenJournalsAreRefusedByLineAndFault) {
  const std::string header = std::string(kHeader16) + "\n";
  const std::string good = "s,1,e,t,call,1.00,0.00,loss,-1.00,99.00,0,1,1,1,notification,1\n";
  struct Case {
    std::string text;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"", "the journal is empty: no header row"},
      {"session_start,cycle,stake\ns,1,1\n", "line 1: the header has no column order_time"},
      {header + good + "s,1,e,t,call,1.00,0.00,loss,-1.00\n", "line 3: 9 fields where the header has 16"},
      {header + good + good + "s,1,\"e,t,call,1.00,0.00,loss,-1.00,99.00,0,1,1,1,notification,1\n",
       "line 4: a quoted field is not closed"},
      {header + "s,1,\"e\"x,t,call,1.00,0.00,loss,-1.00,99.00,0,1,1,1,notification,1\n",
       "line 2: text after the closing quote of a field"},
      {header + "s,1,e\"x,t,call,1.00,0.00,loss,-1.00,99.00,0,1,1,1,notification,1\n",
       "line 2: a quote inside a field that is not quoted"},
      {header + "s,1,e,t,call,one,0.00,loss,-1.00,99.00,0,1,1,1,notification,1\n",
       "line 2: stake is not a number: \"one\""},
      {header + "s,1.5,e,t,call,1,0.00,loss,-1.00,99.00,0,1,1,1,notification,1\n",
       "line 2: cycle is not a whole number: \"1.5\""},
      // A record spanning lines is named by the line it starts on.
      {header + "s,1,\"e\n\n\",t,call,1,0.00,loss,-1.00,99.00,0,1,1,1,notification,1\n" +
           "s,x,e,t,call,1,0.00,loss,-1.00,99.00,0,1,1,1,notification,1\n",
       "line 5: cycle is not a number: \"x\""},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal_of_csv(c.text), c.refusal) << c.text;
}

TEST(JournalCsv, ARecordBeyondTheCapIsRefusedWithoutReadingOn) {
  std::istringstream in("a,b\n\"" + std::string(5000, 'x') + "\",b\n");
  CsvRecords records(in, 1000);
  std::vector<std::string> fields;
  ASSERT_TRUE(records.next(fields));
  try {
    records.next(fields);
    FAIL() << "accepted";
  } catch (const JournalError& e) {
    EXPECT_STREQ(e.what(), "line 2: a record longer than 1000 bytes");
  }
}

// A database with the agent's table, filled by the statements given.
void make_database(const fs::path& file, const std::vector<std::string>& statements) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
  for (const std::string& sql : statements) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : sql);
  }
  sqlite3_close(db);
}

constexpr const char* kCreate =
    "CREATE TABLE journal (id INTEGER PRIMARY KEY, session_start TEXT, cycle INTEGER, edition TEXT, "
    "order_time "
    "TEXT, direction TEXT, stake REAL, payout REAL, outcome TEXT, profit_booked REAL, tracked_balance REAL, "
    "total_profit REAL, total_loss REAL, losses_since_last_win INTEGER, consecutive_losses INTEGER, "
    "payout_read_from TEXT, payout_ms_after_click INTEGER, session_id TEXT, row_kind TEXT, starting_balance "
    "REAL, "
    "trade_capital REAL, next_stake REAL, next_direction TEXT, next_consecutive_losses INTEGER, note TEXT, "
    "result_due TEXT)";

TEST(JournalDatabase, RowsComeInTheOrderWrittenWithTheirExactAmounts) {
  velmora::testing::ScratchFolder folder;
  const fs::path file = folder.path() / "trade_journal.db";
  make_database(file,
                {kCreate,
                 "INSERT INTO journal (id, session_start, session_id, row_kind, starting_balance) VALUES "
                 "(1, 'S', 'S', 'session_start', 1000)",
                 "INSERT INTO journal (id, session_start, session_id, row_kind, note) VALUES "
                 "(2, 'S', 'S', 'settings', '{\"TRADE_AMOUNT\": \"1\"}')",
                 "INSERT INTO journal (id, session_start, cycle, order_time, stake, payout, outcome, "
                 "profit_booked, tracked_balance, session_id, row_kind) VALUES (4, 'S', 2, 'T2', 2.2, 0, "
                 "'loss', -2.2, 995.6400000000001, 'S', 'trade')",
                 "INSERT INTO journal (id, session_start, cycle, order_time, stake, payout, outcome, "
                 "profit_booked, tracked_balance, session_id, row_kind) VALUES (3, 'S', 1, 'T1', 1, 0, "
                 "'loss', -1, 999, 'S', 'trade')"});
  std::vector<JournalRow> rows;
  read_journal(file, [&rows](const JournalRow& row) { rows.push_back(row); });
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].starting_balance, 1000);
  EXPECT_EQ(rows[1].note, "{\"TRADE_AMOUNT\": \"1\"}");
  EXPECT_EQ(rows[2].cycle, 1);
  EXPECT_EQ(rows[3].tracked_balance, 995.6400000000001);
  EXPECT_EQ(rows[3].payout, 0.0);
  EXPECT_EQ(rows[0].cycle, std::nullopt);
  EXPECT_EQ(default_journal(folder.path()), file);
}

TEST(JournalFile, WhatCannotBeReadIsRefusedNamingTheFile) {
  velmora::testing::ScratchFolder folder;
  const fs::path other = folder.path() / "other.db";
  make_database(other, {"CREATE TABLE trades (x)"});
  const fs::path csv = folder.path() / "trade_journal.csv";
  std::ofstream(csv) << kHeader16 << "\ns,1,\"e\n";
  EXPECT_EQ(default_journal(folder.path()), csv);
  for (const auto& [file, refusal] : std::vector<std::pair<fs::path, std::string>>{
           {folder.path() / "missing.db", "no such file"},
           {other, "not a journal database: no such table: journal"},
           {csv, "line 2: a quoted field is not closed"}}) {
    try {
      read_journal(file, [](const JournalRow&) {});
      ADD_FAILURE() << file << " accepted";
    } catch (const JournalError& e) {
      EXPECT_EQ(e.what(), file.string() + ": " + refusal);
    }
  }
  // A journal that cannot be read leaves an earlier report as it was.
  const fs::path report = report_path_for(csv);
  EXPECT_EQ(report.filename(), "trade_journal_report.html");
  std::ofstream(report) << "earlier";
  EXPECT_THROW(write_report_for(csv), JournalError);
  std::ifstream in(report);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "earlier");
}

}  // namespace
}  // namespace velmora::report
