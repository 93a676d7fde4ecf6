#include "session/resume.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "coordination/status_file.h"
#include "fakes/fake_broker.h"
#include "fakes/fake_operator.h"
#include "fakes/work_folder.h"
#include "platform/line_end.h"
#include "session/orderly_end.h"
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
// rows of this agent under the older, shorter header.
constexpr std::string_view kOlderJournal =
    "session_start,cycle,edition,order_time,direction,stake,payout,outcome,profit_booked,tracked_balance,"
    "total_profit,total_loss,losses_since_last_win,consecutive_losses\n"
    "2026-12-20T10:00:00.000Z,1,,2026-12-20T10:00:05.000Z,call,1.0,0.0,loss,-1.0,999.0,0.0,1.0,1,1\n"
    "2026-12-20T10:00:00.000Z,2,,2026-12-20T10:01:05.000Z,call,1.09,0.0,loss,-1.09,997.91,0.0,2.09,2,2\n";

TEST(LastSession, OlderJournalsAreReadAsTheyAre) {
  const LastSession older = last_session_of(kOlderJournal);
  EXPECT_EQ(older.session_id, "2026-12-20T10:00:00.000Z");
  EXPECT_EQ(older.last_cycle, 2);
  EXPECT_FALSE(older.point) << "how it ended was never recorded";
  EXPECT_NE(older.why_not.find("did not record how sessions end"), std::string::npos) << older.why_not;

  // This agent appends its longer rows below the older header: the added columns are read by its own.
  const std::string appended = std::string(kOlderJournal) +
                               "2026-12-21T09:00:00.000Z,1,,2026-12-21T09:00:05.000Z,\"put,up\",1.0,0.0,loss,"
                               "-1.0,1999.0,0.0,1.0,1,1,notification,4210,"
                               "2026-12-21T09:00:00.000Z,trade,2000.0,300.0,1.09,\"put,up\",0,\r\n";
  const LastSession newer = last_session_of(appended);
  ASSERT_TRUE(newer.point) << newer.why_not;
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
}

TEST(LastSession, ABrokenRowOrQuoteIsNamed) {
  const std::string header = journal_header() + "\n";
  const std::string bad_balance = header +
                                  "S,1,,T,call,1.0,0.0,loss,-1.0,ninety,0.0,1.0,1,1,notification,4210,S,"
                                  "trade,1000.0,100.0,1.09,call,1,\n";
  try {
    last_session_of(bad_balance);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "row 2 of the trade journal has \"ninety\" in its tracked_balance column");
  }
  EXPECT_THROW(last_session_of(header + "S,1,,T,\"call,1.0\n"), std::runtime_error);
}

const Environment kSlide = {{"TRADE_STYLE", "Slide"},
                            {"TIME_PERIOD", "M1"},
                            {"TARGET_PROFIT", "0.9"},
                            {"TRADE_CAPITAL", "100"},
                            {"RESUME_SESSION", "1"}};

// Starts on the fakes with the journal of the working folder, as main wires them: the broker pays by the
// outcomes (L, W at 92 %, D) and its script ends after the last, which stands for a killed agent.
class Resume : public ::testing::Test {
 protected:
  struct Start {
    FakeBroker broker;
    FakeOperator op;
    std::vector<BookedCycle> booked;
    std::string refused;
    bool orderly = false;
    int capital_steps = 0;  // each fresh start asks for the remembered answer, whatever the capital
  };

  Start start(const std::string& outcomes, const std::string& balance, int minute) {
    WorkFolder::write(kStatusFile, "TRADE_STATUS: resume\n");
    Start s;
    s.broker.balance_text = balance;
    s.broker.before_call = [&s, outcomes, next = std::size_t{0}](const std::string& name) mutable {
      if (name != "get_payout" || next >= outcomes.size()) return;
      const double stake = *text::parse_decimal(s.broker.stakes().back());
      const char outcome = outcomes[next++];
      s.broker.payouts.push_back(outcome == 'L' ? 0 : outcome == 'D' ? stake : stake * 1.92);
    };
    TradeJournal journal(folder.path(), sys_days{year{2026} / 12 / 24} + minutes{minute}, "");
    SessionSeams seams;
    seams.sleep = [](milliseconds) {};
    seams.after_booking = [&](const BookedCycle& b) {
      s.booked.push_back(b);
      journal.record(b, err, false);
    };
    seams.last_session = [&] { return read_last_session(journal.file()); };
    seams.answer_remembered = [&s] {
      ++s.capital_steps;
      return false;
    };
    seams.resumed = [&](const ResumePoint& p) { journal.continue_session(p.session_id, p.last_cycle); };
    seams.not_resumed = [&](const ResumePoint& p, const std::string& why) {
      s.refused = why;
      journal.record_not_resumed(p.session_id, p.last_cycle, why, err);
    };
    std::ostringstream out;
    try {
      run_session(s.broker, s.op, read_settings(kSlide, out), out, seams);
    } catch (const OrderlyEnd&) {
      s.orderly = true;
      journal.record_end(RowKind::orderly_end, "orderly end", err);
    } catch (const fakes::ScriptEnded&) {
    }
    return s;
  }

  WorkFolder folder;
  std::ostringstream err;
};

TEST_F(Resume, AKilledSessionGoesOnUpTheLadderFromItsOpenTrade) {
  // Two losses booked, the third trade (1 + 1.09 + 2.27 staked) open when the agent is killed.
  const Start first = start("LL", "1,000.00", 0);
  ASSERT_EQ(first.broker.stakes(), (Lines{"1.0", "1.09", "2.27"}));

  struct Case {
    const char* name;
    const char* balance;  // the page's balance at the next start
    Lines stakes;         // typed by the next start
    const char* settled;  // the outcome booked for the open trade; "" when not resumed
  } cases[] = {
      {"the open trade lost", "995.64", {"4.73"}, "loss"},
      {"the open trade won: back to the base stake", "999.9984", {"1.0"}, "win"},
      {"the order never opened: the same stake again", "997.91", {"2.27"}, "draw"},
      {"a deposit came between: a fresh session", "1,097.91", {"1.0"}, ""},
  };
  const std::string journal_before = WorkFolder::read(folder.path() / kJournalFile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkFolder::write(folder.path() / kJournalFile, journal_before);
    Start next = start("", c.balance, 10);
    EXPECT_EQ(next.broker.stakes(), c.stakes);
    if (std::string(c.settled).empty()) {
      EXPECT_NE(next.refused.find("a deposit"), std::string::npos) << next.refused;
      EXPECT_EQ(next.capital_steps, 1) << "a fresh session settles its capital";
      EXPECT_TRUE(next.booked.empty());
      const std::string journal = WorkFolder::read(folder.path() / kJournalFile);
      EXPECT_NE(journal.find(",not_resumed,"), std::string::npos) << journal;
      EXPECT_FALSE(last_session_of(journal).point) << "the refused session is not tried again";
      continue;
    }
    EXPECT_TRUE(next.refused.empty()) << next.refused;
    EXPECT_EQ(next.capital_steps, 0) << "no trade-capital step again";
    EXPECT_TRUE(next.op.names().empty());
    ASSERT_FALSE(next.booked.empty());
    const BookedCycle& settled = next.booked.front();
    EXPECT_TRUE(settled.settled_by_balance);
    EXPECT_EQ(settled.cycle, 3);
    EXPECT_EQ(settled.trade_amount, 2.27);
    EXPECT_EQ(settled.starting_balance, 1000.0) << "the session's own start";
    EXPECT_EQ(settled.trade_capital, 100.0);
    const std::string outcome = settled.outcome == Outcome::loss  ? "loss"
                                : settled.outcome == Outcome::win ? "win"
                                                                  : "draw";
    EXPECT_EQ(outcome, c.settled);
    // Its row ties it to the first start's session, and the next start would take it up from there.
    const LastSession after = last_session_of(WorkFolder::read(folder.path() / kJournalFile));
    ASSERT_TRUE(after.point) << after.why_not;
    EXPECT_EQ(after.point->session_id, "2026-12-24T00:00:00.000Z");
    EXPECT_EQ(after.point->last_cycle, 3);
  }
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
  const LastSession after = last_session_of(WorkFolder::read(folder.path() / kJournalFile));
  EXPECT_FALSE(after.point);
  EXPECT_NE(after.why_not.find("orderly"), std::string::npos) << after.why_not;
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
