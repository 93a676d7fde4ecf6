#include "text/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace velmora::text {
namespace {

TEST(ParseDecimal, AcceptsTheDecimalGrammar) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"1", 1.0},  {"0.92", 0.92},  {" 0.85 ", 0.85},  {"\t-2.5\n", -2.5}, {"+3", 3.0},     {".5", 0.5},
      {"5.", 5.0}, {"1e3", 1000.0}, {"1.5E-2", 0.015}, {"-0", -0.0},       {"00012", 12.0},
  };
  for (const auto& c : cases) {
    auto parsed = parse_decimal(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, c.value) << c.text;
  }
}

TEST(ParseDecimal, RefusesEverythingElse) {
  for (const char* text :
       {"",      " ",     "abc",   "nan", "NaN",   "inf",    "-inf",        "infinity", "0x10",
        "1,000", "1_000", "1 000", "1e",  "e5",    ".",      "+",           "-",        "+-1",
        "1.2.3", "$1",    "1e+",   "١٢",  "1e400", "1e-400", "\xef\xbc\x91"}) {
    EXPECT_FALSE(parse_decimal(text).has_value()) << text;
  }
}

TEST(ShortestText, ReadsBackAndKeepsPointZero) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1.0"},
      {2.5, "2.5"},
      {1.92, "1.92"},
      {10.0, "10.0"},
      {10000.0, "10000.0"},
      {1234.56, "1234.56"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {9999999999999998.0, "9999999999999998.0"},
      {-2.0, "-2.0"},
      {0.0, "0.0"},
      {1.0869565217391304, "1.0869565217391304"},
      {123e-7, "1.23e-05"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortest_text(c.value), c.text);
}

TEST(RoundToCents, IsCorrectlyRoundedWithTiesToEven) {
  struct Case {
    double value;
    double rounded;
  } cases[] = {
      {0.125, 0.12},
      {0.375, 0.38},
      {2.675, 2.67},
      {1.005, 1.0},
      {1.0869565217391304, 1.09},
      {2.5, 2.5},
      {-0.125, -0.12},
      {9.879896083847612, 9.88},
      {187.4249, 187.42},
  };
  for (const auto& c : cases) EXPECT_EQ(round_to_cents(c.value), c.rounded) << c.value;
}

TEST(FixedTwo, ShowsTwoDecimals) {
  EXPECT_EQ(fixed_two(7.5), "7.50");
  EXPECT_EQ(fixed_two(1234.5), "1234.50");
  EXPECT_EQ(fixed_two(2.675), "2.67");
  EXPECT_EQ(fixed_two(-3.0), "-3.00");
  EXPECT_EQ(fixed_two(0.0), "0.00");
}

TEST(NumberText, IgnoresTheLocale) {
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
    GTEST_SKIP() << "no other locale installed";
  }
  EXPECT_EQ(shortest_text(2.5), "2.5");
  EXPECT_EQ(fixed_two(7.5), "7.50");
  EXPECT_EQ(parse_decimal("0.85"), 0.85);
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace velmora::text
