#include "session/stake_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "coordination/status_file.h"
#include "fakes/fake_broker.h"
#include "fakes/fake_operator.h"
#include "fakes/work_folder.h"
#include "platform/line_end.h"

namespace velmora::session {
namespace {

using coordination::kStatusFile;
using fakes::FakeBroker;
using fakes::FakeOperator;
using fakes::RecordedCall;
using fakes::WorkFolder;

TEST(StakeLadder, MatchesTheWorkedTableForEveryStackMethod) {
  struct Method {
    double martingale_profit;
    std::array<double, 9> stakes;  // n = 0..8 losses since the last win
  } methods[] = {
      {0, {1.00, 1.09, 2.27, 4.73, 9.88, 20.62, 43.03, 89.80, 187.42}},
      {0.25, {1.00, 1.36, 2.84, 5.92, 12.35, 25.77, 53.79, 112.25, 234.27}},
      {0.5, {1.00, 1.63, 3.40, 7.10, 14.82, 30.93, 64.55, 134.71, 281.12}},
      {1.0, {1.00, 2.17, 4.54, 9.47, 19.76, 41.24, 86.06, 179.61, 374.83}},
  };
  for (const Method& method : methods) {
    for (int n = 0; n < 9; ++n) {
      EXPECT_EQ(martingale_trade_amount(1, n, 0.92, method.martingale_profit), method.stakes[n])
          << "martingale profit " << method.martingale_profit << ", " << n << " losses";
    }
  }
}

TEST(StakeLadder, RunsOnExactStakesAndRoundsOnlyTheResult) {
  struct Case {
    double martingale_profit;
    std::array<double, 5> exact;
  } cases[] = {
      {0, {1, 1.0869565217391304, 2.268431001890359, 4.734116873510314, 9.879896083847612}},
      {1.0, {1, 2.1739130434782608, 4.536862003780718, 9.468233747020628, 19.759792167695224}},
  };
  for (const Case& c : cases) {
    for (int n = 0; n < 5; ++n) {
      EXPECT_EQ(ladder_stake(1, n, 0.92, c.martingale_profit), c.exact[n])
          << c.martingale_profit << ", " << n;
    }
  }
  // With no loss the stake is the base stake rounded to cents, correctly and with ties to even.
  struct Rounding {
    double base_amount;
    double stake;
  } roundings[] = {{1.005, 1.0}, {2.5, 2.5}, {0.125, 0.12}, {0.375, 0.38}, {2.675, 2.67}};
  for (const Rounding& r : roundings) EXPECT_EQ(martingale_trade_amount(r.base_amount, 0, 0.92, 0), r.stake);
}

TEST(StakeLadder, RefusesAPayoutRateOfZeroOrLess) {
  for (double rate : {0.0, -0.92})
    EXPECT_THROW(martingale_trade_amount(1, 1, rate, 0), std::invalid_argument);
}

TEST(FallBack, ReplacesOnlyAStakeAboveTheTrackedBalance) {
  struct Case {
    double stake, balance, base, next;
  } cases[] = {
      {10.00, 10.00, 1, 10.00},
      {10.01, 10.00, 1, 1},
      {4.73, 3.64, 1.005, 1.005},
      {2.27, -0.5, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reset_trade_amount_if_exceeds_balance(c.stake, c.balance, c.base), c.next) << c.stake;
  }
}

TEST(Totals, FollowLossesWinsAndDraws) {
  // Stakes 1 (loss), 1.09 (loss), 2.27 (win), then a draw at the base stake: the win clears the total loss.
  struct Cycle {
    double stake, payout;
    double total_profit, total_loss;
  } cycles[] = {
      {1, 0, 0, 1},
      {1.09, 0, 0, 2.09},
      {2.27, 4.36, 2.0884, 0},
      {1, 1, 2.0884, 0},
  };
  double total_profit = 0;
  double total_loss = 0;
  double balance = 100;
  for (const Cycle& c : cycles) {
    const Outcome outcome = outcome_of(c.payout, c.stake);
    const double profit = outcome == Outcome::win ? calculate_profit(c.stake, 0.92) : 0;
    if (outcome == Outcome::loss) balance -= c.stake;
    balance += profit;
    const Totals totals = update_profits_and_losses(c.payout, profit, c.stake, total_profit, total_loss);
    total_profit = totals.total_profit;
    total_loss = totals.total_loss;
    EXPECT_NEAR(total_profit, c.total_profit, 1e-12) << c.stake;
    EXPECT_NEAR(total_loss, c.total_loss, 1e-12) << c.stake;
  }
  EXPECT_NEAR(balance, 100 - 0.0016, 1e-12);
  // A draw ignores the profit it is handed.
  const Totals draw = update_profits_and_losses(2.5, 99, 2.5, 3, 4);
  EXPECT_EQ(draw.total_profit, 3);
  EXPECT_EQ(draw.total_loss, 4);
}

TEST(Outcome, ComparesThePayoutExactly) {
  EXPECT_EQ(outcome_of(0, 1), Outcome::loss);
  EXPECT_EQ(outcome_of(1.09, 1.09), Outcome::draw);
  EXPECT_EQ(outcome_of(std::nextafter(1.09, 2.0), 1.09), Outcome::win);
  EXPECT_EQ(outcome_of(0.5, 1), Outcome::win);  // any payout but 0 and the stake is a win
  EXPECT_EQ(calculate_profit(2.27, 0.92), 2.27 * 0.92);
}

class StopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WorkFolder::write(kStatusFile, "BOT_NAME: velmora\nTRADE_STATUS: resume\n");
    broker.watched_status_file = kStatusFile;
    op.watched_status_file = kStatusFile;
  }
  WorkFolder folder;
  FakeBroker broker;
  FakeOperator op;
};

TEST_F(StopTest, LossTestEndsAtZeroBalanceFirstThenAtAShortTradableFund) {
  struct Case {
    const char* what;
    double balance, stake, capital, total_loss, total_profit;
    const char* window;  // nullptr: the session goes on
  } cases[] = {
      {"third loss, fund 5.64 covers 2.27", 5.64, 2.27, 10, 4.36, 0, nullptr},
      {"fourth loss, fund 0.91 below 4.73", 0.91, 4.73, 10, 9.09, 0, "out_of_recovery_fund_GUI"},
      {"fund equal to the stake", 5, 2, 10, 8, 0, nullptr},
      {"profit counts against the loss: 10 - 1.17 covers 1.09", 7, 1.09, 10, 2.09, 0.92, nullptr},
      {"profit counts against the loss: 2 - 1.17 below 1.09", 7, 1.09, 2, 2.09, 0.92,
       "out_of_recovery_fund_GUI"},
      {"zero balance wins over a short fund", 0, 4.73, 1, 9.09, 0, "zero_balance"},
      {"zero balance with the fund covering", 0, 1, 100, 1, 0, "zero_balance"},
      {"a balance below 0 is not zero", -0.5, 1, 100, 1, 0, nullptr},
      {"a balance below 0 with a short fund", -0.5, 1, 0.5, 1, 0, "out_of_recovery_fund_GUI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkFolder::write(kStatusFile, "BOT_NAME: velmora\nTRADE_STATUS: resume\n");
    broker.calls.clear();
    op.calls.clear();
    const bool ended = loss_status(broker, op, AccountKind::real, c.balance, c.stake, c.capital, c.total_loss,
                                   c.total_profit);
    EXPECT_EQ(ended, c.window != nullptr);
    if (c.window == nullptr) {
      EXPECT_TRUE(broker.calls.empty());
      EXPECT_TRUE(op.calls.empty());
      EXPECT_EQ(WorkFolder::read(kStatusFile), "BOT_NAME: velmora\nTRADE_STATUS: resume\n");
    } else {
      EXPECT_EQ(broker.calls, std::vector<RecordedCall>({{"reload", {}, "idle"}}));
      EXPECT_EQ(op.calls, std::vector<RecordedCall>({{c.window, {}, "idle"}}));
      // The rewrite ends every line with this system's line end.
      const std::string end(platform::kLineEnd);
      EXPECT_EQ(WorkFolder::read(kStatusFile), "BOT_NAME: velmora" + end + "TRADE_STATUS: active" + end);
    }
  }
}

TEST_F(StopTest, WinTestEndsAtTheTargetWithTheNetProfit) {
  struct Case {
    double balance, starting, target;
    const char* net_profit;  // nullptr: the session goes on
  } cases[] = {
      {1001, 1000, 1, "1.0"},     {1000.5, 1000, 1, nullptr}, {1000, 1000, 0, "0.0"},
      {999.99, 1000, 0, nullptr}, {999.5, 1000, -1, "-0.5"},  {1002.5, 1000, 1, "2.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.balance);
    WorkFolder::write(kStatusFile, "BOT_NAME: velmora\nTRADE_STATUS: resume\n");
    broker.calls.clear();
    op.calls.clear();
    EXPECT_EQ(win_status(broker, op, AccountKind::real, c.balance, c.starting, c.target),
              c.net_profit != nullptr);
    if (c.net_profit == nullptr) {
      EXPECT_TRUE(broker.calls.empty());
      EXPECT_TRUE(op.calls.empty());
    } else {
      EXPECT_EQ(broker.names(), std::vector<std::string>{"reload"});
      EXPECT_EQ(op.calls,
                std::vector<RecordedCall>({{"display_target_profit_reached", {c.net_profit}, "idle"}}));
      EXPECT_EQ(fakes::trade_status_in(kStatusFile), "active");
    }
  }
}

TEST_F(StopTest, OnlyTheRealBotTypeReloadsThePage) {
  for (const char* bot_type : {"real", "Real", "demo", ""}) {
    SCOPED_TRACE(bot_type);
    broker.calls.clear();
    op.calls.clear();
    std::ostringstream ignored;
    const AccountKind account =
        read_settings({{"BOT_TYPE", bot_type}, {"TIME_PERIOD", "M1"}}, ignored).account;
    ASSERT_TRUE(win_status(broker, op, account, 1010, 1000, 1));
    ASSERT_TRUE(loss_status(broker, op, account, 0, 1, 10, 1, 0));
    const bool reloads = std::string(bot_type) == "real";
    EXPECT_EQ(broker.calls.size(), reloads ? 2u : 0u);
    EXPECT_EQ(op.names(), (std::vector<std::string>{"display_target_profit_reached", "zero_balance"}));
    for (const auto& call : op.calls) EXPECT_EQ(call.trade_status, "idle");
    EXPECT_EQ(fakes::trade_status_in(kStatusFile), "active");
  }
}

TEST_F(StopTest, AMissingStatusFileFailsBeforeAnyWindow) {
  std::filesystem::remove(kStatusFile);
  EXPECT_THROW(win_status(broker, op, AccountKind::real, 1010, 1000, 1), std::runtime_error);
  EXPECT_TRUE(broker.calls.empty());
  EXPECT_TRUE(op.calls.empty());
  EXPECT_FALSE(std::filesystem::exists(kStatusFile));
}

}  // namespace
}  // namespace velmora::session
