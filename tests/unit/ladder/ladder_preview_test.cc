#include "session/ladder_preview.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "coordination/status_file.h"
#include "fakes/fake_broker.h"
#include "fakes/fake_operator.h"
#include "fakes/fake_record.h"
#include "fakes/work_folder.h"
#include "session/orderly_end.h"
#include "session/session_loop.h"
#include "text/number_text.h"

namespace velmora::session {
namespace {

using Amounts = std::vector<std::string>;
using coordination::kStatusFile;

Amounts stakes_of(const LadderPreview& preview) {
  Amounts stakes;
  for (const LadderStep& step : preview.steps) stakes.push_back(text::fixed_two(step.stake));
  return stakes;
}

const std::vector<std::pair<std::string, double>> kStackMethods = {
    {"Nuvra", 0}, {"Mart", 0.25}, {"Nuvra X", 0.5}, {"Mart X", 1.0}};

TEST(LadderPreview, StepsUpToTheFirstTheCapitalCannotCover) {
  struct Case {
    std::string stack_method;
    double martingale_profit;
    Amounts stakes;
    Amounts at_risk;
    int losses_survived;
  };
  const std::vector<Case> cases = {
      {"Nuvra", 0, {"1.00", "1.09", "2.27", "4.73", "9.88"}, {"1.00", "2.09", "4.36", "9.09", "18.97"}, 3},
      {"Mart X", 1.0, {"1.00", "2.17", "4.54", "9.47"}, {"1.00", "3.17", "7.71", "17.18"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stack_method);
    const LadderPreview preview = preview_ladder(1, 0.92, c.martingale_profit, 10);
    EXPECT_EQ(stakes_of(preview), c.stakes);
    Amounts at_risk;
    for (const LadderStep& step : preview.steps) {
      at_risk.push_back(text::fixed_two(step.at_risk));
      EXPECT_EQ(step.covered, &step != &preview.steps.back()) << "step " << step.num_losses;
      EXPECT_DOUBLE_EQ(step.profit_if_won, step.stake * 0.92);
    }
    EXPECT_EQ(at_risk, c.at_risk);
    EXPECT_EQ(preview.losses_survived, c.losses_survived);
    EXPECT_FALSE(preview.cut_short);
  }
}

TEST(LadderPreview, StakesFollowTheLadderTableOfEveryStackMethod) {
  const std::vector<Amounts> table = {
      {"1.00", "1.09", "2.27", "4.73", "9.88", "20.62", "43.03", "89.80", "187.42"},
      {"1.00", "1.36", "2.84", "5.92", "12.35", "25.77", "53.79", "112.25", "234.27"},
      {"1.00", "1.63", "3.40", "7.10", "14.82", "30.93", "64.55", "134.71", "281.12"},
      {"1.00", "2.17", "4.54", "9.47", "19.76", "41.24", "86.06", "179.61", "374.83"},
  };
  for (std::size_t i = 0; i < kStackMethods.size(); ++i) {
    SCOPED_TRACE(kStackMethods[i].first);
    const LadderPreview preview = preview_ladder(1, 0.92, kStackMethods[i].second, 10000);
    const Amounts stakes = stakes_of(preview);
    ASSERT_GE(stakes.size(), table[i].size());
    EXPECT_EQ(Amounts(stakes.begin(), stakes.begin() + static_cast<long>(table[i].size())), table[i]);
    // A win at any step after the first recovers the stakes lost before it plus the martingale profit,
    // give or take the cents of rounding.
    for (std::size_t n = 1; n < preview.steps.size(); ++n) {
      EXPECT_NEAR(preview.steps[n].net_if_won, kStackMethods[i].second, 0.02 * static_cast<double>(n));
    }
  }
}

// The preview's count of losses survived is what a session on the fakes really survives: with a balance
// far above the capital, losing every trade, the recovery-fund window comes with loss number
// losses_survived + 1.
TEST(LadderPreview, SurvivedLossesAreTheSessionsOwn) {
  struct Case {
    std::string stack_method;
    double trade_capital;
    double base_amount;
  };
  for (const Case& c : {Case{"Nuvra", 10, 1}, Case{"Mart X", 10, 1}, Case{"Mart", 25, 1},
                        Case{"Nuvra X", 3.5, 1}, Case{"Nuvra", 1000, 2.5}, Case{"Mart X", 1, 1}}) {
    SCOPED_TRACE(c.stack_method + " capital " + text::shortest_text(c.trade_capital));
    double martingale_profit = 0;
    for (const auto& [name, profit] : kStackMethods) {
      if (name == c.stack_method) martingale_profit = profit;
    }
    const LadderPreview preview = preview_ladder(c.base_amount, 0.92, martingale_profit, c.trade_capital);

    fakes::WorkFolder folder;
    fakes::WorkFolder::write(kStatusFile, "TRADE_STATUS: active\n");
    fakes::FakeBroker broker;
    broker.balance_text = "1,000,000.00";
    broker.payouts.assign(100, 0.0);
    fakes::FakeOperator op;
    std::ostringstream out;
    const Settings settings = read_settings({{"STACK_METHOD", c.stack_method},
                                             {"TRADE_CAPITAL", text::shortest_text(c.trade_capital)},
                                             {"TRADE_AMOUNT", text::shortest_text(c.base_amount)},
                                             {"TIME_PERIOD", "M1"},
                                             {"BOT_TYPE", "demo"}},
                                            out);
    fakes::FakeRecord record;
    EXPECT_THROW(run_session(broker, op, record, settings, out, out, {}), OrderlyEnd);
    EXPECT_EQ(op.names().back(), "out_of_recovery_fund_GUI");
    EXPECT_EQ(broker.stakes().size(), static_cast<std::size_t>(preview.losses_survived + 1));
    for (std::size_t n = 1; n < broker.stakes().size(); ++n) {
      EXPECT_EQ(*text::parse_decimal(broker.stakes()[n]), preview.steps[n].stake);
    }
  }
}

TEST(LadderPreview, ACapitalBeyondAnyLadderStopsThePreviewAtItsLimit) {
  const LadderPreview preview = preview_ladder(1, 0.92, 0, 1e300);
  EXPECT_TRUE(preview.cut_short);
  ASSERT_EQ(preview.steps.size(), static_cast<std::size_t>(kMaxLadderSteps));
  EXPECT_TRUE(preview.steps.back().covered);

  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(run_ladder({{"TIME_PERIOD", "M1"}, {"TRADE_CAPITAL", "1e300"}}, out, err), 0);
  EXPECT_NE(out.str().find("The capital still covers step 199; the preview stops there.\n"),
            std::string::npos);
}

TEST(LadderPreview, PrintsTheLadderAndWhatTheCapitalSurvives) {
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(run_ladder({{"TIME_PERIOD", "M1"}, {"TRADE_CAPITAL", "10"}}, out, err), 0);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(
      out.str(),
      "Stake ladder of stack method \"Nuvra\" (martingale profit 0.0), base stake 1.0, payout rate 0.92, "
      "trade capital 10.0\n"
      "losses         stake       at risk  profit if won  net if won  capital\n"
      "     0          1.00          1.00           0.92        0.92  covered\n"
      "     1          1.09          2.09           1.00        0.00  covered\n"
      "     2          2.27          4.36           2.09        0.00  covered\n"
      "     3          4.73          9.09           4.35       -0.01  covered\n"
      "     4          9.88         18.97           9.09        0.00  not covered, 8.97 short\n"
      "The trade capital survives 3 losses in a row; 4 in a row end the session through the loss test.\n"
      "Worst case: the last stake the loss test lets the session place is 4.73 (stake 4, after 3 losses in a "
      "row); 4 losses in a row lose 9.09 in all, within the trade capital of 10.00.\n"
      "With a balance no larger than the capital, a ladder stake above the tracked balance falls back to "
      "the base stake, which stretches the run at the base stake.\n");
}

// The session places the stake after the last loss it survives, so a run can lose more than the capital.
TEST(LadderPreview, TheWorstCaseIsTheRunAsTheSessionPlaysIt) {
  struct Case {
    Environment env;
    std::string worst;
  } cases[] = {
      {{{"TIME_PERIOD", "M1"}, {"TRADE_CAPITAL", "100"}, {"STACK_METHOD", "Mart"}},
       "Worst case: the last stake the loss test lets the session place is 53.79 (stake 7, after 6 losses in "
       "a row); 7 losses in a row lose 103.03 in all, 3.03 more than the trade capital of 100.00.\n"},
      {{{"TIME_PERIOD", "M1"}, {"TRADE_CAPITAL", "2.5"}},
       "Worst case: the last stake the loss test lets the session place is 1.09 (stake 2, after 1 loss in a "
       "row); 2 losses in a row lose 2.09 in all, within the trade capital of 2.50.\n"},
      {{{"TIME_PERIOD", "M1"}, {"TRADE_CAPITAL", "0.5"}},
       "Worst case: the last stake the loss test lets the session place is 1.00 (stake 1, after 0 losses in "
       "a row); 1 loss in a row loses 1.00 in all, 0.50 more than the trade capital of 0.50.\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_ladder(c.env, out, err), 0) << err.str();
    EXPECT_NE(out.str().find(c.worst), std::string::npos) << out.str();
  }
}

TEST(LadderPreview, SaysWhereItsNumbersDifferFromTheSessions) {
  struct Case {
    Environment env;
    std::string note;
  };
  for (const Case& c : {
           Case{{{"TIME_PERIOD", "M1"},
                 {"TRADE_CAPITAL", "10"},
                 {"STACK_METHOD", "mart"},
                 {"MARTINGALE_PROFIT", "0.3"}},
                "stack method \"mart\" (martingale profit 0.3, from MARTINGALE_PROFIT)"},
           Case{{{"TIME_PERIOD", "M1"}, {"TRADE_CAPITAL", "10"}, {"BOT_VERSION", "indigo"}},
                "Edition \"indigo\" reads the payout rate from the page at start-up; this preview uses "
                "PROFIT_PERCENT.\n"},
           Case{{{"TIME_PERIOD", "M1"},
                 {"TRADE_CAPITAL", "10"},
                 {"TRADE_AMOUNT", "0.5"},
                 {"PROFIT_PERCENT", "0.8"}},
                "base stake 0.5, payout rate 0.8, trade capital 10.0\n"},
       }) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_ladder(c.env, out, err), 0);
    EXPECT_NE(out.str().find(c.note), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("required_losses_to_switch"), std::string::npos);
  }
}

TEST(LadderPreview, SettingsThatGiveNoLadderAreRefusedByName) {
  struct Case {
    Environment env;
    std::string named;
  };
  for (const Case& c : {
           Case{{{"TIME_PERIOD", "M1"}}, "TRADE_CAPITAL is not set"},
           Case{{{"TIME_PERIOD", "M1"}, {"TRADE_CAPITAL", "-5"}}, "TRADE_CAPITAL is not set"},
           Case{{{"TIME_PERIOD", "M1"}, {"TRADE_CAPITAL", "ten"}}, "TRADE_CAPITAL"},
           Case{{{"TIME_PERIOD", "M1"}, {"TRADE_CAPITAL", "10"}, {"TRADE_AMOUNT", ""}}, "TRADE_AMOUNT"},
           Case{{{"TIME_PERIOD", "M1"}, {"TRADE_CAPITAL", "10"}, {"TRADE_AMOUNT", "0"}},
                "TRADE_AMOUNT is set to \"0\""},
           Case{{{"TIME_PERIOD", "M1"}, {"TRADE_CAPITAL", "10"}, {"TRADE_AMOUNT", "1e-320"}},
                "at least 0.01 (a cent)"},
           Case{{{"TIME_PERIOD", "M1"}, {"TRADE_CAPITAL", "10"}, {"PROFIT_PERCENT", "0"}}, "PROFIT_PERCENT"},
           Case{{{"TIME_PERIOD", "M1"}, {"TRADE_CAPITAL", "10"}, {"PROFIT_PERCENT", "92"}},
                "92 means 9200 %; write 0.92"},
           Case{{{"TIME_PERIOD", "M1"}, {"TRADE_CAPITAL", "1e400"}},
                "TRADE_CAPITAL is set to \"1e400\", which is not a number"},
           Case{{{"TIME_PERIOD", "M1"}, {"TRADE_CAPITAL", "10"}, {"TRADE_STYLE", "oscillate"}},
                "did you mean Oscillate?"},
           // The agent refuses these at once, so the preview of such a session is refused too.
           Case{{{"TRADE_CAPITAL", "10"}}, "TIME_PERIOD is not set"},
           Case{{{"TRADE_CAPITAL", "10"}, {"TIME_PERIOD", "M7"}}, "TIME_PERIOD is set to \"M7\""},
           Case{{{"TIME_PERIOD", "M1"}, {"TRADE_CAPITAL", "10"}, {"TRADE_AMOUNT", "1.0000001"}},
                "finer than a cent"},
           Case{{{"TIME_PERIOD", "M1"}, {"TRADE_CAPITAL", "10"}, {"MAX_STAKE", "0.5"}},
                "MAX_STAKE is set to \"0.5\", but it is below TRADE_AMOUNT 1"},
       }) {
    SCOPED_TRACE(c.named);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_ladder(c.env, out, err), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str().rfind("velmora-ladder: ", 0), 0u) << err.str();
    EXPECT_NE(err.str().find(c.named), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find('\n'), err.str().size() - 1) << "one line";
  }
}

// The preview ends where the session would: at the first step a limit refuses, before the loss test.
TEST(LadderPreview, ALimitEndsThePreviewWhereTheSessionWouldEnd) {
  struct Case {
    Environment env;
    std::string last_row;  // the last step printed
    std::string end;
  } cases[] = {
      {{{"MAX_STAKE", "12.35"}},
       "     4         12.35         23.47          11.36        0.24  covered\n",
       "MAX_STAKE 12.35: the session ends before trade 6, whose stake 25.77 is above it.\nThe limit ends the "
       "session after 5 losses in a row, which lose 23.47 in all, within the trade capital of 100.00.\n"},
      {{{"MAX_STAKE", "12.34"}},
       "     3          5.92         11.12           5.45        0.25  covered\n",
       "MAX_STAKE 12.34: the session ends before trade 5, whose stake 12.35 is above it.\nThe limit ends the "
       "session after 4 losses in a row, which lose 11.12 in all, within the trade capital of 100.00.\n"},
      {{{"MAX_SESSION_LOSS", "23.47"}},
       "     4         12.35         23.47          11.36        0.24  covered\n",
       "MAX_SESSION_LOSS 23.47: the session ends before trade 6, whose stake 25.77 would, if lost, bring the "
       "session's net loss to 49.24, above it.\n"},
      {{{"MAX_SESSION_LOSS", "23.46"}},
       "     3          5.92         11.12           5.45        0.25  covered\n",
       "MAX_SESSION_LOSS 23.46: the session ends before trade 5, whose stake 12.35 would, if lost, bring the "
       "session's net loss to 23.47, above it.\n"},
      // Where the loss test would let a run lose more than the capital, the loss limit stops it first.
      {{{"MAX_SESSION_LOSS", "100"}},
       "     5         25.77         49.24          23.71        0.24  covered\n",
       "MAX_SESSION_LOSS 100.00: the session ends before trade 7, whose stake 53.79 would, if lost, bring "
       "the session's net loss to 103.03, above it.\n"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.end);
    c.env.emplace("TIME_PERIOD", "M1");
    c.env.emplace("TRADE_CAPITAL", "100");
    c.env.emplace("STACK_METHOD", "Mart");
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run_ladder(c.env, out, err), 0) << err.str();
    const std::string printed = out.str();
    EXPECT_NE(printed.find(c.last_row + c.end), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Worst case"), std::string::npos) << printed;
  }
  // A limit the run never reaches leaves the preview as it was.
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(run_ladder({{"TIME_PERIOD", "M1"},
                        {"TRADE_CAPITAL", "100"},
                        {"STACK_METHOD", "Mart"},
                        {"MAX_STAKE", "53.79"},
                        {"MAX_SESSION_LOSS", "103.03"},
                        {"MIN_PAYOUT_RATE", "0.9"}},
                       out, err),
            0);
  EXPECT_NE(out.str().find("7 losses in a row lose 103.03 in all"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace velmora::session
