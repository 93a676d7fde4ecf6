#include "session/settings.h"

#include <gtest/gtest.h>

#include <sstream>

#include "session/orderly_end.h"

namespace velmora {
namespace {

Settings read(const Environment& env, std::string* printed = nullptr) {
  std::ostringstream out;
  Settings settings = read_settings(env, out);
  if (printed != nullptr) *printed = out.str();
  return settings;
}

TEST(Settings, AnEmptyEnvironmentGivesTheDefaults) {
  std::string printed;
  const Settings s = read({}, &printed);
  EXPECT_EQ(s.base_amount, 1);
  EXPECT_EQ(s.profit_percent, 0.92);
  EXPECT_EQ(s.martingale_profit, 0);
  EXPECT_EQ(s.trade_type, "call");
  EXPECT_EQ(s.trade_style, "Oscillate");
  EXPECT_EQ(s.trade_capital, 0);
  EXPECT_EQ(s.stack_method, "Nuvra");
  EXPECT_EQ(s.target_profit, 1);
  EXPECT_FALSE(s.time_period.has_value());
  EXPECT_FALSE(s.bot_version.has_value());
  EXPECT_EQ(s.bot_type, "real");
  EXPECT_EQ(s.required_losses_to_switch, 5);
  EXPECT_EQ(printed, "required_losses_to_switch: 5\n");
}

TEST(Settings, ReadsEveryVariableWithBlanksAroundNumbers) {
  const Settings s = read({{"TRADE_AMOUNT", "\t2.5\n"},
                           {"PROFIT_PERCENT", " 0.85 "},
                           {"MARTINGALE_PROFIT", "3"},
                           {"TRADE_TYPE", "put"},
                           {"TRADE_STYLE", "Slide"},
                           {"TRADE_CAPITAL", "1e2"},
                           {"STACK_METHOD", "Mart X"},
                           {"TARGET_PROFIT", "-0.5"},
                           {"TIME_PERIOD", "S30"},
                           {"BOT_VERSION", "cobalt"},
                           {"BOT_TYPE", "demo"}});
  EXPECT_EQ(s.base_amount, 2.5);
  EXPECT_EQ(s.profit_percent, 0.85);
  EXPECT_EQ(s.martingale_profit, 1.0);  // the stack method overrides MARTINGALE_PROFIT
  EXPECT_EQ(s.trade_type, "put");
  EXPECT_EQ(s.trade_style, "Slide");
  EXPECT_EQ(s.trade_capital, 100);
  EXPECT_EQ(s.target_profit, -0.5);
  EXPECT_EQ(s.time_period, "S30");
  EXPECT_EQ(s.bot_version, "cobalt");
  EXPECT_EQ(s.bot_type, "demo");
  EXPECT_EQ(s.required_losses_to_switch, 3);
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

TEST(Settings, StackMethodsAreMatchedExactly) {
  struct Case {
    Environment env;
    double martingale_profit;
    const char* printed;
  } cases[] = {
      {{{"STACK_METHOD", "Nuvra"}}, 0, "required_losses_to_switch: 5\n"},
      {{{"STACK_METHOD", "Mart"}, {"MARTINGALE_PROFIT", "5"}}, 0.25, "required_losses_to_switch: 5\n"},
      {{{"STACK_METHOD", "Nuvra X"}}, 0.5, "required_losses_to_switch: 5\n"},
      {{{"STACK_METHOD", "Mart X"}}, 1.0, "required_losses_to_switch: 5\n"},
      {{{"STACK_METHOD", "mart"}}, 0, "Unknown stack method: mart\nrequired_losses_to_switch: 5\n"},
      {{{"STACK_METHOD", "mart"}, {"MARTINGALE_PROFIT", "5"}},
       5,
       "Unknown stack method: mart\nrequired_losses_to_switch: 5\n"},
      {{{"STACK_METHOD", " Nuvra"}}, 0, "Unknown stack method:  Nuvra\nrequired_losses_to_switch: 5\n"},
      {{{"STACK_METHOD", "NUVRA X"}, {"TIME_PERIOD", "H1"}, {"MARTINGALE_PROFIT", "0.1"}},
       0.1,
       "Unknown stack method: NUVRA X\nrequired_losses_to_switch: 1\n"},
      {{{"STACK_METHOD", ""}}, 0, "Unknown stack method: \nrequired_losses_to_switch: 5\n"},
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
  } cases[] = {{"S5", 4}, {"S15", 4}, {"S30", 3}, {"M1", 3}, {"M3", 2},  {"M5", 2}, {"M30", 2},
               {"H1", 1}, {"H4", 1},  {"m1", 5},  {"h4", 5}, {" M1", 5}, {"", 5},   {"M2", 5}};
  for (const Case& c : cases) {
    std::string printed;
    EXPECT_EQ(read({{"TIME_PERIOD", c.code}}, &printed).required_losses_to_switch, c.threshold) << c.code;
    EXPECT_EQ(printed, "required_losses_to_switch: " + std::to_string(c.threshold) + "\n");
  }
}

TEST(Settings, TextsAreKeptVerbatim) {
  const Settings s = read({{"TRADE_TYPE", " Call "},
                           {"TRADE_STYLE", "slide"},
                           {"TIME_PERIOD", "m1"},
                           {"BOT_VERSION", "Cobalt"},
                           {"BOT_TYPE", "Real\n"}});
  EXPECT_EQ(s.trade_type, " Call ");
  EXPECT_EQ(s.trade_style, "slide");
  EXPECT_EQ(s.time_period, "m1");
  EXPECT_EQ(s.bot_version, "Cobalt");
  EXPECT_EQ(s.bot_type, "Real\n");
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
}  // namespace velmora
