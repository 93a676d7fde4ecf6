// Settings are looked up by name as the system looks variables up: on Windows without regard to case.
#include "platform/environment_names.h"

#include <gtest/gtest.h>

#include <sstream>

#include "session/settings.h"

namespace velmora {
namespace {

using session::Environment;
using session::read_settings;
using session::Settings;

TEST(EnvironmentNames, MatchAsTheSystemMatchesThem) {
  struct Case {
    const char* set;
    const char* looked_up;
    bool same_on_windows;
    bool same_elsewhere;
  } cases[] = {
      {"TRADE_AMOUNT", "TRADE_AMOUNT", true, true},
      {"trade_amount", "TRADE_AMOUNT", true, false},
      {"Time_Period", "TIME_PERIOD", true, false},
      {"\xC3\xA9"
       "DITION",
       "\xC3\x89"
       "DITION",
       true, false},  // é and É
      {"TRADE_AMOUNT ", "TRADE_AMOUNT", false, false},
      {"TRADE_AMOUNTS", "trade_amount", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " / " + c.looked_up);
    const Environment env = {{c.set, "2"}};
    const bool same = platform::kEnvironmentNamesIgnoreCase ? c.same_on_windows : c.same_elsewhere;
    EXPECT_EQ(env.find(c.looked_up) != env.end(), same);
  }
  // The settings read through the same lookup.
  std::ostringstream out;
  const Settings settings = read_settings({{"trade_amount", "2.5"}, {"TIME_PERIOD", "M1"}}, out);
  EXPECT_EQ(settings.base_amount, platform::kEnvironmentNamesIgnoreCase ? 2.5 : 1.0);
}

}  // namespace
}  // namespace velmora
