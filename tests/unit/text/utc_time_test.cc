#include "text/utc_time.h"

#include <gtest/gtest.h>

#include "text/one_line.h"

namespace velmora::text {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

TEST(UtcTime, BothFormsRoundDownTheSameMoment) {
  struct Case {
    long long ms_since_epoch;
    const char* extended;
    const char* basic;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z", "19700101T000000Z"},
      {1798075501042, "2026-12-24T01:25:01.042Z", "20261224T012501Z"},
      {951868799999, "2000-02-29T23:59:59.999Z", "20000229T235959Z"},
  };
  for (const auto& c : cases) {
    const system_clock::time_point at{milliseconds(c.ms_since_epoch)};
    EXPECT_EQ(utc_time_text(at), c.extended);
    EXPECT_EQ(utc_basic_time_text(at), c.basic);
  }
}

TEST(OneLine, EveryLineBreakBecomesOneBlank) {
  EXPECT_EQ(one_line("no such window\n  (Session info: chrome=156)"),
            "no such window   (Session info: chrome=156)");
  EXPECT_EQ(one_line("a\r\nb\rc"), "a  b c");
  EXPECT_EQ(one_line("plain"), "plain");
}

}  // namespace
}  // namespace velmora::text
