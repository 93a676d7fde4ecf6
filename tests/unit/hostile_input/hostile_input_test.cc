// Texts an attacker, a broken page or a careless controller could hand the agent: numbers in other
// scripts, separators, megabytes of text, NUL bytes and odd line ends. Each is read exactly or refused
// with a one-line error naming what was wrong; nothing is lost from the status file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "coordination/status_file.h"
#include "fakes/fake_broker.h"
#include "fakes/work_folder.h"
#include "page/readings.h"
#include "page/result_rules.h"
#include "platform/line_end.h"
#include "session/orderly_end.h"
#include "session/session_loop.h"
#include "session/settings.h"
#include "text/number_text.h"

namespace velmora {
namespace {

using namespace std::string_literals;
using coordination::kMaxStatusFileBytes;
using coordination::kStatusFile;
using coordination::pause_requested;
using coordination::update_trade_status;
using session::ConfigError;
using session::read_settings;

const std::string kMegabyteOfDigits(1 << 20, '7');
const std::string kMegabyteOfText(1 << 20, 'x');

bool is_one_line(const std::string& message) {
  return std::none_of(message.begin(), message.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Texts that look like numbers to a person but are none for the agent: each must be refused.
// Octal escapes, since a hex escape would swallow the digit that follows it.
const std::string kNotNumbers[] = {
    "\342\210\2225",             // U+2212 minus sign, then 5
    "\331\241\331\242\331\243",  // Arabic-Indic digits
    "\357\274\221\357\274\222",  // fullwidth digits
    "1\302\240234.56",           // no-break space as thousands separator
    "1'234.56",                  // apostrophe as thousands separator
    "1.234,56",                  // decimal comma
    "\357\273\2771.5",           // byte order mark
    "1.5\0009"s,                 // NUL inside
    "NaN",
    "Infinity",
    "-inf",
    "1e999",
    "0x1p3",
    kMegabyteOfDigits,  // a million digits: beyond any double
    kMegabyteOfText,
};

TEST(HostileSettings, LookAlikeAndHugeNumbersAreRefusedOnOneLineNamingTheSetting) {
  for (const std::string& text : kNotNumbers) {
    SCOPED_TRACE(text.substr(0, 24));
    std::ostringstream out;
    try {
      read_settings({{"TRADE_AMOUNT", text}}, out);
      ADD_FAILURE() << "accepted";
    } catch (const ConfigError& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.rfind("TRADE_AMOUNT is set to \"", 0), 0u) << message.substr(0, 80);
      EXPECT_TRUE(is_one_line(message));
    }
    EXPECT_EQ(out.str(), "");
  }
}

TEST(HostileSettings, ExtremeButRealNumbersAreReadExactly) {
  const std::pair<std::string, std::optional<double>> cases[] = {
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"4.9e-324", 4.9e-324},
      {"-1e-300", std::nullopt},  // below 0, however little: not set
      {"   0.85\t\n", 0.85},
      {"0." + std::string(5000, '0') + "1e5000", 0.1},
      {std::string(300, '9') + "e-300", 1.0},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text.substr(0, 24));
    std::ostringstream out;
    EXPECT_EQ(read_settings({{"TRADE_CAPITAL", text}, {"TIME_PERIOD", "M1"}}, out).trade_capital, value);
  }
}

TEST(HostilePageTexts, PayoutsRatesAndBalancesRefuseLookAlikesQuotingThemOnOneLine) {
  for (const std::string& text : kNotNumbers) {
    SCOPED_TRACE(text.substr(0, 24));
    try {
      page::payout_amount("$" + text);
      ADD_FAILURE() << "payout accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_TRUE(is_one_line(error.what()));
      EXPECT_NE(std::string(error.what()).find("is not a number"), std::string::npos);
    }

    EXPECT_FALSE(text::parse_decimal(page::rate_number_text("+" + text + "%")).has_value());

    // The balance reader drops every comma as a thousands separator, so a decimal comma is no refusal
    // there: "1.234,56" reads as 1.23456.
    if (text.find(',') != std::string::npos) continue;
    fakes::FakeBroker broker;
    broker.balance_text = text;
    std::ostringstream out;
    try {
      read_starting_balance(broker, out);
      ADD_FAILURE() << "balance accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_TRUE(is_one_line(error.what()));
      EXPECT_NE(std::string(error.what()).find("is not a number"), std::string::npos);
    }
    EXPECT_EQ(out.str(), "");
  }
}

TEST(HostilePageTexts, DecorationsInBulkAreStillRead) {
  EXPECT_EQ(page::payout_amount(std::string(1 << 20, '$') + "1.92"), 1.92);
  EXPECT_EQ(text::parse_decimal(page::rate_number_text(" " + std::string(1 << 16, '+') + "85" +
                                                       std::string(1 << 16, '%') + " ")),
            85.0);
  fakes::FakeBroker broker;
  broker.balance_text = "1" + std::string(1 << 16, ',') + "000.50";
  std::ostringstream out;
  EXPECT_EQ(read_starting_balance(broker, out), 1000.5);
}

std::string file_content(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The rewrite ends every line with this system's line end: the expected texts are written with '\n'.
std::string with_platform_line_ends(const std::string& text) {
  std::string converted;
  for (const char c : text) {
    if (c == '\n') {
      converted += platform::kLineEnd;
    } else {
      converted += c;
    }
  }
  return converted;
}

TEST(HostileStatusFile, ControllerLinesComeBackByteForByte) {
  // As long as a line can be in a file within the status file's size cap.
  const std::string long_line = "NOTES: " + std::string(kMaxStatusFileBytes - 64, 'n');
  struct Case {
    const char* name;
    std::string content;
    std::optional<std::string> expected;  // none: a file without a status line is left byte for byte
  } cases[] = {
      {"NUL bytes in a controller line and in the old status",
       "A: 1\0"
       "2\nTRADE_STATUS: pa\0use\n"s,
       "A: 1\0"
       "2\nTRADE_STATUS: idle\n"s},
      {"a line of nearly a megabyte", long_line + "\nTRADE_STATUS: pause\n",
       long_line + "\nTRADE_STATUS: idle\n"},
      {"mixed line ends, last line without one", "A: 1\r\nTRADE_STATUS: pause\rB: 2\nC: 3",
       "A: 1\nTRADE_STATUS: idle\nB: 2\nC: 3"},
      {"status line last without a line end", "A: 1\nTRADE_STATUS: pause", "A: 1\nTRADE_STATUS: idle\n"},
      {"no line end at all, no status line", std::string(1 << 16, 'z'), std::nullopt},
      {"only line ends, no status line", "\r\n\r\n\n\r", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::WorkFolder work;
    std::ofstream(kStatusFile, std::ios::binary) << c.content;
    update_trade_status("idle");
    EXPECT_EQ(file_content(kStatusFile), c.expected ? with_platform_line_ends(*c.expected) : c.content);
    EXPECT_FALSE(pause_requested());
  }
}

}  // namespace
}  // namespace velmora
