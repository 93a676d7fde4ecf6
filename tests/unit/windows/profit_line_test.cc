#include <gtest/gtest.h>

#include "windows/end_windows.h"

namespace velmora::windows {
namespace {

TEST(ProfitLine, TwoDecimalsRoundedFromTheStoredDoubleWithoutSeparators) {
  struct Case {
    double net_profit;
    const char* line;
  };
  for (const Case& c :
       {Case{7.5, "Profit: $7.50"}, Case{1234.5, "Profit: $1234.50"}, Case{2.675, "Profit: $2.67"},
        Case{1e6, "Profit: $1000000.00"}, Case{-3, "Profit: $-3.00"}, Case{-0.126, "Profit: $-0.13"},
        Case{0, "Profit: $0.00"}}) {
    EXPECT_EQ(profit_line(c.net_profit), c.line) << c.net_profit;
  }
}

}  // namespace
}  // namespace velmora::windows
