#include "session/resume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "coordination/status_file.h"
#include "fakes/fake_broker.h"
#include "fakes/fake_operator.h"
#include "fakes/work_folder.h"
#include "platform/line_end.h"
#include "session/journal_db.h"
#include "session/orderly_end.h"
#include "session/session_loop.h"
#include "session/trade_journal.h"
#include "text/number_text.h"

namespace velmora::session {
namespace {

using namespace std::chrono;
using coordination::kStatusFile;
using fakes::FakeBroker;
using fakes::FakeOperator;
using fakes::WorkFolder;
using Lines = std::vector<std::string>;

TEST(SettleByBalance, TheDifferenceTellsTheOpenTrade) {
  struct Case {
    const char* name;
    double difference;
    double stake;
    std::optional<Outcome> outcome;
  } cases[] = {
      {"the stake lost", -2.27, 2.27, Outcome::loss},
      {"the stake lost, the tracked balance a fraction of a cent off", -2.2716, 2.27, Outcome::loss},
      {"won at 92 %, booked unrounded", 2.0884, 2.27, Outcome::win},
      {"won, as the page pays it in whole cents", 2.09, 2.27, Outcome::win},
      {"no change: a draw, or an order the page ignored", 0, 2.27, Outcome::draw},
      {"a cent off nothing", -0.01, 2.27, Outcome::draw},
      {"a deposit", 100, 2.27, std::nullopt},
      {"a trade by hand lost on top", -3.27, 2.27, std::nullopt},
      {"between a loss and nothing", -1.1, 2.27, std::nullopt},
      {"a stake of a cent: a loss and nothing both fit", 0, 0.01, std::nullopt},
      // Two cents off is no cent of rounding: neither the loss nor nothing.
      {"two cents more than the stake lost", -2.29, 2.27, std::nullopt},
      {"two cents more than nothing", 0.02, 2.27, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Settlement settled = settle_by_balance(c.difference, c.stake, 0.92);
    EXPECT_EQ(settled.outcome, c.outcome);
    EXPECT_EQ(settled.why_not.empty(), c.outcome.has_value()) << settled.why_not;
  }
  // The reason names the numbers a person would check.
  EXPECT_EQ(
      settle_by_balance(100, 2.27, 0.92).why_not,
      "the page's balance stands 100.0 from the tracked balance, and the open stake 2.27 would make that "
      "-2.27 (lost), 2.0884 (won) or 0 (a draw or no trade): a deposit, a withdrawal or a trade by hand "
      "came between");
}

// A journal begun before the journal recorded sessions' ends, and then one whose older rows stand above
// rows of the earlier agent under the older, shorter header.
constexpr std::string_view kOlderJournal =
    "session_start,cycle,edition,order_time,direction,stake,payout,outcome,profit_booked,tracked_balance,"
    "total_profit,total_loss,losses_since_last_win,consecutive_losses\n"
    "2026-12-20T10:00:00.000Z,1,,2026-12-20T10:00:05.000Z,call,1.0,0.0,loss,-1.0,999.0,0.0,1.0,1,1\n"
    "2026-12-20T10:00:00.000Z,2,,2026-12-20T10:01:05.000Z,call,1.09,0.0,loss,-1.09,997.91,0.0,2.09,2,2\n";

LastSession last_of(std::string_view journal) {
  std::istringstream in{std::string(journal)};
  return read_last_session(in);
}

TEST(LastSession, OlderJournalsAreReadAsTheyAre) {
  const LastSession older = last_of(kOlderJournal);
  EXPECT_EQ(older.session_id, "2026-12-20T10:00:00.000Z");
  EXPECT_EQ(older.last_cycle, 2);
  EXPECT_FALSE(older.point) << "how it ended was never recorded";
  EXPECT_NE(older.why_not.find("did not record how sessions end"), std::string::npos) << older.why_not;

  // The earlier agent appended its longer rows below the older header: the added columns are read by
  // their place.
  const std::string appended = std::string(kOlderJournal) +
                               "2026-12-21T09:00:00.000Z,1,,2026-12-21T09:00:05.000Z,\"put,up\",1.0,0.0,loss,"
                               "-1.0,1999.0,0.0,1.0,1,1,notification,4210,"
                               "2026-12-21T09:00:00.000Z,trade,2000.0,300.0,1.09,\"put,up\",0,\r\n";
  const LastSession newer = last_of(appended);
  ASSERT_TRUE(newer.point) << newer.why_not;
  EXPECT_TRUE(newer.point->legacy) << "it recorded no intents";
  EXPECT_EQ(newer.point->session_id, "2026-12-21T09:00:00.000Z");
  EXPECT_EQ(newer.point->last_cycle, 1);
  EXPECT_EQ(newer.point->books.trade_amount, 1.09);
  EXPECT_EQ(newer.point->books.trade_type, "put,up");
  EXPECT_EQ(newer.point->books.current_balance, 1999.0);
  EXPECT_EQ(newer.point->books.total_loss, 1.0);
  EXPECT_EQ(newer.point->books.num_losses, 1);
  EXPECT_EQ(newer.point->books.num_cons_losses, 0);
  EXPECT_EQ(newer.point->starting_balance, 2000.0);
  EXPECT_EQ(newer.point->trade_capital, 300.0);

  // A kill in the middle of a write left the last line short: it was never a booking.
  const LastSession cut = last_of(appended + "2026-12-21T09:00:00.000Z,2,,2026-12-21T09:01:05.000Z,put,1.0");
  ASSERT_TRUE(cut.point) << cut.why_not;
  EXPECT_EQ(cut.point->last_cycle, 1);
}

TEST(LastSession, ABrokenRowOrQuoteIsNamed) {
  const std::string header = csv_header() + "\n";
  try {
    last_of(header +
            "S,1,,T,call,1.0,0.0,loss,-1.0,ninety,0.0,1.0,1,1,notification,4210,S,trade,1000.0,100.0,1.09,"
            "call,1,,\n");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "line 2 has \"ninety\" in its tracked_balance column");
  }
  EXPECT_THROW(last_of(header + "S,1,,T,\"call,1.0\n"), std::runtime_error);
  // A 100 MB line is a damaged file, refused in bounded memory.
  EXPECT_THROW(last_of(header + std::string(kLongestCsvRecord + 1, 'x') + "\n"), std::runtime_error);
}

// Counts and amounts no session can have written are refused, with the row and the column named.
TEST(LastSession, ValuesNoSessionCanHaveWrittenAreNamed) {
  const std::string header = csv_header() + "\n";
  const std::string good =
      "S,2,,2026-12-24T00:01:00.000Z,call,1.09,0.0,loss,-1.09,997.91,0.0,2.09,2,2,notification,4210,S,trade,"
      "1000.0,100.0,2.27,call,2,,";
  ASSERT_TRUE(last_of(header + good + "\n").point);
  struct Case {
    const char* name;
    std::size_t field;
    const char* value;
    const char* column;
  } cases[] = {
      {"more losses since the last win than trades", 12, "1000000000", "losses_since_last_win"},
      {"more in a row than since the last win", 22, "13", "next_consecutive_losses"},
      {"a negative balance", 9, "-5", "tracked_balance"},
      {"no capital", 19, "0", "trade_capital"},
      {"an outcome of no kind", 7, "maybe", "outcome"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> fields;
    std::stringstream in(good);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    fields.resize(kColumnCount);
    fields[c.field] = c.value;
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) row += (i ? "," : "") + fields[i];
    try {
      const LastSession last = last_of(header + row + "\n");
      ADD_FAILURE() << "read: " << last.why_not;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("in its ") + c.column + " column"), std::string::npos)
          << e.what();
    }
  }
}

TEST(RestorePoint, TheRecordIsHeldToTheSettings) {
  std::ostringstream out;
  const Settings settings = read_settings({{"TIME_PERIOD", "S5"}, {"TRADE_CAPITAL", "5"}}, out);
  ResumePoint point;
  point.session_id = "S";
  point.last_cycle = 2;
  point.books.trade_type = "call";
  point.books.current_balance = 997.91;
  point.books.num_losses = 2;
  point.books.trade_amount = 1e9;  // forged: the ladder's own goes
  point.starting_balance = 1000;
  point.trade_capital = 1e12;
  OpenOrder order;
  order.cycle = 3;
  order.stake = 2.27;
  order.order_time = sys_days{year{2026} / 12 / 24};
  order.result_due = sys_days{year{2200} / 1 / 1};
  point.open_order = order;
  const auto now = order.order_time + seconds(3);

  const RestoredPoint restored = restore_point(point, settings, 0.92, now);
  ASSERT_TRUE(restored.point) << restored.why_not;
  EXPECT_EQ(restored.point->trade_capital, 5) << "the lower of the record's and TRADE_CAPITAL";
  EXPECT_EQ(restored.point->books.trade_amount, 2.27);
  EXPECT_EQ(restored.point->open_order->result_due, order.order_time + result_settles_within(settings))
      << "a due time beyond the period and the waits is bounded";
  EXPECT_EQ(restored.notes.size(), 3u);

  point.open_order->stake = 5000;
  const RestoredPoint refused = restore_point(point, settings, 0.92, now);
  EXPECT_FALSE(refused.point);
  EXPECT_NE(refused.why_not.find("in its stake column"), std::string::npos) << refused.why_not;
}

TEST(ChangedSettings, NamesEachSettingThatDiffers) {
  EXPECT_EQ(changed_settings(R"({"TIME_PERIOD":"S5","TRADE_AMOUNT":"1"})",
                             R"({"TIME_PERIOD":"S15","TARGET_PROFIT":"2"})"),
            (Lines{"TARGET_PROFIT was unset, now \"2\"", "TIME_PERIOD was \"S5\", now \"S15\"",
                   "TRADE_AMOUNT was \"1\", now unset"}));
  EXPECT_TRUE(changed_settings("", "{}").empty()) << "nothing recorded: nothing to compare";
}

const Environment kSlide = {{"TRADE_STYLE", "Slide"},
                            {"TIME_PERIOD", "M1"},
                            {"TARGET_PROFIT", "0.9"},
                            {"TRADE_CAPITAL", "100"},
                            {"RESUME_SESSION", "1"}};

// Starts on the fakes with the record of the working folder, as main wires them: the broker pays by the
// outcomes (L, W at 92 %, D) and its script ends after the last, which stands for a killed agent. The
// clock moves on with every sleep of the agent.
class Resume : public ::testing::Test {
 public:
  struct Start {
    FakeBroker broker;
    FakeOperator op;
    std::vector<BookedCycle> booked;
    std::string said;  // what the start told the operator on standard error
    std::string failure;
    bool orderly = false;
    int capital_steps = 0;  // each fresh start asks for the remembered answer, whatever the capital
    std::vector<std::pair<sys_time<milliseconds>, std::string>> moments;  // the clock at each page call
    std::vector<coordination::HeartbeatState> beats;
  };

  Start start(const std::string& outcomes, const std::string& balance, int minute,
              const Environment& env = kSlide) {
    if (!status_written) WorkFolder::write(kStatusFile, "TRADE_STATUS: resume\n");
    Start s;
    clock =
        start_at ? *std::exchange(start_at, std::nullopt) : sys_days{year{2026} / 12 / 24} + minutes{minute};
    s.broker.balance_text = balance;
    s.broker.closed_since = closed_row;
    s.broker.before_call = [&s, this, outcomes, next = std::size_t{0}](const std::string& name) mutable {
      s.moments.emplace_back(clock, name);
      if (name == "enter_trade" && kill_at_order == static_cast<int>(s.broker.directions().size()))
        throw fakes::ScriptEnded("killed at the click");
      if (name != "get_payout" || next >= outcomes.size()) return;
      const double stake = *text::parse_decimal(s.broker.stakes().back());
      const char outcome = outcomes[next++];
      s.broker.payouts.push_back(outcome == 'L' ? 0 : outcome == 'D' ? stake : stake * 1.92);
      clock += seconds(70);
    };
    s.op.before_call = [this](const std::string& name) {
      if (name == kill_at_window) throw fakes::ScriptEnded("killed at the window");
      if (name == fail_at_window) throw std::runtime_error("the status file cannot be written");
    };
    std::ostringstream said;
    TradeJournal journal(folder.path(), clock, "", said, false);
    SessionSeams seams;
    seams.clock = [this] { return system_clock::time_point(clock); };
    seams.sleep = [this](milliseconds wait) {
      clock += wait;
      if (on_sleep) on_sleep();
    };
    seams.heartbeat = [&s](const coordination::HeartbeatState& state) { s.beats.push_back(state); };
    seams.answer_remembered = [&s] {
      ++s.capital_steps;
      return false;
    };
    std::ostringstream out;
    try {
      Settings settings = read_settings(env, out);
      settings.recorded_as = settings_json(env);
      journal.open(settings.resume_session);
      journal.settings(settings.recorded_as);
      run_session(s.broker, s.op, journal, settings, out, said, seams);
    } catch (const OrderlyEnd&) {
      s.orderly = true;
    } catch (const fakes::ScriptEnded&) {
    } catch (const std::runtime_error& e) {
      s.failure = e.what();
      journal.ended(RowKind::failure_end, e.what());
    }
    s.booked = bookings_since(booked_before);
    booked_before += s.booked.size();
    s.said = said.str();
    return s;
  }

  // The bookings of the record, from the nth on.
  std::vector<BookedCycle> bookings_since(std::size_t n) {
    std::vector<BookedCycle> out;
    JournalDb db(folder.path() / kRecordFile, JournalDb::Mode::read_only);
    std::size_t seen = 0;
    db.for_each_row_after(0, [&](const RecordRow& row) {
      const std::optional<RowKind> kind = row.kind();
      if (kind != RowKind::trade && kind != RowKind::settled) return;
      if (seen++ < n) return;
      BookedCycle b;
      b.cycle = static_cast<int>(*row.count(Column::cycle));
      b.trade_amount = *row.amount(Column::stake);
      b.payout = *row.amount(Column::payout);
      const std::string outcome = *row.text(Column::outcome);
      b.outcome = outcome == "loss" ? Outcome::loss : outcome == "win" ? Outcome::win : Outcome::draw;
      b.starting_balance = *row.amount(Column::starting_balance);
      b.trade_capital = *row.amount(Column::trade_capital);
      b.settled_by_resume = kind == RowKind::settled;
      b.settled_by_balance = row.text(Column::payout_read_from) == "balance";
      out.push_back(b);
    });
    return out;
  }

  LastSession last() {
    JournalDb db(folder.path() / kRecordFile, JournalDb::Mode::read_only);
    return read_last_session(db);
  }

  WorkFolder folder;
  sys_time<milliseconds> clock;
  std::optional<PayoutReading> closed_row;
  std::optional<sys_time<milliseconds>> start_at;  // the next start's clock, instead of its minute
  int kill_at_order = 0;  // the order whose click a kill comes just before; 0 for none
  std::string kill_at_window;
  std::string fail_at_window;
  std::function<void()> on_sleep;
  bool status_written = false;
  std::size_t booked_before = 0;
};

std::string outcome_name(Outcome outcome) {
  return outcome == Outcome::loss ? "loss" : outcome == Outcome::win ? "win" : "draw";
}

TEST_F(Resume, AKilledSessionGoesOnUpTheLadderFromItsOpenTrade) {
  // Two losses booked, the third trade (1 + 1.09 + 2.27 staked) open when the agent is killed.
  const Start first = start("LL", "1,000.00", 0);
  ASSERT_EQ(first.broker.stakes(), (Lines{"1.0", "1.09", "2.27"}));
  ASSERT_EQ(first.booked.size(), 2u);

  struct Case {
    const char* name;
    const char* balance;        // the page's balance at the next start
    std::optional<double> row;  // the closed-trades row the page shows for the open trade
    Lines stakes;               // typed by the next start
    const char* settled;        // the outcome booked for the open trade; "" when none is booked
    const char* failure;        // the start's failure; "" for none
  } cases[] = {
      {"the open trade lost", "995.64", std::nullopt, {"4.73"}, "loss", ""},
      {"the open trade won: back to the base stake", "999.9984", std::nullopt, {"1.0"}, "win", ""},
      {"the row tells, whatever the balance says", "1,097.91", 4.36, {"1.0"}, "win", ""},
      {"the order never opened: the same stake again, booked as nothing",
       "997.91",
       std::nullopt,
       {"2.27"},
       "",
       ""},
      {"a deposit came between: no order beside a trade that may be open",
       "1,097.91",
       std::nullopt,
       {},
       "",
       "may still be open"},
  };
  const std::string record_before = WorkFolder::read(folder.path() / kRecordFile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkFolder::write(folder.path() / kRecordFile, record_before);
    booked_before = 2;
    closed_row.reset();
    if (c.row) closed_row = PayoutReading{*c.row, PayoutSource::closed_trade_row, 0ms};
    Start next = start("", c.balance, 10);
    EXPECT_EQ(next.broker.stakes(), c.stakes);
    EXPECT_EQ(next.capital_steps, 0) << "no trade-capital step again";
    if (std::string(c.failure).empty()) {
      EXPECT_TRUE(next.failure.empty()) << next.failure;
    } else {
      EXPECT_NE(next.failure.find(c.failure), std::string::npos) << next.failure;
    }
    if (std::string(c.settled).empty()) {
      EXPECT_TRUE(next.booked.empty());
      continue;
    }
    ASSERT_FALSE(next.booked.empty());
    const BookedCycle& settled = next.booked.front();
    EXPECT_TRUE(settled.settled_by_resume);
    EXPECT_EQ(settled.cycle, 3);
    EXPECT_EQ(settled.trade_amount, 2.27);
    EXPECT_EQ(settled.starting_balance, 1000.0) << "the session's own start";
    EXPECT_EQ(settled.trade_capital, 100.0);
    EXPECT_EQ(outcome_name(settled.outcome), c.settled);
    EXPECT_NE(next.said.find("velmora-agent: resuming the session 2026-12-24T00:00:00.000Z from trade 3 at "
                             "stake 2.27 with trade capital 100.00"),
              std::string::npos)
        << next.said;
    const LastSession after = last();
    ASSERT_TRUE(after.point) << after.why_not;
    EXPECT_EQ(after.point->session_id, "2026-12-24T00:00:00.000Z");
  }
}

TEST_F(Resume, AnOpenTradeIsSettledOnlyOnceItsDueTimeHasPassed) {
  start("LL", "1,000.00", 0);
  // The next start comes 10 s after the click: the trade may still be open on the page.
  const auto click = clock;
  start_at = click + seconds(10);
  const Start next = start("", "995.64", 0);
  const auto first_read = std::find_if(next.moments.begin(), next.moments.end(),
                                       [](const auto& moment) { return moment.second == "balance_start"; });
  ASSERT_NE(first_read, next.moments.end());
  const auto due = click + result_settles_within(read_settings(kSlide, std::cout));
  EXPECT_GE(first_read->first, due) << "the balance is read only once the trade can no longer be open";
  ASSERT_FALSE(next.beats.empty());
  EXPECT_EQ(next.beats.front().activity, coordination::AgentActivity::waiting_result);
  EXPECT_EQ(next.beats.front().trade, 3);
  ASSERT_TRUE(next.beats.front().result_due);
  EXPECT_EQ(*next.beats.front().result_due, due) << "the heartbeat says the real due time";
}

TEST_F(Resume, AKillBeforeTheFirstBookingIsResumedLikeAnyOther) {
  const Start first = start("", "1,000.00", 0);
  ASSERT_EQ(first.broker.stakes(), (Lines{"1.0"}));
  ASSERT_TRUE(first.booked.empty());
  const Start next = start("L", "999.00", 10);
  EXPECT_EQ(next.capital_steps, 0) << "the same session";
  ASSERT_EQ(next.booked.size(), 2u);
  EXPECT_EQ(outcome_name(next.booked[0].outcome), "loss");
  EXPECT_EQ(next.booked[0].cycle, 1);
  EXPECT_EQ(next.booked[0].starting_balance, 1000.0) << "not the balance after the open trade";
  EXPECT_EQ(next.broker.stakes(), (Lines{"1.09", "2.27"}));
}

TEST_F(Resume, AnEndedSessionStaysEndedWhateverHappensAtItsWindow) {
  // TRADE_CAPITAL 5 on Slide and all losses: the loss test ends the session after 1 + 1.09 + 2.27.
  Environment env = kSlide;
  env["TRADE_CAPITAL"] = "5";
  struct Case {
    const char* name;
    std::function<void(Resume&)> arrange;
  } cases[] = {
      {"killed while the window is up", [](Resume& r) { r.kill_at_window = "out_of_recovery_fund_GUI"; }},
      {"the window's status write fails",
       [](Resume& r) {
         r.kill_at_window.clear();
         r.fail_at_window = "out_of_recovery_fund_GUI";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder.path() / kRecordFile);
    std::filesystem::remove(folder.path() / kJournalFile);
    booked_before = 0;
    c.arrange(*this);
    const Start first = start("LLLLLL", "1,000.00", 0, env);
    EXPECT_EQ(first.broker.stakes(), (Lines{"1.0", "1.09", "2.27"}));
    const LastSession ended = last();
    EXPECT_FALSE(ended.point);
    EXPECT_EQ(ended.why_not, "it ended in the orderly way (Out of Recovery Fund)");

    kill_at_window.clear();
    fail_at_window.clear();
    const Start next = start("LLLLLL", "995.64", 10, env);
    EXPECT_EQ(next.capital_steps, 1) << "a fresh session";
    EXPECT_TRUE(next.failure.empty()) << next.failure;
  }
}

TEST_F(Resume, ARestoredSessionRunsItsStopTestsBeforeItsFirstOrder) {
  // A record whose last booking reached the target but whose end never made it to the record, as a
  // crash between the two would leave it.
  {
    std::ostringstream said;
    TradeJournal journal(folder.path(), sys_days{year{2026} / 12 / 24}, "", said, false);
    journal.open(true);
    journal.begin({1000, 100, 1, "call"});
    BookedCycle win;
    win.cycle = 1;
    win.trade_amount = 1;
    win.trade_type = "call";
    win.payout = 1.92;
    win.outcome = Outcome::win;
    win.current_balance = 1000.92;
    win.total_profit = 0.92;
    win.starting_balance = 1000;
    win.trade_capital = 100;
    win.next_trade_amount = 1;
    win.next_trade_type = "call";
    journal.booked(win);
  }
  const Start next = start("", "1,000.92", 10);
  EXPECT_TRUE(next.orderly);
  EXPECT_TRUE(next.broker.stakes().empty()) << "no order after the target";
  EXPECT_EQ(next.op.names(), (Lines{"display_target_profit_reached"}));
  EXPECT_EQ(last().why_not, "it ended in the orderly way (Target profit reached)");
}

TEST_F(Resume, ASessionHeldInAPauseIsHeldAgainUntilTheControllerResumes) {
  start("LL", "1,000.00", 0);
  WorkFolder::write(kStatusFile, "TRADE_STATUS: hold_pause\n");
  status_written = true;
  int polls = 0;
  on_sleep = [&polls] {
    if (++polls == 3) WorkFolder::write(kStatusFile, "TRADE_STATUS: resume\n");
  };
  const Start next = start("", "995.64", 10);
  on_sleep = nullptr;
  status_written = false;
  const auto paused = std::find_if(next.beats.begin(), next.beats.end(), [](const auto& beat) {
    return beat.activity == coordination::AgentActivity::paused;
  });
  ASSERT_NE(paused, next.beats.end()) << "held before any order";
  EXPECT_GE(polls, 3);
  EXPECT_EQ(next.broker.stakes(), (Lines{"4.73"})) << "and trading once resumed";
}

TEST_F(Resume, AResumedSessionEndsAtTheTargetCountedFromItsFirstStart) {
  start("LL", "1,000.00", 0);
  // The open trade lost; 4.73 wins back the three stakes, short of the target by its first start
  // (-0.0084), though 4.35 above the balance this start read. A win at the base stake then reaches it.
  const Start next = start("WW", "995.64", 10);
  EXPECT_TRUE(next.orderly);
  EXPECT_EQ(next.broker.stakes(), (Lines{"4.73", "1.0"}));
  EXPECT_EQ(next.op.names(), (Lines{"display_target_profit_reached"}));
  EXPECT_NEAR(*text::parse_decimal(next.op.calls_named("display_target_profit_reached").at(0).args.at(0)),
              0.9116, 1e-9);
  const LastSession after = last();
  EXPECT_FALSE(after.point);
  EXPECT_NE(after.why_not.find("orderly"), std::string::npos) << after.why_not;
}

TEST_F(Resume, ALowerTradeCapitalBeforeTheResumeIsTheOneThatCounts) {
  start("LL", "1,000.00", 0);
  Environment env = kSlide;
  env["TRADE_CAPITAL"] = "5";
  const Start next = start("LLL", "995.64", 10, env);
  EXPECT_NE(next.said.find("the record's trade capital is 100.00 and TRADE_CAPITAL is 5.00: the session goes "
                           "on with the lower, 5.00"),
            std::string::npos)
      << next.said;
  EXPECT_NE(next.said.find("the setting TRADE_CAPITAL was \"100\", now \"5\""), std::string::npos)
      << next.said;
  EXPECT_TRUE(next.orderly) << "the loss test ends it at the capital the operator set";
  EXPECT_TRUE(next.broker.stakes().empty()) << "the settled loss leaves 0.64 of 5: less than 2.27";
}

TEST_F(Resume, OffUnlessAskedFor) {
  start("LL", "1,000.00", 0);
  Environment env = kSlide;
  for (const char* value : {"0", ""}) {
    env["RESUME_SESSION"] = value;
    std::ostringstream out;
    if (std::string(value).empty()) {
      EXPECT_THROW(read_settings(env, out), ConfigError);
    } else {
      EXPECT_FALSE(read_settings(env, out).resume_session);
    }
  }
  env.erase("RESUME_SESSION");
  std::ostringstream out;
  EXPECT_FALSE(read_settings(env, out).resume_session);
}

}  // namespace
}  // namespace velmora::session
