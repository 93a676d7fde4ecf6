// The balance's rules on the session's side: the setting, the text of a difference, the order placed
// again after the page ignored it, and the check's wait for a page that credits a payout late.
#include "session/balance_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/fake_broker.h"
#include "session/orderly_end.h"

namespace velmora::session {
namespace {

TEST(BalanceCheckSetting, StopWarnOffAndNothingElse) {
  const std::string stop = "stop", warn = "warn", off = "off";
  EXPECT_EQ(balance_check_setting(nullptr), BalanceCheck::stop);
  EXPECT_EQ(balance_check_setting(&stop), BalanceCheck::stop);
  EXPECT_EQ(balance_check_setting(&warn), BalanceCheck::warn);
  EXPECT_EQ(balance_check_setting(&off), BalanceCheck::off);
  for (const std::string text : {"", "Stop", "on", " warn", "0"}) {
    try {
      balance_check_setting(&text);
      ADD_FAILURE() << "took \"" << text << "\"";
    } catch (const ConfigError& refused) {
      EXPECT_EQ(std::string(refused.what()),
                "BALANCE_CHECK is set to \"" + text + "\"; it must be stop, warn or off");
    }
  }
}

TEST(BooksDifference, WithinACentOfWhatThePageShouldShowAgreesAndOtherwiseNamesBothAndTheTrades) {
  BalanceWitness witness;  // before the first check: the tracked balance
  EXPECT_EQ(books_difference(1000.01, 1000, witness), std::nullopt);
  EXPECT_EQ(books_difference(999.99, 1000, witness), std::nullopt);
  EXPECT_EQ(books_difference(0.1 + 0.2, 0.3, witness), std::nullopt);
  EXPECT_EQ(books_difference(1000.02, 1000, witness),
            "the page's balance 1000.02 differs from the books' 1000.00 by +0.02, with no trade booked since "
            "they last agreed");
  // The page pays to the cent at its own rate: a win of 1.09 pays 2.09 there, 1.0028 profit in the books,
  // and a stake of 1 at +85 % pays 1.85 while the books book 0.92.
  witness = {1000, {{4, 1.09, 2.09, 1001.0028}, {5, 1, 1.85, 1001.9228}}};
  EXPECT_EQ(explained_balance(1001.9228, witness), 1000 + (2.09 - 1.09) + (1.85 - 1));
  EXPECT_EQ(books_difference(1001.85, 1001.9228, witness), std::nullopt);
  EXPECT_EQ(
      books_difference(991.85, 1001.9228, witness),
      "the page's balance 991.85 differs from the books' 1001.92 (1001.85 at the page's own payouts) by "
      "-10.00, which the trades booked since they last agreed do not explain: cycle 4 stake 1.09 payout "
      "2.09 books 1001.00; cycle 5 stake 1.00 payout 1.85 books 1001.92");
}

TEST(PlaceUntilTaken, PlacesAnIgnoredOrderAgainAtMostTwice) {
  const OrderRetry order{7, 1, 2.27, "put", ""};
  for (int ignored = 0; ignored <= 3; ++ignored) {
    SCOPED_TRACE(ignored);
    int placed = 0;
    std::vector<OrderRetry> retries;
    const auto place = [&] {
      if (++placed <= ignored) throw OrderIgnored("the page ignored the order " + std::to_string(placed));
      return PayoutReading{4.36, PayoutSource::closed_trade_row, std::chrono::milliseconds{5000}};
    };
    const auto retried = [&](const OrderRetry& retry) { retries.push_back(retry); };
    if (ignored < 3) {
      EXPECT_EQ(place_until_taken(place, order, retried).amount, 4.36);
    } else {
      try {
        place_until_taken(place, order, retried);
        ADD_FAILURE() << "a third ignored order was taken";
      } catch (const OrderIgnored&) {
        ADD_FAILURE() << "the failure must not be taken for one more ignored order";
      } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "the page ignored the order 3; the order was placed 3 times and the page took none");
      }
    }
    EXPECT_EQ(placed, std::min(ignored + 1, 3));
    ASSERT_EQ(retries.size(), static_cast<std::size_t>(std::min(ignored, 2)));
    for (std::size_t i = 0; i < retries.size(); ++i) {
      EXPECT_EQ(retries[i].attempt, static_cast<int>(i) + 2);
      EXPECT_EQ(retries[i].cycle, 7);
      EXPECT_EQ(retries[i].why, "the page ignored the order " + std::to_string(i + 1));
      EXPECT_EQ(retry_line(retries[i]), "cycle 7: the page ignored the order (the page ignored the order " +
                                            std::to_string(i + 1) + "); placing it again, attempt " +
                                            std::to_string(i + 2) + " of 3, stake 2.27, put");
    }
  }
}

TEST(CheckBooks, WaitsUpToTwoSecondsForAPageThatCreditsLate) {
  fakes::FakeBroker broker;
  std::vector<std::chrono::milliseconds> slept;
  const auto sleep = [&](std::chrono::milliseconds ms) { slept.push_back(ms); };
  std::ostringstream notes;
  BalanceWitness witness;
  witness.since_match = {{1, 1, 1.92, 1000.92}};
  broker.balances = {1000, 1000, 1000.92};
  check_books(broker, BalanceCheck::stop, 1000.92, witness, notes, sleep);
  EXPECT_EQ(slept, (std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds{100})));
  EXPECT_TRUE(witness.since_match.empty());
  EXPECT_EQ(notes.str(), "");
  EXPECT_EQ(witness.page_at_match, 1000.92);
  // Still short after 2 s: 21 readings, 20 pauses of 100 ms.
  slept.clear();
  broker.balances.clear();
  broker.balance_otherwise = 1000;
  witness.since_match = {{2, 1, 1.92, 1001.84}};
  EXPECT_THROW(check_books(broker, BalanceCheck::stop, 1001.84, witness, notes, sleep), std::runtime_error);
  EXPECT_EQ(slept.size(), 20u);
  EXPECT_EQ(broker.calls_named("page_balance").size(), 3u + 21u);
  EXPECT_EQ(witness.since_match.size(), 1u);  // kept for the failure's words
}

}  // namespace
}  // namespace velmora::session
