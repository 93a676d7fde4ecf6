#include "session/session_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <sstream>

#include "coordination/closing_sequences.h"
#include "coordination/status_file.h"
#include "fakes/fake_broker.h"
#include "fakes/fake_operator.h"
#include "fakes/fake_record.h"
#include "fakes/work_folder.h"
#include "platform/line_end.h"
#include "session/orderly_end.h"
#include "session/stake_rules.h"
#include "text/number_text.h"

namespace velmora::session {
namespace {

namespace closing = coordination::closing;
using coordination::kStatusFile;
using fakes::amount_text;
using fakes::FakeBroker;
using fakes::FakeOperator;
using fakes::RecordedCall;
using fakes::WorkFolder;
using Names = std::vector<std::string>;

constexpr std::string_view kControllerFile = "BOT_NAME: velmora\nTRADE_STATUS: resume\nACCOUNT: demo\n";

enum class End { orderly, script_ended };

// Everything a test of the session records or arranges, apart from its working folder.
struct SessionState {
  FakeBroker broker;
  FakeOperator op;
  fakes::FakeRecord record;
  Names journal;  // every call of both fakes and every seam, in order
  std::function<void(const std::string&)> seams_before_box;
  std::string status_before_evidence;
  std::string failing_call;
  std::string failure;
  std::deque<std::string> drawn;
  std::vector<Books> books;
  std::vector<double> capitals;  // the trade capital each booked cycle traded with
  bool remembered = false;       // the operator's remembered answer to the trade-capital dialog
  std::vector<std::chrono::milliseconds> sleeps;
  std::function<void(std::size_t)> on_sleep;
  std::string printed;
  std::string printed_before_attach;
  std::string errors;
  int attaches = 0;
  std::ostringstream notes;  // the session's notes (stderr)
  std::vector<OrderRetry> retries;
};

class Session : public ::testing::Test, protected SessionState {
 protected:
  // Each row of a table starts here, as each test does: a new working folder with the controller's
  // file, new fakes, nothing recorded.
  void fresh() {
    folder.reset();
    folder.emplace();
    static_cast<SessionState&>(*this) = SessionState{};
    SetUp();
  }

  void SetUp() override {
    WorkFolder::write(kStatusFile, kControllerFile);
    broker.watched_status_file = kStatusFile;
    op.watched_status_file = kStatusFile;
    op.before_call = [this](const std::string& name) { journal.push_back("op." + name); };
    record.before_call = [this](const std::string& name) {
      if (name != "record.booked") return;
      books.push_back(record.bookings.back());
      capitals.push_back(record.bookings.back().trade_capital);
    };
    script("");
  }

  // The outcomes of the trades in order: L a loss (payout 0), D a draw (payout = stake), W a win.
  // The broker's script ends after the last one.
  void script(std::string outcomes) {
    broker.before_call = [this, outcomes, next = std::size_t{0}](const std::string& name) mutable {
      journal.push_back(name);
      if (failing_call == name) throw std::runtime_error(failure);
      if (name != "get_payout" || next >= outcomes.size()) return;
      const double stake = *text::parse_decimal(broker.stakes().back());
      const char outcome = outcomes[next++];
      broker.payouts.push_back(outcome == 'L' ? 0 : outcome == 'D' ? stake : stake * 1.92);
    };
  }

  SessionSeams seams() {
    SessionSeams s;
    s.sleep = [this](std::chrono::milliseconds duration) {
      sleeps.push_back(duration);
      journal.push_back("sleep");
      if (on_sleep) on_sleep(sleeps.size());
    };
    s.draw_direction = [this] {
      journal.push_back("draw_direction");
      if (drawn.empty()) return std::string("call");
      std::string direction = drawn.front();
      drawn.pop_front();
      return direction;
    };
    s.before_failure_box = seams_before_box;
    s.notes = &notes;
    s.order_retried = [this](const OrderRetry& retry) {
      journal.push_back("order_retried");
      retries.push_back(retry);
    };
    s.answer_remembered = [this] {
      journal.push_back("answer_remembered");
      return remembered;
    };
    s.remember_answer = [this] {
      journal.push_back("remember_answer");
      remembered = true;
    };
    return s;
  }

  End run(const Environment& env) {
    std::ostringstream out;
    const Settings settings = read_settings(env, out);
    try {
      std::ostringstream err;
      run_session(broker, op, record, settings, out, err, seams());
    } catch (const OrderlyEnd& end) {
      EXPECT_EQ(end.exit_status(), 0);
      printed = out.str();
      return End::orderly;
    } catch (const fakes::ScriptEnded&) {
      printed = out.str();
      return End::script_ended;
    }
  }

  int run_whole_agent(const Environment& env) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_agent(
        env,
        [&]() -> Broker& {
          ++attaches;
          printed_before_attach = out.str();
          return broker;
        },
        op, record, out, err, seams());
    printed = out.str();
    errors = err.str();
    return status;
  }

  // The journal's entries from the first of the given name on.
  Names journal_from(const std::string& name) const {
    auto it = std::find(journal.begin(), journal.end(), name);
    return {it, journal.end()};
  }

  std::optional<WorkFolder> folder{std::in_place};
};

Names stakes(std::initializer_list<double> amounts) {
  Names out;
  for (double a : amounts) out.push_back(amount_text(a));
  return out;
}

TEST_F(Session, EachCycleRunsItsStepsInOrder) {
  remembered = true;  // no dialog, whose statuses would rewrite the file
  broker.balance_text = "1,000.00";
  script("W");
  EXPECT_EQ(run({{"TIME_PERIOD", "M1"}, {"TARGET_PROFIT", "100"}}), End::script_ended);
  EXPECT_EQ(journal, (Names{"balance_start", "answer_remembered", "time_period_check", "page_balance",
                            "enter_trade_amount", "enter_trade", "get_payout", "time_period_check",
                            "page_balance", "enter_trade_amount", "enter_trade", "get_payout"}));
  EXPECT_TRUE(op.calls.empty());
  EXPECT_EQ(capitals, (std::vector<double>{1000}));
  EXPECT_EQ(printed, "required_losses_to_switch: 3\nStarting Balance 1000.0\n");
  EXPECT_EQ(WorkFolder::read(kStatusFile), kControllerFile);  // ordinary trading writes nothing
}

TEST_F(Session, OscillateDrawsAFreshDirectionAfterEachLossOnly) {
  script("WLLDL");
  drawn = {"put", "call", "put"};
  EXPECT_EQ(run({{"TRADE_TYPE", "put"}, {"TARGET_PROFIT", "100"}, {"TIME_PERIOD", "M1"}}), End::script_ended);
  EXPECT_EQ(broker.directions(), (Names{"put", "put", "put", "call", "call", "put"}));
  // A draw after two losses keeps the ladder's stake for two losses.
  EXPECT_EQ(broker.stakes(), stakes({1, 1, 1.09, 2.27, 2.27, 4.73}));
  EXPECT_TRUE(drawn.empty());
  // The direction is drawn before the loss test runs.
  const Names tail = journal_from("draw_direction");
  EXPECT_EQ(tail.at(1), "time_period_check");
  EXPECT_EQ(op.names(), Names{"ask_trade_capital"});
  ASSERT_EQ(books.size(), 5u);
  EXPECT_NEAR(books[0].current_balance, 1000.92, 1e-9);
  EXPECT_NEAR(books[3].current_balance, 1000.92 - 1 - 1.09, 1e-9);
  EXPECT_EQ(books[3].num_losses, 2);  // the draw neither counts nor resets
  EXPECT_NEAR(books[3].total_loss, 2.09, 1e-12);
  EXPECT_NEAR(books[3].total_profit, 0.92, 1e-12);
}

TEST(RandomDirection, GivesBothDirections) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) seen.insert(random_trade_direction());
  EXPECT_EQ(seen, (std::set<std::string>{"call", "put"}));
}

TEST_F(Session, SlideTurnsAfterTheThresholdOfLossesInARow) {
  broker.balance_text = "100,000.00";
  script("LLLLLLLLDLLWLLL");
  EXPECT_EQ(run({{"TRADE_STYLE", "Slide"},
                 {"TIME_PERIOD", "M1"},
                 {"TRADE_CAPITAL", "100000"},
                 {"TARGET_PROFIT", "1000"}}),
            End::script_ended);
  EXPECT_EQ(broker.directions(), (Names{"call", "call", "call", "put", "put", "put", "call", "call", "call",
                                        "call", "put", "put", "put", "put", "put", "call"}));
  std::vector<int> losses, in_a_row;
  for (const Books& b : books) {
    losses.push_back(b.num_losses);
    in_a_row.push_back(b.num_cons_losses);
  }
  EXPECT_EQ(losses, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 10, 0, 1, 2, 3}));
  // As booked, before the turn restarts the count.
  EXPECT_EQ(in_a_row, (std::vector<int>{1, 2, 3, 1, 2, 3, 1, 2, 2, 3, 1, 0, 1, 2, 3}));
  const Names typed = broker.stakes();
  EXPECT_EQ(Names(typed.begin(), typed.begin() + 10),
            stakes({1, 1.09, 2.27, 4.73, 9.88, 20.62, 43.03, 89.80, 187.42, 187.42}));
  EXPECT_EQ(Names(typed.begin() + 12, typed.end()), stakes({1, 1.09, 2.27, 4.73}));
  EXPECT_TRUE(op.names().empty());  // a capital within the balance needs no dialog
}

TEST_F(Session, SlideWithThresholdOneTurnsOnEveryLoss) {
  struct Case {
    const char* period;
    const char* first_direction;
    Names directions;
  } cases[] = {
      {"H1", "call", {"call", "put", "call", "call", "put"}},
      {"H4", "call", {"call", "put", "call", "call", "put"}},
      {"H4", "Put", {"Put", "call", "put", "put", "call"}},  // anything but "call" turns into "call"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.period) + " " + c.first_direction);
    fresh();
    script("LLWL");
    EXPECT_EQ(run({{"TRADE_STYLE", "Slide"},
                   {"TIME_PERIOD", c.period},
                   {"TRADE_TYPE", c.first_direction},
                   {"TARGET_PROFIT", "100"}}),
              End::script_ended);
    EXPECT_EQ(broker.directions(), c.directions);
  }
}

TEST_F(Session, ADrawInTheFirstCycleBooksNothingAndRunsTheWinTest) {
  struct Case {
    const char* target;
    End end;
    Names stakes;
    Names windows;
  } cases[] = {
      {"1", End::script_ended, {"1.0", "1.0"}, {"ask_trade_capital"}},
      {"0", End::orderly, {"1.0"}, {"ask_trade_capital", "display_target_profit_reached"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    fresh();
    script("D");
    EXPECT_EQ(run({{"TARGET_PROFIT", c.target}, {"TIME_PERIOD", "M1"}}), c.end);
    EXPECT_EQ(broker.stakes(), c.stakes);
    EXPECT_EQ(op.names(), c.windows);
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0].current_balance, 1000);
    EXPECT_EQ(books[0].profit, 0);
    EXPECT_EQ(books[0].total_profit, 0);
    EXPECT_EQ(books[0].total_loss, 0);
    EXPECT_EQ(books[0].num_losses, 0);
  }
}

TEST_F(Session, StartingBalanceEightRunsOutOfRecoveryFundAtTheBaseStake) {
  broker.balance_text = "8";
  script("LLLLLL");
  EXPECT_EQ(run_whole_agent({{"TRADE_CAPITAL", "8"}, {"TIME_PERIOD", "M1"}}), 0);
  // 4.73 and 9.88 exceed the tracked balances 3.64 and 2.64, so the base stake is placed instead.
  EXPECT_EQ(broker.stakes(), stakes({1, 1.09, 2.27, 1, 1, 1}));
  std::vector<double> balances;
  for (const Books& b : books) balances.push_back(b.current_balance);
  const double expected[] = {7, 5.91, 3.64, 2.64, 1.64, 0.64};
  ASSERT_EQ(balances.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(balances[i], expected[i], 1e-9) << i;
  EXPECT_EQ(books.back().num_losses, 6);
  EXPECT_EQ(op.calls.back(), (RecordedCall{"out_of_recovery_fund_GUI", {}, "idle"}));
  EXPECT_EQ(broker.calls.back(), (RecordedCall{"reload", {}, "idle"}));
  EXPECT_EQ(fakes::trade_status_in(kStatusFile), "active");
  EXPECT_EQ(printed, "required_losses_to_switch: 3\nStarting Balance 8.0\n");
  EXPECT_EQ(errors, "");
}

TEST_F(Session, StartingBalanceEightRecoversWithAWinAtTheBaseStake) {
  broker.balance_text = "8";
  script("LLLW");
  EXPECT_EQ(run({{"TRADE_CAPITAL", "8"}, {"TIME_PERIOD", "M1"}}), End::script_ended);
  EXPECT_EQ(broker.stakes(), stakes({1, 1.09, 2.27, 1, 1}));
  ASSERT_EQ(books.size(), 4u);
  EXPECT_NEAR(books[3].current_balance, 3.64 + 0.92, 1e-9);
  EXPECT_EQ(books[3].profit, 0.92);
  EXPECT_EQ(books[3].total_profit, 0.92);
  EXPECT_EQ(books[3].total_loss, 0);
  EXPECT_EQ(books[3].num_losses, 0);
}

TEST_F(Session, TheSettledTradeCapitalIsTheOneTheLossTestUses) {
  broker.balance_text = "3";
  script("LLL");
  // The setting 0 is replaced by the balance the dialog offers: 3 - 1 covers the stake 1.09, 3 - 2.09
  // not; with the setting's 0 the first loss would end the session.
  EXPECT_EQ(run_whole_agent({{"TIME_PERIOD", "M1"}}), 0);
  EXPECT_EQ(op.calls.front(), (RecordedCall{"ask_trade_capital", {}, "idle"}));
  EXPECT_EQ(capitals.front(), 3);
  EXPECT_EQ(broker.stakes(), stakes({1, 1.09}));
  EXPECT_EQ(op.names().back(), "out_of_recovery_fund_GUI");
}

TEST_F(Session, AFreshStartSettlesItsCapitalThroughTheDialogAndTheRememberedAnswer) {
  struct Case {
    const char* what;
    const char* capital;  // nullptr: not set
    bool remembered;
    std::optional<CapitalDialogAnswer> answer;  // no value: the close button
    Names step;                                 // the journal between the balance and the first cycle
    std::vector<RecordedCall> windows;
    double traded_with;
    const char* status;  // as trading begins
    bool remembered_after;
  } cases[] = {
      {"unset, remembered", nullptr, true, std::nullopt, {"answer_remembered"}, {}, 1000, "resume", true},
      {"zero, OK",
       "0",
       false,
       CapitalDialogAnswer{true, false},
       {"answer_remembered", "op.ask_trade_capital"},
       {{"ask_trade_capital", {}, "idle"}},
       1000,
       "resume",
       false},
      {"negative, OK ticked",
       "-40",
       false,
       CapitalDialogAnswer{true, true},
       {"answer_remembered", "op.ask_trade_capital", "remember_answer"},
       {{"ask_trade_capital", {}, "idle"}},
       1000,
       "resume",
       true},
      // The close button leaves the capital unset, which the loss test takes as 0.
      {"unset, close button",
       nullptr,
       false,
       std::nullopt,
       {"answer_remembered", "op.ask_trade_capital"},
       {{"ask_trade_capital", {}, "idle"}},
       0,
       "idle",
       false},
      {"equal to the balance", "1000", false, std::nullopt, {"answer_remembered"}, {}, 1000, "resume", false},
      {"within the balance, remembered",
       "100",
       true,
       std::nullopt,
       {"answer_remembered"},
       {},
       100,
       "resume",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    remembered = c.remembered;
    op.dialog_answer = c.answer;
    script("W");
    Environment env{{"TIME_PERIOD", "M1"}, {"TARGET_PROFIT", "100"}};
    if (c.capital != nullptr) env.emplace("TRADE_CAPITAL", c.capital);
    EXPECT_EQ(run(env), End::script_ended);
    Names step = journal_from("balance_start");
    step.erase(std::find(step.begin(), step.end(), "time_period_check"), step.end());
    step.erase(step.begin());
    EXPECT_EQ(step, c.step);
    EXPECT_EQ(op.calls, c.windows);
    EXPECT_EQ(capitals, (std::vector<double>{c.traded_with}));
    EXPECT_EQ(broker.calls_named("enter_trade_amount").at(0).trade_status, c.status);
    EXPECT_EQ(remembered, c.remembered_after);
  }
}

TEST_F(Session, ACapitalCheckThatEndsTheSessionPlacesNoTrade) {
  struct Case {
    const char* what;
    const char* capital;
    const char* window;  // the one window shown, with "idle" standing
    CapitalDialogAnswer answer;
    const char* final_status;
    std::size_t closing_waits;
  } cases[] = {
      {"a capital above the balance", "5000", "popup_trade_capital_over_balance", {true, false}, "none", 1},
      {"the dialog cancelled", "0", "ask_trade_capital", {false, false}, "stop", 0},
      {"the dialog cancelled with the box ticked", "0", "ask_trade_capital", {false, true}, "stop", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    op.dialog_answer = c.answer;
    script("W");
    EXPECT_EQ(run_whole_agent({{"TRADE_CAPITAL", c.capital}, {"TIME_PERIOD", "M1"}}), 0);
    EXPECT_EQ(op.calls, (std::vector<RecordedCall>{{c.window, {}, "idle"}}));
    EXPECT_EQ(broker.names(), Names{"balance_start"});
    EXPECT_FALSE(remembered) << "nothing is remembered";
    EXPECT_EQ(fakes::trade_status_in(kStatusFile), c.final_status);
    EXPECT_EQ(op.closing_waits.size(), c.closing_waits);
    EXPECT_EQ(errors, "");
  }
}

TEST_F(Session, EachEndWritesItsClosingStatusesInOrder) {
  struct Case {
    const char* what;
    Environment env;
    const char* balance;
    const char* outcomes;
    std::vector<RecordedCall> windows;  // after the capital check, with the status each one found
    std::size_t closing_waits;
    const char* final_status;
  } cases[] = {
      {"target reached",
       {{"TARGET_PROFIT", "0"}},
       "1000",
       "W",
       {{"display_target_profit_reached", {amount_text((1000 + 0.92) - 1000)}, "idle"}},
       1,
       "active"},
      {"zero balance", {{"TRADE_CAPITAL", "1"}}, "1", "L", {{"zero_balance", {}, "idle"}}, 1, "active"},
      {"out of recovery fund",
       {{"TRADE_CAPITAL", "1"}},
       "1000",
       "L",
       {{"out_of_recovery_fund_GUI", {}, "idle"}},
       1,
       "active"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    broker.balance_text = c.balance;
    script(c.outcomes);
    Environment env = c.env;
    env.emplace("TIME_PERIOD", "M1");
    EXPECT_EQ(run_whole_agent(env), 0);
    std::vector<RecordedCall> windows = op.calls;
    std::erase_if(windows, [](const RecordedCall& call) { return call.name == "ask_trade_capital"; });
    EXPECT_EQ(windows, c.windows);
    // "idle" for the reload, the window's own "idle", "active", the wait, "none", and "active" again.
    EXPECT_EQ(broker.calls.back(), (RecordedCall{"reload", {}, "idle"}));
    EXPECT_EQ(op.closing_waits,
              std::vector<std::chrono::milliseconds>(c.closing_waits, closing::kClosingWait));
    EXPECT_EQ(fakes::trade_status_in(kStatusFile), c.final_status);
    EXPECT_EQ(errors, "");
  }
}

TEST_F(Session, APageFailureStopSavesTheEvidenceShowsItsBoxThenWritesStop) {
  script("W");
  broker.before_call = [this, scripted = broker.before_call](const std::string& name) {
    scripted(name);
    if (name == "enter_trade") throw PageFailure("module_functions enter_trade(): no call button", "No call");
  };
  seams_before_box = [this](const std::string& reason) {
    status_before_evidence = fakes::trade_status_in(kStatusFile);
    journal.push_back("before_failure_box: " + reason);
  };
  EXPECT_EQ(run_whole_agent({{"TIME_PERIOD", "M1"}}), 0);
  EXPECT_EQ(Names(journal.end() - 3, journal.end()),
            (Names{"enter_trade", "before_failure_box: module_functions enter_trade(): no call button",
                   "op.message_box"}));
  // Unlike a failure, "stop" comes only once the box has been closed.
  EXPECT_EQ(status_before_evidence, "resume");
  EXPECT_EQ(op.calls.back(), (RecordedCall{"message_box", {"Error", "No call", "error"}, "resume"}));
  EXPECT_EQ(fakes::trade_status_in(kStatusFile), "stop");
  EXPECT_EQ(errors, "");

  // Evidence that cannot be saved costs nothing: the box and "stop" still follow.
  fresh();
  script("W");
  broker.before_call = [scripted = broker.before_call](const std::string& name) {
    scripted(name);
    if (name == "enter_trade") throw PageFailure("line", "box");
  };
  seams_before_box = [](const std::string&) { throw std::runtime_error("disk full"); };
  EXPECT_EQ(run_whole_agent({{"TIME_PERIOD", "M1"}}), 0);
  EXPECT_EQ(op.calls.back(), (RecordedCall{"message_box", {"Error", "box", "error"}, "resume"}));
  EXPECT_EQ(fakes::trade_status_in(kStatusFile), "stop");
  EXPECT_EQ(errors, "");
}

TEST_F(Session, TargetProfitZeroEndsAtTheFirstCycleNotBelowTheStart) {
  script("LDW");
  EXPECT_EQ(run({{"TARGET_PROFIT", "0"}, {"TIME_PERIOD", "M1"}}), End::orderly);
  EXPECT_EQ(broker.stakes(), stakes({1, 1.09, 1.09}));
  EXPECT_EQ(op.calls.back().name, "display_target_profit_reached");
  EXPECT_EQ(op.calls.back().args, Names{amount_text((1000.0 - 1 + 1.09 * 0.92) - 1000.0)});
}

TEST_F(Session, AmberSwitchesPairAfterSizingAndBeforeTheFallBack) {
  // A capital of 4.20 leaves 2.11 after two losses: enough for the loss test of the 1.09 just lost, too
  // little for the next ladder stake of 2.27.
  broker.balance_text = "4.2";
  broker.rate_off_answers = {false, true};
  script("LLW");
  EXPECT_EQ(run({{"BOT_VERSION", "amber"}, {"TRADE_STYLE", "Slide"}, {"TIME_PERIOD", "M1"}}),
            End::script_ended);
  const Names cycle = {"time_period_check", "page_balance", "enter_trade_amount",
                       "enter_trade",       "get_payout",   "percentage_check"};
  Names expected = {"balance_start"};
  for (int i = 0; i < 3; ++i) {
    expected.insert(expected.end(), cycle.begin(), cycle.end());
    if (i == 1) expected.push_back("pair_top");
  }
  expected.insert(expected.end(), cycle.begin(), cycle.begin() + 5);
  EXPECT_EQ(broker.names(), expected);
  // The switch leaves the stake to the fall-back (2.27 exceeds 2.11) and the rate at the setting.
  EXPECT_EQ(broker.stakes(), stakes({1, 1.09, 1, 1}));
  EXPECT_EQ(books.at(2).profit, 0.92);
}

TEST_F(Session, AmberChecksTheRateOnlyInCyclesThatGoOn) {
  struct Case {
    const char* edition;
    Names calls;
  } cases[] = {
      {"amber",
       {"balance_start", "time_period_check", "page_balance", "enter_trade_amount", "enter_trade",
        "get_payout", "percentage_check", "pair_top", "time_period_check", "page_balance",
        "enter_trade_amount", "enter_trade", "get_payout", "reload"}},
      {"Amber",
       {"balance_start", "time_period_check", "page_balance", "enter_trade_amount", "enter_trade",
        "get_payout", "time_period_check", "page_balance", "enter_trade_amount", "enter_trade", "get_payout",
        "reload"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition);
    fresh();
    broker.rate_off_answers = {true};
    script("LW");
    EXPECT_EQ(run({{"BOT_VERSION", c.edition}, {"TARGET_PROFIT", "0"}, {"TIME_PERIOD", "M1"}}), End::orderly);
    EXPECT_EQ(broker.names(), c.calls);
  }
}

TEST_F(Session, CobaltAndIndigoTakeThePayoutRateFromThePage) {
  struct Case {
    const char* edition;
    double rate;
  } cases[] = {{"cobalt", 0.85}, {"indigo", 0.85}, {"Cobalt", 0.92}, {"INDIGO", 0.92}, {"amber", 0.92}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition);
    fresh();
    broker.payout_rate = 0.85;
    script("LW");
    EXPECT_EQ(run({{"BOT_VERSION", c.edition},
                   {"PROFIT_PERCENT", "0.92"},
                   {"TARGET_PROFIT", "100"},
                   {"TIME_PERIOD", "M1"}}),
              End::script_ended);
    const bool from_page = c.rate == 0.85;
    EXPECT_EQ(broker.calls_named("percent_decimal").size(), from_page ? 1u : 0u);
    if (from_page) {
      EXPECT_EQ(Names(journal.begin(), journal.begin() + 5),
                (Names{"balance_start", "answer_remembered", "op.ask_trade_capital", "percent_decimal",
                       "time_period_check"}));
    }
    const double recovery = martingale_trade_amount(1, 1, c.rate, 0);  // 1.18 at 0.85, 1.09 at 0.92
    EXPECT_EQ(broker.stakes(), stakes({1, recovery, 1}));
    EXPECT_EQ(books.at(1).profit, recovery * c.rate);
  }
}

TEST_F(Session, APauseHoldsBeforeTheStakeUntilTheControllerResumes) {
  remembered = true;  // no dialog, whose "idle" and "resume" would overwrite the pause
  WorkFolder::write(kStatusFile, "BOT_NAME: velmora\nTRADE_STATUS: pause\n");
  std::string held;
  on_sleep = [&held](std::size_t n) {
    if (n == 1) held = fakes::trade_status_in(kStatusFile);
    if (n == 2) WorkFolder::write(kStatusFile, "BOT_NAME: velmora\nTRADE_STATUS: resume\n");
  };
  script("L");
  drawn = {"call"};
  EXPECT_EQ(run({{"TARGET_PROFIT", "100"}, {"TIME_PERIOD", "M1"}}), End::script_ended);
  EXPECT_EQ(Names(journal.begin(), journal.begin() + 8),
            (Names{"balance_start", "answer_remembered", "time_period_check", "op.pause_resume_GUI", "sleep",
                   "sleep", "page_balance", "enter_trade_amount"}));
  EXPECT_EQ(op.calls.at(0), (RecordedCall{"pause_resume_GUI", {"Trading has been paused."}, "pause"}));
  EXPECT_EQ(held, "hold_pause");  // the notice's own "idle" gives way to it once OK is pressed
  EXPECT_EQ(broker.calls_named("enter_trade_amount").at(0).trade_status, "resume");
  EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds(1000))));
  EXPECT_EQ(op.calls_named("pause_resume_GUI").size(), 1u);  // the second cycle finds "resume"
}

TEST_F(Session, TheStartingBalanceIsPrintedInShortestForm) {
  struct Case {
    const char* shown;
    const char* line;
  } cases[] = {{"10,000.00", "Starting Balance 10000.0\n"},
               {"1,234.56", "Starting Balance 1234.56\n"},
               {"0.1", "Starting Balance 0.1\n"},
               {"1,000,000.5", "Starting Balance 1000000.5\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    fresh();
    broker.balance_text = c.shown;
    script("");
    run({{"TIME_PERIOD", "M1"}});
    EXPECT_EQ(printed, std::string("required_losses_to_switch: 3\n") + c.line);
  }
}

TEST_F(Session, AnUnreadableBalanceFailsBeforeTheCapitalCheck) {
  struct Case {
    std::optional<std::string> shown;
    const char* reason;
  } cases[] = {
      {std::nullopt, "the starting balance could not be read from the page"},
      {"1.234.56", "the balance shown on the page, \"1.234.56\", is not a number"},
      {"", "the balance shown on the page, \"\", is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    fresh();
    broker.balance_text = c.shown;
    script("");
    EXPECT_EQ(run_whole_agent({{"TIME_PERIOD", "M1"}}), 1);
    // "stop" stands while the box is up.
    EXPECT_EQ(op.calls, (std::vector<RecordedCall>{{"message_box", {"Error", c.reason, "error"}, "stop"}}));
    EXPECT_EQ(broker.names(), Names{"balance_start"});
    EXPECT_EQ(fakes::trade_status_in(kStatusFile), "stop");
    EXPECT_EQ(errors, std::string("velmora-agent: ") + c.reason + "\n");
  }
}

TEST_F(Session, AnUnexpectedFailureWritesStopBeforeTheBoxAndFails) {
  struct Case {
    const char* what;
    const char* message;
    bool box_fails;
    bool file_missing;
    Names error_lines;
  } cases[] = {
      {"box shown, stop written",
       "no such element: call button",
       false,
       false,
       {"velmora-agent: no such element: call button"}},
      {"a message of several lines",
       "no such element\nStacktrace:\r\n#0",
       false,
       false,
       {"velmora-agent: no such element Stacktrace:  #0"}},
      {"the box fails too",
       "no such element: call button",
       true,
       false,
       {"velmora-agent: no such element: call button",
        "velmora-agent: the error box could not be shown: no display"}},
      {"the status file is gone",
       "no such element: call button",
       false,
       true,
       {"velmora-agent: no such element: call button",
        "velmora-agent: \"stop\" could not be written to the status file: the status file "
        "'default_values.txt' "
        "does not exist"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    script("W");
    failing_call = "enter_trade";
    failure = c.message;
    op.before_call = [&](const std::string& name) {
      journal.push_back("op." + name);
      if (name == "message_box" && c.box_fails) throw std::runtime_error("no display");
    };
    broker.before_call = [&, scripted = broker.before_call](const std::string& name) {
      if (name == "enter_trade" && c.file_missing) std::filesystem::remove(kStatusFile);
      scripted(name);
    };
    seams_before_box = [&](const std::string&) {
      status_before_evidence = fakes::trade_status_in(kStatusFile);
      journal.push_back("before_failure_box");
    };
    EXPECT_EQ(run_whole_agent({{"TIME_PERIOD", "M1"}}), 1);
    ASSERT_EQ(op.calls.size(), 2u);
    EXPECT_EQ(op.calls[1].name, "message_box");
    // The line on err first, "stop" next (already there for the evidence and the box), then the box.
    EXPECT_EQ(op.calls[1].trade_status, c.file_missing ? "<no file>" : "stop");
    EXPECT_EQ(status_before_evidence, c.file_missing ? "<no file>" : "stop");
    EXPECT_EQ(Names(journal.end() - 3, journal.end()),
              (Names{"enter_trade", "before_failure_box", "op.message_box"}));
    EXPECT_EQ(op.calls[1].args, (Names{"Error", c.message, "error"}));  // the box shows it whole
    EXPECT_EQ(broker.calls_named("get_payout").size(), 0u);
    if (c.file_missing) {
      EXPECT_FALSE(std::filesystem::exists(kStatusFile));  // never created by the agent
    } else {
      const std::string end(platform::kLineEnd);  // the rewrite ends every line with it
      EXPECT_EQ(WorkFolder::read(kStatusFile),
                "BOT_NAME: velmora" + end + "TRADE_STATUS: stop" + end + "ACCOUNT: demo" + end);
    }
    std::string expected_err;
    for (const auto& line : c.error_lines) expected_err += line + "\n";
    EXPECT_EQ(errors, expected_err);
  }
}

TEST_F(Session, ASettingThatCannotBeUsedEndsWithStatusTwoAndNoStatusWrite) {
  struct Case {
    Environment env;
    const char* error;
  } cases[] = {
      {{{"TRADE_AMOUNT", ""}}, "velmora-agent: TRADE_AMOUNT is set to \"\", which is not a number\n"},
      {{{"TARGET_PROFIT", "ten"}, {"STACK_METHOD", "x"}},
       "velmora-agent: TARGET_PROFIT is set to \"ten\", which is not a number\n"},
      {{{"PROFIT_PERCENT", "0"}},
       "velmora-agent: PROFIT_PERCENT is set to \"0\", but the payout rate is a fraction of the stake, above "
       "0 "
       "and at most 1\n"},
      {{{"PROFIT_PERCENT", "92"}},
       "velmora-agent: PROFIT_PERCENT is set to \"92\", but the payout rate is a fraction of the stake, "
       "above "
       "0 and at most 1; 92 means 9200 %; write 0.92\n"},
      {{{"TRADE_AMOUNT", "-5"}},
       "velmora-agent: TRADE_AMOUNT is set to \"-5\", but the base stake must be at least 0.01 (a cent)\n"},
      {{{"TRADE_CAPITAL", "inf"}}, "velmora-agent: TRADE_CAPITAL is set to \"inf\", which is not a number\n"},
      // A style outside the two would trade on without any stop test.
      {{{"TRADE_STYLE", "oscillate"}},
       "velmora-agent: TRADE_STYLE is set to \"oscillate\", but it must be Oscillate or Slide: any other "
       "style runs no stop test, so TARGET_PROFIT and TRADE_CAPITAL would be ignored; did you mean "
       "Oscillate?\n"},

      // Every order needs its expiry: without one no trade could be placed.
      {{{"STACK_METHOD", "Mart"}},
       "velmora-agent: TIME_PERIOD is not set; it must be one of S5, S15, S30, M1, M3, M5, M30, H1, H4, the "
       "expiry of every trade\n"},
      {{{"TIME_PERIOD", "1m"}},
       "velmora-agent: TIME_PERIOD is set to \"1m\", but it must be one of S5, S15, S30, M1, M3, M5, M30, "
       "H1, "
       "H4 (exactly, in capitals)\n"},
      {{{"TRADE_AMOUNT", "1.0000001"}, {"TIME_PERIOD", "M1"}},
       "velmora-agent: TRADE_AMOUNT is set to \"1.0000001\", but the base stake is money, in whole cents: "
       "1.0000001 is finer than a cent\n"},
      {{{"MAX_STAKE", "0"}, {"TIME_PERIOD", "M1"}},
       "velmora-agent: MAX_STAKE is set to \"0\", but a stake must be at least 0.01 (a cent)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    fresh();
    script("");
    EXPECT_EQ(run_whole_agent(c.env), 2);
    EXPECT_EQ(attaches, 0);  // judged before the browser is awaited
    EXPECT_EQ(errors, c.error);
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(broker.calls.empty());
    EXPECT_TRUE(op.calls.empty());
    EXPECT_EQ(WorkFolder::read(kStatusFile), kControllerFile);
  }
}

TEST_F(Session, APayoutRateOfZeroFromThePageIsRefusedBeforeAnyTrade) {
  for (double rate : {0.0, -0.85}) {
    SCOPED_TRACE(rate);
    fresh();
    remembered = true;  // no dialog, whose statuses would rewrite the file
    broker.payout_rate = rate;
    script("W");
    EXPECT_EQ(run_whole_agent({{"BOT_VERSION", "cobalt"}, {"TIME_PERIOD", "M1"}}), 2);
    EXPECT_EQ(broker.names(), (Names{"balance_start", "percent_decimal"}));
    EXPECT_NE(errors.find("payout rate read from the page"), std::string::npos) << errors;
    EXPECT_EQ(WorkFolder::read(kStatusFile), kControllerFile);
  }
}

TEST_F(Session, TheSettingsLinesFollowTheAttachAndItsEndsPassThrough) {
  struct Case {
    std::function<void()> attach_ends;
    int status;
    Names windows;
  } cases[] = {
      {[] { throw OrderlyEnd(0); }, 0, {}},
      {[] { throw std::runtime_error("no browser answers"); }, 1, {"message_box"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    fresh();
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_agent(
        {{"STACK_METHOD", "odd"}, {"TIME_PERIOD", "M1"}},
        [&]() -> Broker& {
          c.attach_ends();
          return broker;
        },
        op, record, out, err, seams());
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(out.str(), "");  // the settings' lines are printed only after attaching
    EXPECT_EQ(op.names(), c.windows);
  }
  // On a normal attach the settings lines follow it.
  fresh();
  script("");
  run_whole_agent({{"STACK_METHOD", "odd"}, {"TIME_PERIOD", "M1"}});
  EXPECT_EQ(printed_before_attach, "");
  EXPECT_EQ(printed.rfind("Unknown stack method: odd\nrequired_losses_to_switch: 3\n", 0), 0u);
}

// The page's balance as the books' witness, with the page ignoring orders and moving money the books
// never saw (a trade placed by hand, a deposit).

TEST_F(Session, AnOrderThePageIgnoredIsPlacedAgainSameStakeSameDirectionSameCycle) {
  remembered = true;
  broker.ignores = {true, true, false};
  script("W");
  EXPECT_EQ(run({{"TIME_PERIOD", "M1"}, {"TARGET_PROFIT", "100"}}), End::script_ended);
  const Names attempt = {"enter_trade_amount", "enter_trade", "get_payout"};
  Names expected;
  for (int i = 0; i < 3; ++i) {
    expected.insert(expected.end(), attempt.begin(), attempt.end());
    if (i < 2) expected.push_back("order_retried");
  }
  const Names from = journal_from("enter_trade_amount");
  ASSERT_GE(from.size(), expected.size());
  EXPECT_EQ(Names(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
  ASSERT_EQ(retries.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(retries[i].cycle, 1);
    EXPECT_EQ(retries[i].attempt, i + 2);
    EXPECT_EQ(retries[i].stake, 1);
    EXPECT_EQ(retries[i].direction, "call");
    EXPECT_EQ(retries[i].why, "get_payout(): the page ignored the order");
  }
  EXPECT_EQ(books.size(), 1u);  // the one booking, in the cycle of the ignored orders
  EXPECT_EQ(broker.stakes(), stakes({1, 1, 1, 1}));
  EXPECT_EQ(broker.directions(), (Names{"call", "call", "call", "call"}));
  EXPECT_NE(notes.str().find("velmora-agent: cycle 1: the page ignored the order (get_payout(): the page "
                             "ignored the order); placing it again, attempt 3 of 3, stake 1.0, call\n"),
            std::string::npos)
      << notes.str();
}

TEST_F(Session, AnOrderIgnoredThreeTimesEndsTheSessionThroughTheFailurePath) {
  remembered = true;
  broker.ignores = {true, true, true};
  script("W");
  EXPECT_EQ(run_whole_agent({{"TIME_PERIOD", "M1"}}), 1);
  EXPECT_EQ(broker.calls_named("get_payout").size(), 3u);
  EXPECT_EQ(retries.size(), 2u);
  EXPECT_TRUE(books.empty());
  EXPECT_EQ(
      errors,
      "velmora-agent: get_payout(): the page ignored the order; the order was placed 3 times and the page "
      "took none\n");
  EXPECT_EQ(op.calls.back().trade_status, "stop");
}

// The page's balances: these, then count readings of balance (the check reads 21 times while it differs).
std::deque<std::optional<double>> then(std::deque<std::optional<double>> page, int count, double balance) {
  page.insert(page.end(), static_cast<std::size_t>(count), balance);
  return page;
}

TEST_F(Session, TheBooksAreCheckedAgainstThePagesBalanceBeforeEveryOrder) {
  // Two wins of a stake of 1 at the set rate of 0.92: the books hold 1,000.92 after the first and
  // 1,001.84 after the second.
  struct Case {
    std::string name;
    std::string mode;  // BALANCE_CHECK, empty: unset
    std::deque<std::optional<double>> page;
    std::size_t orders;  // placed before the session ended
    std::size_t readings;
    std::string errors;  // the failure's line; empty: no failure
    std::string notes;
  };
  const std::string hand_trade =
      "velmora-agent: the page's balance 995.92 differs from the books' 1000.92 by -5.00, which the trades "
      "booked since they last agreed do not explain: cycle 1 stake 1.00 payout 1.92 books 1000.92\n";
  const Case cases[] = {
      {"the page agrees", "", {1000, 1000.92, 1001.84}, 3, 3, "", ""},
      {"the page credits the payout a moment later", "", {1000, 1000, 1000, 1000.92, 1001.84}, 3, 5, "", ""},
      {"a trade placed by hand, still open: the session ends before the next order", "stop",
       then({1000}, 21, 995.92), 1, 22, hand_trade, ""},
      {"a deposit, warned of once; trading goes on", "warn", then(then({1000}, 21, 1100.92), 1, 1101.84), 3,
       23, "",
       "the page's balance 1100.92 differs from the books' 1000.92 by +100.00, which the trades booked since "
       "they last agreed do not explain: cycle 1 stake 1.00 payout 1.92 books 1000.92\n"},
      {"off: the balance is never read", "off", {1000, 5, 5}, 3, 0, "", ""},
      {"an unreadable balance is noted and read again before the next order",
       "",
       {1000, std::nullopt, 1001.84},
       3,
       3,
       "",
       "the page's balance could not be read; the books are checked again before the next order\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    remembered = true;
    broker.balances = c.page;
    script("WW");
    Environment env{{"TIME_PERIOD", "M1"}, {"TARGET_PROFIT", "100"}};
    if (!c.mode.empty()) env["BALANCE_CHECK"] = c.mode;
    const int status = run_whole_agent(env);
    EXPECT_EQ(status, 1);  // the script's end, or the difference, ends it
    EXPECT_EQ(broker.calls_named("enter_trade").size(), c.orders);
    EXPECT_EQ(broker.calls_named("page_balance").size(), c.readings);
    if (c.errors.empty()) {
      EXPECT_EQ(errors, "velmora-agent: the scripted payouts have run out\n");
    } else {
      EXPECT_EQ(errors, c.errors);
    }
    EXPECT_EQ(notes.str(), c.notes);
  }
}

}  // namespace
}  // namespace velmora::session
