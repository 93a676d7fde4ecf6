// The report as a browser shows it: the page opened from its file in headless Chromium, every chart drawn
// with no console error and one point for each trade, a journal's hostile text shown as text and run never.
// A picture of the page goes to <build>/test-output/report/.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "report/report_file.h"
#include "support/browser_harness.h"
#include "text/utc_time.h"
#include "webdriver/driver_service.h"
#include "webdriver/session.h"

namespace velmora::report {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kHostileNote =
    "</script><script>window.hacked=1</script> \"q\" & <img src=x onerror=\"window.hacked=2\">";

void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : sql);
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Two sessions the way the agent books them: a ladder of 12 trades over two UTC days that a failure ends
// (with a hostile note), and 5 trades that end in the orderly way.
void write_demo_journal(const fs::path& file) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
  exec(db,
       "CREATE TABLE journal (id INTEGER PRIMARY KEY, session_start TEXT, cycle INTEGER, edition TEXT, "
       "order_time TEXT, direction TEXT, stake REAL, payout REAL, outcome TEXT, profit_booked REAL, "
       "tracked_balance REAL, total_profit REAL, total_loss REAL, losses_since_last_win INTEGER, "
       "consecutive_losses INTEGER, payout_read_from TEXT, payout_ms_after_click INTEGER, session_id TEXT, "
       "row_kind TEXT, starting_balance REAL, trade_capital REAL, next_stake REAL, next_direction TEXT, "
       "next_consecutive_losses INTEGER, note TEXT, result_due TEXT)");
  struct Session {
    std::string start;
    int trades;
    std::string end_kind;
    std::string end_note;
  };
  const std::vector<Session> sessions = {
      {"2026-12-24T23:50:00.000Z", 12, "failure_end", kHostileNote},
      {"2026-12-26T09:00:00.000Z", 5, "orderly_end", "Target profit reached"}};
  for (const Session& s : sessions) {
    const std::string id = quoted(s.start);
    exec(db,
         "INSERT INTO journal (session_start, session_id, row_kind, starting_balance, trade_capital, stake, "
         "direction) VALUES (" +
             id + "," + id + ",'session_start',1000,500,1,'call')");
    exec(db, "INSERT INTO journal (session_start, session_id, row_kind, note) VALUES (" + id + "," + id +
                 ",'settings'," +
                 quoted(R"({"TRADE_AMOUNT":"1","TIME_PERIOD":"1 minute","BOT_TYPE":"Martingale"})") + ")");
    double balance = 1000;
    double stake = 1;
    for (int cycle = 1; cycle <= s.trades; ++cycle) {
      const bool win = cycle % 3 == 0;
      const double booked = win ? stake * 0.92 : -stake;
      balance += booked;
      // Two minutes a trade: the first session's run past midnight into the next UTC day.
      const std::string order_time =
          text::utc_time_text(*text::parse_utc_time(s.start) + std::chrono::minutes(2 * cycle));
      exec(db,
           "INSERT INTO journal (session_start, cycle, order_time, direction, stake, payout, outcome, "
           "profit_booked, tracked_balance, session_id, row_kind) VALUES (" +
               id + "," + std::to_string(cycle) + "," + quoted(order_time) + ",'call'," +
               std::to_string(stake) + "," + std::to_string(win ? stake * 1.92 : 0) + "," +
               (win ? "'win'" : "'loss'") + "," + std::to_string(booked) + "," + std::to_string(balance) +
               "," + id + ",'trade')");
      stake = win ? 1 : stake * 2.2;
    }
    exec(db, "INSERT INTO journal (session_start, cycle, session_id, row_kind, note) VALUES (" + id + "," +
                 std::to_string(s.trades) + "," + id + "," + quoted(s.end_kind) + "," + quoted(s.end_note) +
                 ")");
  }
  sqlite3_close(db);
}

class ReportPage : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path journal = folder_.path() / "trade_journal.db";
    write_demo_journal(journal);
    report_ = write_report_for(journal);
  }

  velmora::testing::TempFolder folder_;
  fs::path report_;
};

TEST_F(ReportPage, DrawsEveryTradeWithNoConsoleErrorAndRunsNoJournalText) {
  velmora::testing::HeadlessChromium browser("about:blank");
  webdriver::DriverService driver{fs::path(velmora::testing::kChromedriver)};
  json capabilities = velmora::testing::attach_capabilities(browser.debugger_address());
  capabilities["goog:loggingPrefs"] = {{"browser", "ALL"}};
  webdriver::Session session = webdriver::Session::create(driver.url(), capabilities);
  session.navigate("file://" + report_.string());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (session.execute_script("return document.body.getAttribute('data-drawn');", json::array()) !=
         "true") {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the charts were not drawn in 30 s";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // Charts further down are drawn as they come into view.
  const auto drawn_by = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (session.execute_script(
             "var waiting = Array.from(document.querySelectorAll('.chart:not([data-drawn-points])'));"
             "if (waiting.length) waiting[0].scrollIntoView(); return waiting.length;",
             json::array()) != 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), drawn_by) << "a chart was not drawn once in view";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  session.execute_script("window.scrollTo(0, 0);", json::array());
  const json charts = session.execute_script(
      "return Array.from(document.querySelectorAll('.chart')).map(function (e) { return {"
      "kind: e.getAttribute('data-chart'), session: e.getAttribute('data-session'),"
      "points: e.getAttribute('data-points'), trades: e.getAttribute('data-trades'),"
      "drawn: e.getAttribute('data-drawn-points'), canvas: e.querySelectorAll('canvas').length}; });",
      json::array());
  ASSERT_EQ(charts.size(), 7u);  // the net per day, and three charts of each session
  for (const json& chart : charts) {
    ASSERT_TRUE(chart["drawn"].is_string()) << chart;
    const auto attribute = [&chart](const char* name) { return chart.value(name, std::string("(none)")); };
    EXPECT_EQ(chart.value("canvas", 0), 1) << chart;
    EXPECT_EQ(attribute("drawn"), attribute("points")) << chart;
    if (attribute("kind") == "days") {
      EXPECT_EQ(attribute("points"), "3") << chart;  // 24, 25 and 26 December
    } else {
      EXPECT_EQ(attribute("points"), attribute("trades")) << chart;
      EXPECT_EQ(attribute("trades"), attribute("session") == "0" ? "12" : "5") << chart;
    }
  }

  EXPECT_EQ(session.execute_script("return typeof window.hacked;", json::array()), "undefined");
  EXPECT_EQ(session.execute_script("return document.querySelectorAll('section img').length;", json::array()),
            0);
  const json shown = session.execute_script(
      "return Array.from(document.querySelectorAll('#session-1 td')).map(function (e) { return "
      "e.textContent; });",
      json::array());
  EXPECT_NE(std::find(shown.begin(), shown.end(), json(kHostileNote)), shown.end()) << shown;

  httplib::Client client(driver.url());
  const auto log =
      client.Post("/session/" + session.id() + "/se/log", R"({"type":"browser"})", "application/json");
  ASSERT_TRUE(log) << "the driver gave no browser log";
  ASSERT_EQ(log->status, 200) << log->body;
  const json entries = json::parse(log->body).at("value");
  ASSERT_TRUE(entries.is_array()) << log->body;
  for (const json& entry : entries) {
    EXPECT_NE(entry.value("level", ""), "SEVERE") << entry.value("message", "");
  }

  const char* binary_dir = std::getenv("VELMORA_BINARY_DIR");
  ASSERT_NE(binary_dir, nullptr) << "VELMORA_BINARY_DIR is not set";
  const fs::path pictures = fs::path(binary_dir) / "test-output" / "report";
  fs::create_directories(pictures);
  std::ofstream(pictures / "report_page.png", std::ios::binary) << session.screenshot_png();
  session.execute_script("document.querySelector('#session-1 .chart-title').scrollIntoView();",
                         json::array());
  std::ofstream(pictures / "report_session.png", std::ios::binary) << session.screenshot_png();
  std::ofstream(pictures / "report_page.html", std::ios::binary)
      << std::ifstream(report_, std::ios::binary).rdbuf();
}

}  // namespace
}  // namespace velmora::report
