#include "session/trade_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "coordination/status_file.h"
#include "fakes/fake_broker.h"
#include "fakes/fake_operator.h"
#include "fakes/work_folder.h"
#include "platform/line_end.h"
#include "session/orderly_end.h"
#include "session/session_loop.h"
#include "text/number_text.h"

namespace velmora::session {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using coordination::kStatusFile;
using fakes::FakeBroker;
using fakes::FakeOperator;
using fakes::WorkFolder;
using Lines = std::vector<std::string>;

constexpr std::string_view kHeader =
    "session_start,cycle,edition,order_time,direction,stake,payout,outcome,profit_booked,tracked_balance,"
    "total_profit,total_loss,losses_since_last_win,consecutive_losses,payout_read_from,payout_ms_after_click,"
    "session_id,row_kind,starting_balance,trade_capital,next_stake,next_direction,next_consecutive_losses,"
    "note,result_due";

sys_time<milliseconds> at(int hour, int minute, int second, int millisecond = 0) {
  return sys_days{year{2026} / 12 / 24} + hours{hour} + minutes{minute} + seconds{second} +
         milliseconds{millisecond};
}

// The lines of a text, each ended by line_end; a last line without one counts too. The journal file
// ends its lines with this system's line end, the error stream with a plain '\n'.
Lines lines_of(std::string_view text, std::string_view line_end) {
  Lines lines;
  while (!text.empty()) {
    const std::size_t end = text.find(line_end);
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + line_end.size());
  }
  return lines;
}

// The column of every row below the header.
Lines column(const Lines& csv, std::size_t index) {
  Lines values;
  for (std::size_t row = 1; row < csv.size(); ++row) {
    std::istringstream fields(csv[row]);
    std::string field;
    for (std::size_t i = 0; i <= index; ++i) std::getline(fields, field, ',');
    values.push_back(field);
  }
  return values;
}

// The header and the rows of booked trades, the record's other rows (the session's start, its settings,
// each order's intent) left out.
Lines bookings(const Lines& csv) {
  Lines kept;
  for (const std::string& line : csv) {
    if (kept.empty() || line.find(",trade,") != std::string::npos) kept.push_back(line);
  }
  return kept;
}

Lines without_last(Lines lines) {
  if (!lines.empty()) lines.pop_back();
  return lines;
}

// A session on the fakes: the broker pays by the outcomes given (L loss, W win at 92 %, D draw) and its
// script ends after the last; each order is placed a minute after the one before. A loss is read from
// its notification 4.21 s after the click, a win from its closed-trades row 5.12 s after, a draw from the
// row once the grace had run out, 21 s after.
class JournalSession : public ::testing::Test {
 protected:
  void trade(const std::string& outcomes, TradeJournal& journal, const Environment& env) {
    WorkFolder::write(kStatusFile, "TRADE_STATUS: active\n");  // read by the pause check of each cycle
    broker.before_call = [this, outcomes, next = std::size_t{0}](const std::string& name) mutable {
      if (name != "get_payout" || next >= outcomes.size()) return;
      const double stake = *text::parse_decimal(broker.stakes().back());
      const char outcome = outcomes[next++];
      broker.payouts.push_back(outcome == 'L' ? 0 : outcome == 'D' ? stake : stake * 1.92);
      broker.read_as = outcome == 'L'   ? PayoutReading{0, PayoutSource::notification, 4210ms}
                       : outcome == 'W' ? PayoutReading{0, PayoutSource::closed_trade_row, 5120ms}
                                        : PayoutReading{0, PayoutSource::after_the_grace, 21000ms};
    };
    SessionSeams seams;
    seams.clock = [this] { return system_clock::time_point(at(1, orders++, 0)); };
    std::ostringstream out;
    journal.open(false);
    EXPECT_THROW(run_session(broker, op, journal, read_settings(env, out), out, err, seams),
                 fakes::ScriptEnded);
    EXPECT_EQ(out.str().find("cycle"), std::string::npos) << "standard output keeps only its own lines";
  }

  WorkFolder folder;
  FakeBroker broker;
  FakeOperator op;
  std::ostringstream err;
  bool err_is_console = true;
  int orders = 0;
};

const Environment kSlide = {{"TRADE_STYLE", "Slide"},
                            {"TIME_PERIOD", "H1"},
                            {"TARGET_PROFIT", "100"},
                            {"BOT_VERSION", "amber"},
                            {"TRADE_CAPITAL", "500"}};

TEST_F(JournalSession, RowsRecordEveryBookedTradeAsThePageSawIt) {
  TradeJournal journal(folder.path(), at(0, 59, 30, 250), "amber", err, err_is_console);
  trade("LLWDL", journal, kSlide);

  const Lines csv = bookings(lines_of(WorkFolder::read(folder.path() / kJournalFile), platform::kLineEnd));
  const std::string start = "2026-12-24T00:59:30.250Z,";
  // The session's own id is its first start; the books the next cycle starts from close each row.
  const std::string books = ",2026-12-24T00:59:30.250Z,trade,1000.00,500.00,";
  EXPECT_EQ(csv, (Lines{
                     std::string(kHeader),
                     start +
                         "1,amber,2026-12-24T01:00:00.000Z,call,1.00,0.00,loss,-1.00,999.00,0.00,1.00,1,"
                         "1,notification,4210" +
                         books + "1.09,put,0,,",
                     start +
                         "2,amber,2026-12-24T01:01:00.000Z,put,1.09,0.00,loss,-1.09,997.91,0.00,2.09,2,1,"
                         "notification,4210" +
                         books + "2.27,call,0,,",
                     start +
                         "3,amber,2026-12-24T01:02:00.000Z,call,2.27,4.36,win,2.09,1000.00,2.09,0.00,0,0,"
                         "closed_trades_row,5120" +
                         books + "1.00,call,0,,",
                     start +
                         "4,amber,2026-12-24T01:03:00.000Z,call,1.00,1.00,draw,0.00,1000.00,2.09,0.00,0,"
                         "0,after_the_grace,21000" +
                         books + "1.00,call,0,,",
                     start +
                         "5,amber,2026-12-24T01:04:00.000Z,call,1.00,0.00,loss,-1.00,999.00,2.09,1.00,1,"
                         "1,notification,4210" +
                         books + "1.09,put,0,,",
                 }));
  // Each row's next stake and direction are what the page received for the next order, the last one
  // included, whose payout never came.
  const Lines stakes = broker.stakes();
  Lines next_stakes;
  for (auto stake = stakes.begin() + 1; stake != stakes.end(); ++stake) {
    next_stakes.push_back(text::fixed_two(*text::parse_decimal(*stake)));
  }
  const Lines directions = broker.directions();
  EXPECT_EQ(column(csv, 20), next_stakes);
  EXPECT_EQ(column(csv, 21), Lines(directions.begin() + 1, directions.end()));
  // Stakes and directions are the ones the page received, cycle by cycle, up to the last order, whose
  // payout never came.
  Lines typed;
  for (const std::string& stake : without_last(broker.stakes())) {
    typed.push_back(text::fixed_two(*text::parse_decimal(stake)));
  }
  EXPECT_EQ(column(csv, 5), typed);
  EXPECT_EQ(column(csv, 4), without_last(broker.directions()));

  EXPECT_EQ(lines_of(err.str(), "\n"), (Lines{
                                           "velmora-agent: cycle 1: call 1.00 loss, tracked balance 999.00",
                                           "velmora-agent: cycle 2: put 1.09 loss, tracked balance 997.91",
                                           "velmora-agent: cycle 3: call 2.27 win, tracked balance 1000.00",
                                           "velmora-agent: cycle 4: call 1.00 draw, tracked balance 1000.00",
                                           "velmora-agent: cycle 5: call 1.00 loss, tracked balance 999.00",
                                       }));
  err.str("");
  journal.print_summary();
  // Money in cents: the tracked balance's binary value would print as -1.0016000000000531.
  EXPECT_EQ(err.str(),
            "velmora-agent: session summary: cycles 5, wins 1, losses 3, draws 1, net profit -1.00, largest "
            "stake 2.27\n");
}

TEST_F(JournalSession, WithoutAConsoleTheJournalAloneHoldsTheRecord) {
  // A pipe or file on standard error that nobody reads until the end would fill with a line per cycle
  // and stop the trading; none goes there, and the rows are all written.
  err_is_console = false;
  TradeJournal journal(folder.path(), at(0, 59, 30, 250), "amber", err, err_is_console);
  trade("LLWDL", journal, kSlide);
  journal.print_summary();
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(bookings(lines_of(WorkFolder::read(folder.path() / kJournalFile), platform::kLineEnd)).size(),
            6u);

  // A record that cannot be made is refused at the start, by name, console or not.
  TradeJournal unwritable(folder.path() / "no such folder", at(0, 0, 0), "", err, false);
  try {
    unwritable.open(false);
    ADD_FAILURE() << "opened";
  } catch (const RecordError& e) {
    EXPECT_NE(std::string(e.what()).find(unwritable.record_file().string()), std::string::npos) << e.what();
  }
}

TEST(SummaryLine, MoneyInCents) {
  struct Case {
    SessionTally tally;
    const char* line;
  } cases[] = {
      {{5, 3, 1, 1, 3.680000000000291, 2.27},
       "cycles 5, wins 3, losses 1, draws 1, net profit 3.68, largest stake 2.27"},
      {{2, 0, 2, 0, -2.0899999999999, 1.09},
       "cycles 2, wins 0, losses 2, draws 0, net profit -2.09, largest stake 1.09"},
      {{1, 0, 0, 1, 0, 1}, "cycles 1, wins 0, losses 0, draws 1, net profit 0.00, largest stake 1.00"},
      {{3, 3, 0, 0, 2.675, 1e6},
       "cycles 3, wins 3, losses 0, draws 0, net profit 2.67, largest stake 1000000.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(summary_line(c.tally), std::string("velmora-agent: session summary: ") + c.line);
  }
}

TEST_F(JournalSession, ALaterSessionAppendsBelowTheEarlierRowsWithoutASecondHeader) {
  const fs::path file = folder.path() / kJournalFile;
  {
    TradeJournal first(folder.path(), at(0, 0, 0), "", err, err_is_console);
    trade("W", first, {{"TIME_PERIOD", "M1"}, {"TARGET_PROFIT", "100"}});
  }
  const std::string earlier = WorkFolder::read(file);
  TradeJournal second(folder.path(), at(2, 0, 0), "", err, err_is_console);
  trade("L", second, {{"TIME_PERIOD", "M1"}, {"TARGET_PROFIT", "100"}});

  const std::string now = WorkFolder::read(file);
  EXPECT_EQ(now.substr(0, earlier.size()), earlier);
  EXPECT_EQ(lines_of(now, platform::kLineEnd)[0], kHeader) << "one header";
  const Lines csv = bookings(lines_of(now, platform::kLineEnd));
  ASSERT_EQ(csv.size(), 3u);
  EXPECT_EQ(csv[0], kHeader);
  EXPECT_EQ(csv[1].substr(0, 27), "2026-12-24T00:00:00.000Z,1,");
  EXPECT_EQ(csv[2].substr(0, 27), "2026-12-24T02:00:00.000Z,1,");
}

TEST_F(JournalSession, ACopyThatCannotBeWrittenWarnsOnceAndIsCaughtUpLater) {
  // A folder where the copy should be stands for a spreadsheet that holds the file on Windows.
  const fs::path copy = folder.path() / kJournalFile;
  fs::create_directory(copy);
  TradeJournal journal(folder.path(), at(0, 0, 0), "", err, err_is_console);
  trade("LWL", journal, {{"TIME_PERIOD", "M1"}, {"TARGET_PROFIT", "100"}, {"TRADE_STYLE", "Slide"}});

  EXPECT_EQ(without_last(broker.stakes()), (Lines{"1.0", "1.09", "1.0"})) << "all three trades closed";
  const Lines printed = lines_of(err.str(), "\n");
  ASSERT_EQ(printed.size(), 4u) << err.str();
  EXPECT_EQ(printed[0],
            "velmora-agent: the journal's copy " + copy.string() +
                " cannot be written: it is not a regular file; it is brought up to date once it can be");
  EXPECT_EQ(printed[1], "velmora-agent: cycle 1: call 1.00 loss, tracked balance 999.00");
  EXPECT_EQ(printed[3], "velmora-agent: cycle 3: call 1.00 loss, tracked balance 999.00");

  // Once the file can be written, the next write brings it up to date with every row the record holds.
  fs::remove(copy);
  journal.ended(RowKind::failure_end, "killed");
  const Lines csv = lines_of(WorkFolder::read(copy), platform::kLineEnd);
  EXPECT_EQ(bookings(csv).size(), 4u);
  EXPECT_NE(csv.back().find(",failure_end,"), std::string::npos) << csv.back();
}

TEST_F(JournalSession, ACopyCutShortByAKillGetsItsLineEndBeforeTheNextRow) {
  const fs::path copy = folder.path() / kJournalFile;
  {
    TradeJournal first(folder.path(), at(0, 0, 0), "", err, err_is_console);
    trade("L", first, {{"TIME_PERIOD", "M1"}, {"TARGET_PROFIT", "100"}});
  }
  std::ofstream(copy, std::ios::binary | std::ios::app) << "2026-12-24T00:00:00.000Z,2,,2026-12";
  TradeJournal second(folder.path(), at(2, 0, 0), "", err, err_is_console);
  trade("W", second, {{"TIME_PERIOD", "M1"}, {"TARGET_PROFIT", "100"}});
  const Lines csv = lines_of(WorkFolder::read(copy), platform::kLineEnd);
  const auto cut = std::find(csv.begin(), csv.end(), "2026-12-24T00:00:00.000Z,2,,2026-12");
  ASSERT_NE(cut, csv.end()) << "the cut line stands alone";
  ASSERT_NE(cut + 1, csv.end());
  EXPECT_EQ((cut + 1)->rfind("2026-12-24T02:00:00.000Z,", 0), 0u) << *(cut + 1);
}

// The CSV copy's first 16 fields of a booking, those of the cycle itself.
std::string cycle_fields(const BookedCycle& booked, const std::string& edition) {
  RecordRow row = booking_row(booked);
  row.set(Column::session_start, std::string("S")).set(Column::edition, edition);
  std::string line = csv_line(row);
  std::size_t at = 0;
  bool quoted = false;
  int fields = 0;
  for (; at < line.size(); ++at) {
    if (line[at] == '"') quoted = !quoted;
    if (line[at] == ',' && !quoted && ++fields == 16) break;
  }
  return line.substr(0, at);
}

// Cycle fields whose text a careless formatter would get wrong.
TEST(JournalRow, TextsAreQuotedAndNumbersIgnoreTheLocale) {
  // A locale with a decimal comma and digit grouping, as a German desktop would have.
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));

  BookedCycle booked;
  booked.cycle = 1234;
  booked.trade_amount = 1234.5;
  booked.current_balance = 1e16;
  booked.payout = 0;
  booked.outcome = Outcome::loss;
  booked.num_losses = 1000;
  booked.num_cons_losses = 2;
  booked.order_time = at(1, 2, 3, 4);
  booked.payout_source = PayoutSource::after_the_grace;
  booked.payout_after_click = milliseconds{20437};
  struct Case {
    std::string direction;
    std::string edition;
    std::string direction_field;
    std::string edition_field;
  };
  for (const Case& c :
       {Case{"call", "", "call", ""}, Case{"put,up", "in\"digo", "\"put,up\"", "\"in\"\"digo\""},
        Case{"two\nlines", "cobalt", "\"two\nlines\"", "cobalt"}}) {
    booked.trade_type = c.direction;
    EXPECT_EQ(cycle_fields(booked, c.edition),
              "S,1234," + c.edition_field + ",2026-12-24T01:02:03.004Z," + c.direction_field +
                  ",1234.50,0.00,loss,-1234.50,10000000000000000.00,0.00,0.00,1000,2,after_the_grace,20437");
  }
  booked.trade_type = "a\r\nb";
  EXPECT_EQ(cycle_line(booked),
            "velmora-agent: cycle 1234: a  b 1234.50 loss, tracked balance 10000000000000000.00");
  // Sums of cents carry binary noise (1 + 1.09 + 2.27 is 4.359999999999999); the row shows cents.
  booked.trade_type = "call";
  booked.total_loss = 1 + 1.09 + 2.27;
  booked.current_balance = 1000 - booked.total_loss;
  EXPECT_EQ(cycle_fields(booked, ""),
            "S,1234,,2026-12-24T01:02:03.004Z,call,1234.50,0.00,loss,-1234.50,995.64,0.00,4.36,1000,2,after_"
            "the_grace,"
            "20437");
  std::locale::global(previous);
}

TEST(UtcTimeText, IsoFormInUtcWithMilliseconds) {
  EXPECT_EQ(utc_time_text(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(utc_time_text(sys_days{year{2024} / 2 / 29} + hours{23} + minutes{59} + seconds{59} +
                          milliseconds{999} + microseconds{900}),
            "2024-02-29T23:59:59.999Z");
  EXPECT_EQ(utc_time_text(at(1, 25, 1, 42)), "2026-12-24T01:25:01.042Z");
}

TEST(TradeJournal, NoSummaryWithoutABookedCycle) {
  std::ostringstream err;
  TradeJournal journal(fs::temp_directory_path(), at(0, 0, 0), "", err, true);
  journal.print_summary();
  EXPECT_EQ(err.str(), "");
}

TEST(EditionSetting, VerbatimAndEmptyWhenAbsent) {
  EXPECT_EQ(edition_setting({}), "");
  EXPECT_EQ(edition_setting({{"BOT_VERSION", " Cobalt "}}), " Cobalt ");
}

}  // namespace
}  // namespace velmora::session

namespace velmora::session {
namespace {

constexpr std::string_view kEarlierJournal =
    "session_start,cycle,edition,order_time,direction,stake,payout,outcome,profit_booked,tracked_balance,"
    "total_profit,total_loss,losses_since_last_win,consecutive_losses\r\n"
    "2026-12-20T10:00:00.000Z,1,,2026-12-20T10:00:05.000Z,call,1.0,0.0,loss,-1.0,999.0,0.0,1.0,1,1\r\n"
    "2026-12-20T10:00:00.000Z,2,,2026-12-20T10:01:05.000Z,call,1.09,0.0,loss,-1.09,997.91,0.0,2.09,2,2\r\n";

TEST(TradeRecord, AnEarlierAgentsJournalIsImportedOnceAndKeptAsTheCopy) {
  WorkFolder folder;
  WorkFolder::write(folder.path() / kJournalFile, kEarlierJournal);
  std::ostringstream err;
  for (int start = 0; start < 2; ++start) {
    TradeJournal journal(folder.path(), at(12, start, 0), "", err, false);
    journal.open(false);
    const LastSession last = journal.last_session();
    EXPECT_EQ(last.session_id, "2026-12-20T10:00:00.000Z");
    EXPECT_EQ(last.last_cycle, 2);
  }
  JournalDb db(folder.path() / kRecordFile, JournalDb::Mode::read_only);
  EXPECT_EQ(db.last_id(), 2) << "imported once, row by row";
  EXPECT_EQ(WorkFolder::read(folder.path() / kJournalFile), kEarlierJournal)
      << "the copy keeps its rows, once";
  EXPECT_EQ(err.str(), "");
}

TEST(TradeRecord, ARecordThatIsNotARegularFileIsRefusedByName) {
  WorkFolder folder;
  const fs::path record = folder.path() / kRecordFile;
  fs::create_directory(record);
  std::ostringstream err;
  TradeJournal journal(folder.path(), at(0, 0, 0), "", err, false);
  try {
    journal.open(false);
    ADD_FAILURE() << "opened";
  } catch (const RecordError& e) {
    EXPECT_EQ(std::string(e.what()), "the trade record '" + record.string() + "' is not a regular file");
  }
#ifndef _WIN32
  // A FIFO would block the first booking for ever; it is refused before anything opens it.
  fs::remove(record);
  ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
  EXPECT_THROW(journal.open(false), RecordError);
#endif
  // Nor a file that is not a database: refused, and left as it is.
  fs::remove(record);
  WorkFolder::write(record, "not a database, but someone's notes\n");
  EXPECT_THROW(journal.open(false), RecordError);
  EXPECT_EQ(WorkFolder::read(record), "not a database, but someone's notes\n");
}

TEST(TradeRecord, AFailedWriteEndsAResumableSessionAndOnlyWarnsOtherwise) {
  for (const bool must_hold : {true, false}) {
    SCOPED_TRACE(must_hold ? "RESUME_SESSION=1" : "without resume");
    WorkFolder folder;
    std::ostringstream err;
    TradeJournal journal(folder.path(), at(0, 0, 0), "", err, false, milliseconds(50));
    journal.open(must_hold);
    journal.begin({1000, 100, 1, "call"});
    // Another process holds the write lock, as a long read by a report could: the append times out.
    JournalDb other(folder.path() / kRecordFile, JournalDb::Mode::read_write);
    other.append_all([&](const auto&) {
      OrderIntent intent{1, 1, "call", at(0, 1, 0), at(0, 1, 30)};
      if (must_hold) {
        EXPECT_THROW(journal.intent(intent), RecordError);
      } else {
        EXPECT_NO_THROW(journal.intent(intent));
        EXPECT_NO_THROW(journal.intent(intent));
        EXPECT_EQ(lines_of(err.str(), "\n").size(), 1u) << "one line: " << err.str();
      }
    });
  }
}

}  // namespace
}  // namespace velmora::session
