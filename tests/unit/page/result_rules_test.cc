// What the rules make of what the page's watch saw: how its amounts read, the row decides, a list rebuilt
// whole counts only when it grew by one, a lone notification waits for no earlier one to be due,
// implausible amounts are never booked, each booking leaves the notifications that may still come, and
// what is left to say after the grace.
#include "page/result_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace velmora::page {
namespace {

Shown shown(const std::string& text, double at) {
  return {text, at};
}

// A watch with rows listed, fresh of them new (the first few given), and the new notifications.
Watch seen(std::int64_t rows, std::int64_t fresh, std::vector<Shown> fresh_rows,
           std::vector<Shown> notes = {}) {
  Watch watch;
  watch.rows = rows;
  watch.fresh = fresh;
  watch.fresh_rows = std::move(fresh_rows);
  watch.notes = std::move(notes);
  return watch;
}

Watch notified(std::vector<Shown> notes) {
  return seen(3, 0, {}, std::move(notes));
}

TEST(Weigh, TellsWhatIsBookedAndWhatWaits) {
  struct Case {
    std::string name;
    Watch watch;
    Rules rules;
    Verdict::Kind kind;
    double amount;
    std::string why;  // a part of it
  };
  const Rules kPlain{2.0, 3, 0};
  const Case cases[] = {
      {"nothing new", {}, kPlain, Verdict::keep_waiting, 0, ""},
      {"one new row, a notification disagreeing", seen(4, 1, {shown("$0", 4100)}, {shown("$3.84", 4050)}),
       kPlain, Verdict::row, 0, ""},
      {"one new row no trade of the stake pays", seen(4, 1, {shown("$18.97", 4100)}), kPlain,
       Verdict::undecidable, 0, "shows 18.97, which no trade of stake 2.0 pays"},
      {"the whole list new and grown by one: its first row",
       seen(4, 4, {shown("$3.84", 4100), shown("$0", 4100), shown("$2", 4100)}), kPlain, Verdict::row, 3.84,
       ""},
      {"the whole list new, not grown (a capped list)",
       seen(3, 3, {shown("$3.84", 4100), shown("$0", 4100), shown("$2", 4100)}), kPlain,
       Verdict::keep_waiting, 0, "3 closed-trades rows are new since the order (3 listed, 3 before it)"},
      {"two new rows among older ones", seen(5, 2, {shown("$3.84", 4100), shown("$0", 4200)}), kPlain,
       Verdict::keep_waiting, 0, "2 closed-trades rows are new"},
      {"grown by one, but only two of four rows new: not a list rebuilt whole",
       seen(4, 2, {shown("$3.84", 4100), shown("$0", 4200)}), kPlain, Verdict::keep_waiting, 0,
       "2 closed-trades rows are new since the order (4 listed, 3 before it)"},
      {"a lone notification", notified({shown("+$1.92", 4300)}), kPlain, Verdict::notification, 1.92, ""},
      {"the same notification twice", notified({shown("$1.92", 4300), shown("$1.92", 5100)}), kPlain,
       Verdict::notification, 1.92, ""},
      {"two notifications that disagree", notified({shown("$0", 4300), shown("$1.92", 4400)}), kPlain,
       Verdict::keep_waiting, 0, "2 new deal-close notifications disagree"},
      {"a lone notification while an earlier one is due",
       notified({shown("$1.92", 4300)}),
       {2.0, 3, 1},
       Verdict::keep_waiting,
       0,
       "the notification of an earlier trade was never seen"},
      {"a notification above twice the stake and a cent", notified({shown("$4.02", 4300)}), kPlain,
       Verdict::keep_waiting, 0, "shows 4.02, which no trade of stake 2.0 pays"},
      {"an implausible notification beside a plausible one",
       notified({shown("-$1", 4300), shown("$0", 4400)}), kPlain, Verdict::notification, 0, ""},
      {"a notification without a value", notified({Shown{std::nullopt, 4300}}), kPlain, Verdict::keep_waiting,
       0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Verdict verdict = weigh(c.watch, c.rules);
    EXPECT_EQ(verdict.kind, c.kind);
    if (c.kind == Verdict::row || c.kind == Verdict::notification) {
      EXPECT_EQ(verdict.amount, c.amount);
    }
    EXPECT_NE(verdict.why.find(c.why), std::string::npos) << verdict.why;
  }
}

TEST(Weigh, AnAmountThatIsNoNumberFails) {
  Watch watch;
  watch.notes = {shown("$1,250.00", 4300)};
  EXPECT_THROW(weigh(watch, {2.0, 0, 0}), std::runtime_error);
  watch = {};
  watch.rows = 1;
  watch.fresh = 1;
  watch.fresh_rows = {shown("", 4300)};
  EXPECT_THROW(weigh(watch, {2.0, 0, 0}), std::runtime_error);
}

TEST(StillDue, EveryNotificationSinceTheClickPaysOffOneThatWasDue) {
  struct Case {
    std::string name;
    std::vector<double> due;
    std::int64_t since_click;
    std::vector<double> left;
  };
  const Case cases[] = {
      {"booked from its own notification", {}, 1, {}},
      {"booked from its row, its notification not seen", {}, 0, {9000}},
      {"the earlier one came late and so did this one", {1000}, 2, {}},
      {"the earlier one came late, this one not yet", {1000}, 1, {9000}},
      {"neither came", {1000}, 0, {1000, 9000}},
      {"a repeat counts once more than was due", {}, 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watch watch;
    watch.now = 9000;
    watch.since_click = c.since_click;
    EXPECT_EQ(still_due(c.due, watch), c.left);
  }
}

TEST(BalanceFell, TheStakeTakenAtSomeStepSinceTheClick) {
  using Balances = std::vector<std::optional<double>>;
  struct Case {
    const char* name;
    std::optional<double> before;
    Balances since;
    bool fell;
  };
  const Case cases[] = {
      {"taken at the click", 100, {98}, true},
      {"taken, then the trade paid", 100, {98, 101.84}, true},
      {"an earlier trade paid first, then the stake was taken", 100, {101.5, 99.5}, true},
      {"within a cent", 100, {98.01}, true},
      {"off by more than a cent", 100, {97.98}, false},
      {"never moved", 100, {}, false},
      {"moved only by a payout", 100, {103.84}, false},
      {"fell by the stake across an unreadable reading: not a step seen", 100, {std::nullopt, 98}, false},
      {"unreadable before the click", std::nullopt, {98}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(balance_fell(c.before, c.since, 2), c.fell) << c.name;
  }
}

TEST(BalancePaid, AWinOfTheAmountPaidAfterTheStakesFall) {
  using Balances = std::vector<std::optional<double>>;
  EXPECT_TRUE(balance_paid(100, Balances{98, 101.84}, 2, 3.84));
  EXPECT_TRUE(balance_paid(100, Balances{98, 99, 102.84}, 2, 3.84));   // another payout came between
  EXPECT_FALSE(balance_paid(100, Balances{98}, 2, 3.84));              // still open
  EXPECT_FALSE(balance_paid(100, Balances{103.84, 101.84}, 2, 3.84));  // paid before the stake fell
  EXPECT_FALSE(balance_paid(100, Balances{98, 99.92}, 2, 3.84));       // another amount
  EXPECT_FALSE(balance_paid(std::nullopt, Balances{98, 101.84}, 2, 3.84));
}

TEST(OrderIgnored, OnlyWhereTheBalanceWatchedAllAlongNeverFell) {
  const auto watch = [](std::int64_t fresh, bool note, std::vector<std::optional<double>> balances) {
    Watch w = seen(fresh, fresh, fresh ? std::vector<Shown>{shown("$1.92", 5)} : std::vector<Shown>{},
                   note ? std::vector<Shown>{shown("$0", 5)} : std::vector<Shown>{});
    w.balances = std::move(balances);
    return w;
  };
  struct Case {
    const char* name;
    BalanceMove move;
    bool watched_whole;
    std::optional<double> before;
    Watch seen;
    bool ignored;
  };
  const Case cases[] = {
      {"nothing came, the balance stayed", BalanceMove::moves, true, 100, watch(0, false, {}), true},
      {"an earlier trade's notice alone", BalanceMove::moves, true, 100, watch(0, true, {101.92}), true},
      {"the stake was taken: the order opened", BalanceMove::moves, true, 100, watch(0, false, {98}), false},
      {"a new row came", BalanceMove::moves, true, 100, watch(1, false, {}), false},
      {"reloaded meanwhile", BalanceMove::moves, false, 100, watch(0, false, {}), false},
      {"no balance before the click", BalanceMove::moves, true, std::nullopt, watch(0, false, {}), false},
      {"a page that settles at the close", BalanceMove::still, true, 100, watch(0, false, {}), false},
      {"not yet known, nothing at all came", BalanceMove::unknown, true, 100, watch(0, false, {}), true},
      {"not yet known, a notice came", BalanceMove::unknown, true, 100, watch(0, true, {}), false},
      {"not yet known, the balance moved", BalanceMove::unknown, true, 100, watch(0, false, {101}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(order_ignored(c.move, c.watched_whole, c.before, c.seen, 2), c.ignored) << c.name;
  }
}

TEST(PayoutAmount, RemovesEveryDollarSignAndReadsTheRest) {
  const std::pair<std::string, double> numbers[] = {{"$1.92", 1.92}, {"+$1.92", 1.92}, {"$0", 0.0},
                                                    {"$1", 1.0},     {" $2.50 ", 2.5}, {"-$3", -3.0},
                                                    {"$$4", 4.0}};
  for (const auto& [text, amount] : numbers) {
    EXPECT_EQ(payout_amount(text), amount) << text;
  }
  for (const std::string text : {"$1,250.00", "", "$", "1.9.2", "$ 1 2", "USD 5"}) {
    try {
      payout_amount(text);
      ADD_FAILURE() << "read \"" << text << "\" as a number";
    } catch (const std::runtime_error& failure) {
      EXPECT_NE(std::string(failure.what()).find("\"" + text + "\""), std::string::npos) << failure.what();
    }
  }
}

TEST(PlausiblePayout, FromNothingUpToTwiceTheStakeAndACent) {
  const std::tuple<double, double, bool> cases[] = {{0, 1, true},     {1, 1, true},      {2.01, 1, true},
                                                    {2.02, 1, false}, {-0.01, 1, false}, {18.97, 1, false},
                                                    {3.84, 2, true},  {4.02, 2, false}};
  for (const auto& [amount, stake, plausible] : cases) {
    EXPECT_EQ(plausible_payout(amount, stake), plausible) << amount << " on a stake of " << stake;
  }
}

// After the grace: on a reloaded page a list grown by one with no new row lists this trade first; and
// where an ignored click would look the same, the failure says so.
TEST(AfterTheGrace, TheRebuiltListAndTheIgnoredClick) {
  const Rules rules{2.0, 3, 1};
  Watch grown = seen(4, 0, {});
  grown.first_row = "$3.84";
  grown.now = 9000;
  const std::optional<Verdict> row = rebuilt_list_row(grown, rules, true);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->kind, Verdict::row);
  EXPECT_EQ(row->amount, 3.84);
  EXPECT_EQ(row->at, 9000);
  EXPECT_FALSE(rebuilt_list_row(grown, rules, false)) << "no reload: the rows have their times";
  Watch implausible = grown;
  implausible.first_row = "$4.02";
  EXPECT_FALSE(rebuilt_list_row(implausible, rules, true));
  EXPECT_FALSE(rebuilt_list_row(seen(5, 0, {}), rules, true)) << "grown by two";
  EXPECT_FALSE(rebuilt_list_row(seen(4, 1, {shown("$1", 1)}), rules, true)) << "a new row";

  const std::string note =
      ", so the page may show no trade for this order and the notification be an earlier trade's";
  Watch one_since = seen(3, 0, {});
  one_since.since_click = 1;
  EXPECT_EQ(ignored_click_note(one_since, rules, false), note);
  EXPECT_EQ(ignored_click_note(one_since, rules, true), "");
  EXPECT_EQ(ignored_click_note(one_since, Rules{2.0, 3, 0}, false), "") << "nothing due";
  Watch two_since = one_since;
  two_since.since_click = 2;
  EXPECT_EQ(ignored_click_note(two_since, rules, false), "") << "more notifications than were due";
  EXPECT_EQ(ignored_click_note(seen(0, 0, {}), rules, false), "") << "no row listed";
}

}  // namespace
}  // namespace velmora::page
