#include "text/utc_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <type_traits>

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

TEST(UtcTime, ReadsBackWhatItWritesAndRefusesWhatIsNotThatForm) {
  for (const long long ms : {0LL, 1798075501042LL, 951868799999LL, 7258118399999LL}) {
    const system_clock::time_point at{milliseconds(ms)};
    EXPECT_EQ(parse_utc_time(utc_time_text(at)), at) << utc_time_text(at);
  }
  for (const char* text : {"", "soon", "2026-12-24T01:25:01Z", "2026-12-24 01:25:01.042Z",
                           "2026-12-24T01:25:01.042", "2026-13-24T01:25:01.042Z", "2026-02-29T01:25:01.042Z",
                           "2026-12-24T24:00:00.000Z", "2026-12-24T01:60:01.042Z", "2026-12-24T01:25:60.042Z",
                           "+026-12-24T01:25:01.042Z", "2026-12-24T01:25:01.04xZ"}) {
    EXPECT_EQ(parse_utc_time(text), std::nullopt) << text;
  }
}

// The clock's range bounds what is read: beyond it the arithmetic would overflow, and a time that wrapped
// around would pass for one long past.
TEST(UtcTime, ReadsOnlyTimesFrom1970ToTheLastTheClockHolds) {
  const auto last = std::chrono::floor<milliseconds>(system_clock::time_point::max());
  EXPECT_EQ(parse_utc_time(utc_time_text(last)), last) << utc_time_text(last);
  EXPECT_EQ(parse_utc_time("1970-01-01T00:00:00.000Z"), system_clock::time_point{});
  EXPECT_EQ(parse_utc_time("1969-12-31T23:59:59.999Z"), std::nullopt);
  EXPECT_EQ(parse_utc_time("0000-01-01T00:00:00.000Z"), std::nullopt);
  if constexpr (std::is_same_v<system_clock::duration, std::chrono::nanoseconds>) {
    EXPECT_EQ(utc_time_text(last), "2262-04-11T23:47:16.854Z");
    for (const char* text : {"2262-04-11T23:47:16.855Z", "2262-04-12T00:00:00.000Z",
                             "2263-01-01T00:00:00.000Z", "9999-12-31T23:59:59.999Z"}) {
      EXPECT_EQ(parse_utc_time(text), std::nullopt) << text;
    }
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
