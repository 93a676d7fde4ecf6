#include "session/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "session/orderly_end.h"

namespace velmora::session {
namespace {

// Every session needs its expiry: the environment given, with TIME_PERIOD M1 unless it sets one.
Environment with_period(Environment env) {
  env.emplace("TIME_PERIOD", "M1");
  return env;
}

Settings read(const Environment& env, std::string* printed = nullptr) {
  std::ostringstream out;
  Settings settings = read_settings(with_period(env), out);
  if (printed != nullptr) *printed = out.str();
  return settings;
}

TEST(Settings, AnEnvironmentWithOnlyThePeriodGivesTheDefaults) {
  std::string printed;
  const Settings s = read({}, &printed);
  EXPECT_EQ(s.base_amount, 1);
  EXPECT_EQ(s.profit_percent, 0.92);
  EXPECT_EQ(s.martingale_profit, 0);
  EXPECT_EQ(s.trade_type, "call");
  EXPECT_EQ(s.trade_style, "Oscillate");
  EXPECT_EQ(s.trade_capital, std::nullopt);
  EXPECT_EQ(s.stack_method, "Nuvra");
  EXPECT_EQ(s.target_profit, 1);
  EXPECT_EQ(s.time_period, "M1");
  EXPECT_FALSE(s.bot_version.has_value());
  EXPECT_EQ(s.bot_type, "real");
  EXPECT_EQ(s.required_losses_to_switch, 3);
  EXPECT_EQ(printed, "required_losses_to_switch: 3\n");
  EXPECT_EQ(s.max_stake, std::nullopt);
  EXPECT_EQ(s.max_session_loss, std::nullopt);
  EXPECT_EQ(s.min_payout_rate, std::nullopt);
}

TEST(Settings, ReadsEveryVariableWithBlanksAroundNumbers) {
  const Settings s = read({{"TRADE_AMOUNT", "\t2.5\n"},
                           {"PROFIT_PERCENT", " 0.85 "},
                           {"MARTINGALE_PROFIT", "3"},
                           {"TRADE_TYPE", "put"},
                           {"TRADE_STYLE", "Slide"},
                           {"TRADE_CAPITAL", "1e2"},
                           {"STACK_METHOD", "Mart X"},
                           {"TARGET_PROFIT", "0"},
                           {"TIME_PERIOD", "S30"},
                           {"BOT_VERSION", "cobalt"},
                           {"BOT_TYPE", "demo"}});
  EXPECT_EQ(s.base_amount, 2.5);
  EXPECT_EQ(s.profit_percent, 0.85);
  EXPECT_EQ(s.martingale_profit, 1.0);  // the stack method overrides MARTINGALE_PROFIT
  EXPECT_EQ(s.trade_type, "put");
  EXPECT_EQ(s.trade_style, "Slide");
  EXPECT_EQ(s.trade_capital, 100);
  EXPECT_EQ(s.target_profit, 0);
  EXPECT_EQ(s.time_period, "S30");
  EXPECT_EQ(s.bot_version, "cobalt");
  EXPECT_EQ(s.bot_type, "demo");
  EXPECT_EQ(s.required_losses_to_switch, 3);
  EXPECT_EQ(s.style, TradeStyle::slide);
  EXPECT_EQ(s.method, StackMethod::mart_x);
  EXPECT_EQ(s.edition, Edition::cobalt);
  EXPECT_EQ(s.account, AccountKind::other);
  ASSERT_TRUE(s.period.has_value());
  EXPECT_EQ(s.period->seconds, 30);
}

TEST(Settings, NumbersThatAreSetButNotNumbersAreRefused) {
  for (const char* name :
       {"TRADE_AMOUNT", "PROFIT_PERCENT", "MARTINGALE_PROFIT", "TRADE_CAPITAL", "TARGET_PROFIT"}) {
    for (const char* text : {"", " ", "abc", "1,5", "0x10", "nan", "inf", "1e", "$5"}) {
      std::ostringstream out;
      try {
        read_settings({{name, text}}, out);
        ADD_FAILURE() << name << "=" << text << " was accepted";
      } catch (const ConfigError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(name), std::string::npos) << message;
        EXPECT_NE(message.find(std::string("\"") + text + "\""), std::string::npos) << message;
      }
      EXPECT_EQ(out.str(), "") << name << "=" << text;
    }
  }
}

TEST(Settings, APayoutRateOfZeroOrLessIsRefused) {
  for (const char* text : {"0", "-0", "0.0", "-0.92", "0e5"}) {
    try {
      read({{"PROFIT_PERCENT", text}});
      ADD_FAILURE() << text << " was accepted";
    } catch (const ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find("PROFIT_PERCENT is set to \"" + std::string(text) + "\""),
                std::string::npos)
          << e.what();
    }
  }
  EXPECT_EQ(read({{"PROFIT_PERCENT", "1e-9"}}).profit_percent, 1e-9);
  EXPECT_THROW(require_positive_page_payout_rate(0), ConfigError);
  EXPECT_THROW(require_positive_page_payout_rate(-0.85), ConfigError);
  EXPECT_NO_THROW(require_positive_page_payout_rate(0.85));
}

// Values that parse but cannot mean what a session trades with: each refused naming its setting, with
// nothing printed, and the same line from every program, since all of them read through here.
TEST(Settings, ValuesThatCannotMeanWhatWasMeantAreRefusedByName) {
  const std::string codes = "S5, S15, S30, M1, M3, M5, M30, H1, H4";
  struct Case {
    const char* name;
    const char* text;
    std::string because;  // the part of the message after the quoted text
  } cases[] = {
      {"TRADE_AMOUNT", "-5", ", but the base stake must be at least 0.01 (a cent)"},
      {"TRADE_AMOUNT", "0", ", but the base stake must be at least 0.01 (a cent)"},
      {"TRADE_AMOUNT", "0.009", ", but the base stake must be at least 0.01 (a cent)"},
      {"TRADE_AMOUNT", "1e-320", ", but the base stake must be at least 0.01 (a cent)"},
      {"TRADE_AMOUNT", "inf", ", which is not a number"},
      {"TRADE_AMOUNT", "1e400", ", which is not a number"},
      {"PROFIT_PERCENT", "92",
       ", but the payout rate is a fraction of the stake, above 0 and at most 1; 92 "
       "means 9200 %; write 0.92"},
      {"PROFIT_PERCENT", " 85.5 ",
       ", but the payout rate is a fraction of the stake, above 0 and at most 1; "
       "85.5 means 8550 %; write 0.855"},
      {"PROFIT_PERCENT", "1.0000001",
       ", but the payout rate is a fraction of the stake, above 0 and at most 1"},
      {"PROFIT_PERCENT", "100",
       ", but the payout rate is a fraction of the stake, above 0 and at most 1; 100 "
       "means 10000 %; write 1"},
      {"PROFIT_PERCENT", "250", ", but the payout rate is a fraction of the stake, above 0 and at most 1"},
      {"PROFIT_PERCENT", "0", ", but the payout rate is a fraction of the stake, above 0 and at most 1"},
      {"PROFIT_PERCENT", "-1e400", ", which is not a number"},
      {"PROFIT_PERCENT", "nan", ", which is not a number"},
      {"MARTINGALE_PROFIT", "-0.25", ", but the martingale profit cannot be negative"},
      {"MARTINGALE_PROFIT", "1e400", ", which is not a number"},
      {"TRADE_CAPITAL", "inf", ", which is not a number"},
      {"TRADE_CAPITAL", "-1e400", ", which is not a number"},
      {"TARGET_PROFIT", "-1", ", but the target profit cannot be negative"},
      {"TARGET_PROFIT", "nan", ", which is not a number"},
      {"TRADE_STYLE", "oscillate",
       ", but it must be Oscillate or Slide: any other style runs no stop test, so TARGET_PROFIT and "
       "TRADE_CAPITAL would be ignored; did you mean Oscillate?"},
      {"TRADE_STYLE", "SLIDE",
       ", but it must be Oscillate or Slide: any other style runs no stop test, so TARGET_PROFIT and "
       "TRADE_CAPITAL would be ignored; did you mean Slide?"},
      {"TRADE_STYLE", "Martingale",
       ", but it must be Oscillate or Slide: any other style runs no stop test, so TARGET_PROFIT and "
       "TRADE_CAPITAL would be ignored"},
      {"TRADE_STYLE", "",
       ", but it must be Oscillate or Slide: any other style runs no stop test, so "
       "TARGET_PROFIT and TRADE_CAPITAL would be ignored"},

      // The page takes cents: a finer stake would be typed as given and paid back rounded.
      {"TRADE_AMOUNT", "1.0000001",
       ", but the base stake is money, in whole cents: 1.0000001 is finer than a cent"},
      {"TRADE_AMOUNT", "2.555", ", but the base stake is money, in whole cents: 2.555 is finer than a cent"},
      {"TIME_PERIOD", "m1", ", but it must be one of " + codes + " (exactly, in capitals); did you mean M1?"},
      {"TIME_PERIOD", " M1", ", but it must be one of " + codes + " (exactly, in capitals)"},
      {"TIME_PERIOD", "M2", ", but it must be one of " + codes + " (exactly, in capitals)"},
      {"TIME_PERIOD", "", ", but it must be one of " + codes + " (exactly, in capitals)"},
      {"MAX_STAKE", "0", ", but a stake must be at least 0.01 (a cent)"},
      {"MAX_STAKE", "-20", ", but a stake must be at least 0.01 (a cent)"},
      {"MAX_STAKE", "20.001", ", but a stake is money, in whole cents: 20.001 is finer than a cent"},
      {"MAX_STAKE", "", ", which is not a number"},
      {"MAX_STAKE", "inf", ", which is not a number"},
      {"MAX_STAKE", "20$", ", which is not a number"},
      {"MAX_STAKE", "0.99", ", but it is below TRADE_AMOUNT 1: no order could be placed"},
      {"MAX_SESSION_LOSS", "0.001", ", but a loss must be at least 0.01 (a cent)"},
      {"MAX_SESSION_LOSS", "50.5001", ", but a loss is money, in whole cents: 50.5001 is finer than a cent"},
      {"MAX_SESSION_LOSS", "nan", ", which is not a number"},
      {"MAX_SESSION_LOSS", "0.5", ", but it is below TRADE_AMOUNT 1: no order could be placed"},
      {"MIN_PAYOUT_RATE", "80",
       ", but the payout rate is a fraction of the stake, above 0 and at most 1; 80 means 8000 %; write 0.8"},
      {"MIN_PAYOUT_RATE", "0", ", but the payout rate is a fraction of the stake, above 0 and at most 1"},
      {"MIN_PAYOUT_RATE", "-0.8", ", but the payout rate is a fraction of the stake, above 0 and at most 1"},
      {"MIN_PAYOUT_RATE", "1.01", ", but the payout rate is a fraction of the stake, above 0 and at most 1"},
      {"MIN_PAYOUT_RATE", "1e400", ", which is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.text);
    std::ostringstream out;
    try {
      read_settings(with_period({{c.name, c.text}}), out);
      ADD_FAILURE() << "accepted";
    } catch (const ConfigError& e) {
      EXPECT_EQ(std::string(e.what()), std::string(c.name) + " is set to \"" + c.text + "\"" + c.because);
    }
    EXPECT_EQ(out.str(), "");
  }
}

// Every order waits for its expiry, so no program takes a session without one.
TEST(Settings, AMissingTimePeriodIsRefusedByName) {
  std::ostringstream out;
  try {
    read_settings({{"TRADE_AMOUNT", "2"}}, out);
    ADD_FAILURE() << "accepted";
  } catch (const ConfigError& e) {
    EXPECT_EQ(
        std::string(e.what()),
        "TIME_PERIOD is not set; it must be one of S5, S15, S30, M1, M3, M5, M30, H1, H4, the expiry of "
        "every trade");
  }
  EXPECT_EQ(out.str(), "");
}

// A limit met by the base stake itself is kept: the first order goes, the ladder's next step does not.
TEST(Settings, TheLimitsAreReadAtTheirEdges) {
  const Settings s = read({{"TRADE_AMOUNT", "2.5"},
                           {"MAX_STAKE", " 2.50 "},
                           {"MAX_SESSION_LOSS", "2.5"},
                           {"MIN_PAYOUT_RATE", "1"}});
  EXPECT_EQ(s.max_stake, 2.5);
  EXPECT_EQ(s.max_session_loss, 2.5);
  EXPECT_EQ(s.min_payout_rate, 1);
  const Settings cents = read({{"TRADE_AMOUNT", "0.01"}, {"MAX_STAKE", "0.01"}, {"MIN_PAYOUT_RATE", "1e-9"}});
  EXPECT_EQ(cents.max_stake, 0.01);
  EXPECT_EQ(cents.min_payout_rate, 1e-9);
  EXPECT_EQ(read({{"TRADE_AMOUNT", "1234567.89"}}).base_amount, 1234567.89);
}

// What the documented behaviour allows on purpose stays, at the edges of each rule.
TEST(Settings, TheEdgesOfEachRuleAreKept) {
  const Settings s = read({{"TRADE_AMOUNT", "0.01"},
                           {"PROFIT_PERCENT", "1"},
                           {"MARTINGALE_PROFIT", "0"},
                           {"TRADE_CAPITAL", "-100"},  // 0 or less: the operator is asked
                           {"TARGET_PROFIT", "0"},
                           {"TRADE_TYPE", "Call"}});
  EXPECT_EQ(s.base_amount, 0.01);
  EXPECT_EQ(s.profit_percent, 1);
  EXPECT_EQ(s.trade_capital, std::nullopt);
  EXPECT_EQ(s.target_profit, 0);
  EXPECT_EQ(s.trade_type, "Call");
  EXPECT_EQ(read({{"PROFIT_PERCENT", "1e-9"}}).profit_percent, 1e-9);
}

// Kept values that differ from a meaningful one only in case are pointed out; exact ones are not.
TEST(Settings, HintsNameCaseSlipsOfKeptValues) {
  const std::vector<std::string> hints = setting_hints(read(
      {{"TRADE_TYPE", "CALL"}, {"STACK_METHOD", "mart x"}, {"BOT_VERSION", "Cobalt"}, {"BOT_TYPE", "Real"}}));
  const std::string exactly = " (values are compared exactly): it is taken as ";
  EXPECT_EQ(hints, (std::vector<std::string>{
                       "TRADE_TYPE \"CALL\" is not call" + exactly + "put",
                       "STACK_METHOD \"mart x\" is not Mart X" + exactly + "an unknown method",
                       "BOT_VERSION \"Cobalt\" is not cobalt" + exactly + "no edition",
                       "BOT_TYPE \"Real\" is not real" + exactly + "an account whose page is not reloaded",
                   }));
  EXPECT_TRUE(
      setting_hints(
          read({{"TRADE_TYPE", "put"}, {"STACK_METHOD", "Fib"}, {"BOT_VERSION", "x"}, {"BOT_TYPE", "demo"}}))
          .empty());
}

TEST(Settings, StackMethodsAreMatchedExactly) {
  struct Case {
    Environment env;
    double martingale_profit;
    const char* printed;
  } cases[] = {
      {{{"STACK_METHOD", "Nuvra"}}, 0, "required_losses_to_switch: 3\n"},
      {{{"STACK_METHOD", "Mart"}, {"MARTINGALE_PROFIT", "5"}}, 0.25, "required_losses_to_switch: 3\n"},
      {{{"STACK_METHOD", "Nuvra X"}}, 0.5, "required_losses_to_switch: 3\n"},
      {{{"STACK_METHOD", "Mart X"}}, 1.0, "required_losses_to_switch: 3\n"},
      {{{"STACK_METHOD", "mart"}}, 0, "Unknown stack method: mart\nrequired_losses_to_switch: 3\n"},
      {{{"STACK_METHOD", "mart"}, {"MARTINGALE_PROFIT", "5"}},
       5,
       "Unknown stack method: mart\nrequired_losses_to_switch: 3\n"},
      {{{"STACK_METHOD", " Nuvra"}}, 0, "Unknown stack method:  Nuvra\nrequired_losses_to_switch: 3\n"},
      {{{"STACK_METHOD", "NUVRA X"}, {"TIME_PERIOD", "H1"}, {"MARTINGALE_PROFIT", "0.1"}},
       0.1,
       "Unknown stack method: NUVRA X\nrequired_losses_to_switch: 1\n"},
      {{{"STACK_METHOD", ""}}, 0, "Unknown stack method: \nrequired_losses_to_switch: 3\n"},
  };
  for (const Case& c : cases) {
    std::string printed;
    EXPECT_EQ(read(c.env, &printed).martingale_profit, c.martingale_profit) << c.printed;
    EXPECT_EQ(printed, c.printed);
  }
}

TEST(Settings, TheLossThresholdFollowsTheExactPeriodCode) {
  struct Case {
    const char* code;
    int threshold;
  } cases[] = {{"S5", 4}, {"S15", 4}, {"S30", 3}, {"M1", 3}, {"M3", 2},
               {"M5", 2}, {"M30", 2}, {"H1", 1},  {"H4", 1}};
  for (const Case& c : cases) {
    std::string printed;
    EXPECT_EQ(read({{"TIME_PERIOD", c.code}}, &printed).required_losses_to_switch, c.threshold) << c.code;
    EXPECT_EQ(printed, "required_losses_to_switch: " + std::to_string(c.threshold) + "\n");
  }
}

TEST(Settings, TextsAreKeptVerbatim) {
  const Settings s = read({{"TRADE_TYPE", " Call "},
                           {"STACK_METHOD", "mart"},
                           {"BOT_VERSION", "Cobalt"},
                           {"BOT_TYPE", "Real\n"}});
  EXPECT_EQ(s.trade_type, " Call ");
  EXPECT_EQ(s.stack_method, "mart");
  EXPECT_EQ(s.bot_version, "Cobalt");
  EXPECT_EQ(s.bot_type, "Real\n");
  // A case difference is another value, parsed as what that value means.
  EXPECT_EQ(s.method, StackMethod::other);
  EXPECT_EQ(s.edition, Edition::none);
  EXPECT_EQ(s.account, AccountKind::other);
  EXPECT_EQ(time_period_setting({{"TIME_PERIOD", "m1"}}), "m1");
  EXPECT_FALSE(time_period_setting({}).has_value());
}

TEST(Settings, ErrorMessagesStayOnOneLine) {
  try {
    read({{"TRADE_AMOUNT", "1\n2\"x"}});
    FAIL();
  } catch (const ConfigError& e) {
    EXPECT_EQ(std::string(e.what()), "TRADE_AMOUNT is set to \"1\\x0a2\\\"x\", which is not a number");
  }
}

TEST(Settings, EnvironmentSnapshotOfTheProcessEntries) {
  const char* const entries[] = {"TRADE_AMOUNT=2", "=C:=C:\\work", "EMPTY=", "NO_EQUALS", "URL=a=b", nullptr};
  const Environment env = environment_from(entries);
  EXPECT_EQ(env, (Environment{{"TRADE_AMOUNT", "2"}, {"EMPTY", ""}, {"URL", "a=b"}}));
  EXPECT_TRUE(environment_from(nullptr).empty());
}

}  // namespace
}  // namespace velmora::session
