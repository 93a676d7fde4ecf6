#include "session/limits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "coordination/heartbeat.h"
#include "coordination/status_file.h"
#include "coordination/status_lines.h"
#include "fakes/fake_broker.h"
#include "fakes/fake_operator.h"
#include "fakes/fake_record.h"
#include "fakes/work_folder.h"
#include "session/orderly_end.h"
#include "session/session_loop.h"
#include "text/number_text.h"

namespace velmora::session {
namespace {

using coordination::AgentActivity;
using coordination::HeartbeatState;
using coordination::kStatusFile;
using fakes::FakeBroker;
using fakes::FakeOperator;
using fakes::WorkFolder;
using Names = std::vector<std::string>;

constexpr std::string_view kControllerFile = "TRADE_STATUS: resume\n";

enum class End { orderly, script_ended };

// A session on the fakes with a capital far beyond any ladder here, so only the limits end it.
struct LimitSession {
  WorkFolder folder;
  FakeBroker broker;
  FakeOperator op;
  fakes::FakeRecord record;
  std::vector<HeartbeatState> beats;
  std::vector<std::chrono::milliseconds> sleeps;
  std::function<void(std::size_t)> on_sleep;  // with the number of the sleep, from 1
  std::string printed;

  LimitSession() {
    WorkFolder::write(kStatusFile, kControllerFile);
    broker.balance_text = "1,000.00";
    broker.watched_status_file = kStatusFile;
  }

  // The outcomes in order (L a loss, W a win at the 0.92 rate); the script ends after the last.
  void script(const std::string& outcomes) {
    broker.before_call = [this, outcomes, next = std::size_t{0}](const std::string& name) mutable {
      if (name != "get_payout" || next >= outcomes.size()) return;
      const double stake = *text::parse_decimal(broker.stakes().back());
      broker.payouts.push_back(outcomes[next++] == 'L' ? 0 : stake * 1.92);
    };
  }

  End run(Environment env) {
    env.emplace("TIME_PERIOD", "M1");
    env.emplace("TRADE_CAPITAL", "1000");
    env.emplace("TARGET_PROFIT", "100");
    env.emplace("BALANCE_CHECK",
                "off");  // the books' check reads the page on its own; these tests are the limits'
    std::ostringstream out;
    const Settings settings = read_settings(env, out);
    SessionSeams seams;
    seams.sleep = [this](std::chrono::milliseconds wait) {
      sleeps.push_back(wait);
      if (on_sleep) on_sleep(sleeps.size());
    };
    seams.draw_direction = [] { return std::string("call"); };
    seams.heartbeat = [this](const HeartbeatState& state) { beats.push_back(state); };
    seams.answer_remembered = [] { return true; };  // no dialog, whose statuses would rewrite the file
    try {
      run_session(broker, op, record, settings, out, out, seams);
    } catch (const OrderlyEnd&) {
      printed = out.str();
      return End::orderly;
    } catch (const fakes::ScriptEnded&) {
      printed = out.str();
      return End::script_ended;
    }
  }

  std::vector<HeartbeatState> holding_beats() const {
    std::vector<HeartbeatState> out;
    for (const HeartbeatState& beat : beats) {
      if (beat.activity == AgentActivity::holding) out.push_back(beat);
    }
    return out;
  }
};

// The ladder from a base stake of 1 at 0.92: 1.00, 1.09, 2.27, 4.73, ... A limit met exactly lets the
// order go; a cent past it ends the session before the order, after a reload, with the limit's window.
TEST(SessionLimits, EachLimitLetsItsEdgeGoAndEndsACentPastIt) {
  struct Case {
    Environment env;
    std::string outcomes;
    Names stakes;  // the orders placed
    std::string limit;
    double net_profit;
    std::string line;
  } cases[] = {
      {{{"MAX_STAKE", "2.27"}},
       "LLL",
       {"1.0", "1.09", "2.27"},
       "stake",
       -4.36,
       "MAX_STAKE 2.27: the session ends before trade 4, whose stake 4.73 is above it\n"},
      {{{"MAX_STAKE", "2.26"}},
       "LL",
       {"1.0", "1.09"},
       "stake",
       -2.09,
       "MAX_STAKE 2.26: the session ends before trade 3, whose stake 2.27 is above it\n"},
      // After two losses the net loss is 2.09; the third stake, 2.27, would take it to 4.36.
      {{{"MAX_SESSION_LOSS", "4.36"}},
       "LLL",
       {"1.0", "1.09", "2.27"},
       "session_loss",
       -4.36,
       "MAX_SESSION_LOSS 4.36: the session ends before trade 4, whose stake 4.73 would, if lost, bring the "
       "session's net loss to 9.09, above it\n"},
      {{{"MAX_SESSION_LOSS", "4.35"}},
       "LL",
       {"1.0", "1.09"},
       "session_loss",
       -2.09,
       "MAX_SESSION_LOSS 4.35: the session ends before trade 3, whose stake 2.27 would, if lost, bring the "
       "session's net loss to 4.36, above it\n"},
      // The loss is the session's net one: a win before the run counts against it.
      {{{"MAX_SESSION_LOSS", "3.44"}},
       "WLLL",
       {"1.0", "1.0", "1.09", "2.27"},
       "session_loss",
       -3.44,
       "MAX_SESSION_LOSS 3.44: the session ends before trade 5, whose stake 4.73 would, if lost, bring the "
       "session's net loss to 8.17, above it\n"},
      // 0.92 won and 2.09 lost: 1.17 net lost, and 1.17 + 2.27 passes 3.43.
      {{{"MAX_SESSION_LOSS", "3.43"}},
       "WLL",
       {"1.0", "1.0", "1.09"},
       "session_loss",
       -1.17,
       "MAX_SESSION_LOSS 3.43: the session ends before trade 4, whose stake 2.27 would, if lost, bring the "
       "session's net loss to 3.44, above it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LimitSession s;
    s.script(c.outcomes);
    ASSERT_EQ(s.run(c.env), End::orderly);
    EXPECT_EQ(s.broker.stakes(), c.stakes);
    ASSERT_EQ(s.op.calls_named("session_limit_reached").size(), 1u);
    const Names args = s.op.calls_named("session_limit_reached")[0].args;
    EXPECT_EQ(args.at(0), c.limit);
    EXPECT_NEAR(*text::parse_decimal(args.at(1)), c.net_profit, 1e-9);
    // As the recovery fund's end: "idle", the reload, the window, "active", and no order after.
    const Names names = s.broker.names();
    EXPECT_EQ(names.back(), "reload");
    EXPECT_EQ(s.broker.calls.back().trade_status, "idle");
    EXPECT_EQ(s.op.closing_waits.size(), 1u);
    EXPECT_EQ(coordination::trade_status_value(WorkFolder::read(kStatusFile)), "active");
    EXPECT_NE(s.printed.find(c.line), std::string::npos) << s.printed;
  }
}

TEST(SessionLimits, AnAccountThatIsNotRealEndsWithoutAReload) {
  LimitSession s;
  s.script("L");
  ASSERT_EQ(s.run({{"MAX_STAKE", "1"}, {"BOT_TYPE", "demo"}}), End::orderly);
  EXPECT_EQ(s.broker.calls_named("reload").size(), 0u);
  EXPECT_EQ(s.op.names(), (Names{"session_limit_reached"}));
}

TEST(SessionLimits, WithoutLimitsTheRateIsNotReadAndNothingHolds) {
  LimitSession s;
  s.broker.payout_rate = 0.1;
  s.script("LLLLL");
  EXPECT_EQ(s.run({}), End::script_ended);
  EXPECT_EQ(s.broker.stakes().size(), 6u);
  EXPECT_TRUE(s.broker.calls_named("percent_decimal").empty());
  EXPECT_TRUE(s.holding_beats().empty());
  EXPECT_TRUE(s.sleeps.empty());
}

// Below the least the order waits, polling once a second and telling the heartbeat why each time, with
// no status write; the rate back up to the least itself lets it go.
TEST(RateHold, ARateBelowTheLeastHoldsTheOrderUntilItIsBack) {
  LimitSession s;
  s.broker.payout_rate = 0.75;
  s.on_sleep = [&](std::size_t n) {
    if (n == 3) s.broker.payout_rate = 0.8;
  };
  s.script("W");
  EXPECT_EQ(s.run({{"MIN_PAYOUT_RATE", "0.8"}}), End::script_ended);
  EXPECT_EQ(s.sleeps, (std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(1000))));
  const std::vector<HeartbeatState> held = s.holding_beats();
  ASSERT_EQ(held.size(), 3u);
  for (const HeartbeatState& beat : held) {
    EXPECT_EQ(beat.trade, 1);
    EXPECT_EQ(beat.hold_reason, "the payout rate 0.75 is below MIN_PAYOUT_RATE 0.8");
  }
  // The first order waited for the rate; the second found it at the least and went at once.
  EXPECT_EQ(s.broker.stakes().size(), 2u);
  const Names names = s.broker.names();
  EXPECT_EQ(Names(names.begin(), names.begin() + 8),
            (Names{"balance_start", "time_period_check", "percent_decimal", "percent_decimal",
                   "percent_decimal", "percent_decimal", "enter_trade_amount", "enter_trade"}));
  EXPECT_EQ(WorkFolder::read(kStatusFile), kControllerFile);
}

// The controller's pause during a hold runs the normal pause; once resumed, the rate is looked at again.
TEST(RateHold, APauseDuringTheHoldRunsTheNormalPause) {
  LimitSession s;
  s.broker.payout_rate = 0.7;
  s.on_sleep = [&](std::size_t n) {
    if (n == 1) WorkFolder::write(kStatusFile, "TRADE_STATUS: pause\n");  // while held
    if (n == 2) {                                                         // the pause's own hold
      EXPECT_EQ(coordination::trade_status_value(WorkFolder::read(kStatusFile)), "hold_pause");
      s.broker.payout_rate = 0.9;
      WorkFolder::write(kStatusFile, "TRADE_STATUS: resume\n");
    }
  };
  s.script("W");
  EXPECT_EQ(s.run({{"MIN_PAYOUT_RATE", "0.8"}}), End::script_ended);
  EXPECT_EQ(s.op.names(), (Names{"pause_resume_GUI"}));
  EXPECT_EQ(s.sleeps.size(), 2u);
  std::vector<AgentActivity> order;
  for (const HeartbeatState& beat : s.beats) {
    if (order.empty() || order.back() != beat.activity) order.push_back(beat.activity);
  }
  EXPECT_EQ(std::vector<AgentActivity>(order.begin(), order.begin() + 4),
            (std::vector<AgentActivity>{AgentActivity::trading, AgentActivity::holding, AgentActivity::paused,
                                        AgentActivity::waiting_result}));
  EXPECT_EQ(s.broker.stakes().size(), 2u);
}

// Edition amber's pair switch runs first: a rate below the least that is not the usual one tries the top
// pair before holding.
TEST(RateHold, AmbersPairSwitchRunsBeforeTheHold) {
  struct Case {
    double rate_after_switch;
    std::size_t sleeps;
  } cases[] = {{0.92, 0}, {0.7, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate_after_switch);
    LimitSession s;
    s.broker.payout_rate = 0.7;
    s.broker.rate_off_answers = {true};
    s.script("");
    const auto scripted = s.broker.before_call;
    s.broker.before_call = [&](const std::string& name) {
      if (name == "pair_top") s.broker.payout_rate = c.rate_after_switch;
      scripted(name);
    };
    s.on_sleep = [&](std::size_t) { s.broker.payout_rate = 0.92; };
    EXPECT_EQ(s.run({{"MIN_PAYOUT_RATE", "0.8"}, {"BOT_VERSION", "amber"}}), End::script_ended);
    const Names names = s.broker.names();
    EXPECT_EQ(Names(names.begin() + 2, names.begin() + 6),
              (Names{"percent_decimal", "percentage_check", "pair_top", "percent_decimal"}));
    EXPECT_EQ(s.sleeps.size(), c.sleeps);
    EXPECT_EQ(s.broker.stakes().size(), 1u);
  }
}

}  // namespace
}  // namespace velmora::session
