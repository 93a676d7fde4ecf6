// The trade-capital rule with its statuses: each answer of the dialog, a remembered one, a capital above
// the balance.
#include "session/capital_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "coordination/closing_sequences.h"
#include "coordination/status_file.h"
#include "fakes/recorded_call.h"
#include "fakes/status_trail.h"
#include "fakes/work_folder.h"

namespace velmora::session {
namespace {

namespace closing = coordination::closing;
using coordination::kStatusFile;
using coordination::Sleeper;
using fakes::WorkFolder;
using Trail = std::vector<std::string>;

using Watch = fakes::StatusTrail;

TEST(SettleTradeCapital, EveryOutcomeWithItsStatuses) {
  struct Case {
    const char* name;
    std::optional<double> capital;
    bool remembered;
    std::optional<CapitalDialogAnswer> answer;
    bool kept;  // the answer kept for later sessions
    SettledCapital settled;
    Trail trail;
  } cases[] = {
      {"unset, remembered", std::nullopt, true, std::nullopt, false, {250.0, true}, {"end [pause]"}},
      {"zero, OK",
       0.0,
       false,
       CapitalDialogAnswer{true, false},
       false,
       {250.0, true},
       {"dialog [idle]", "end [resume]"}},
      {"negative, OK ticked",
       -1.0,
       false,
       CapitalDialogAnswer{true, true},
       true,
       {250.0, true},
       {"dialog [idle]", "end [resume]"}},
      {"unset, Cancel",
       std::nullopt,
       false,
       CapitalDialogAnswer{false, true},
       false,
       {std::nullopt, false},
       {"dialog [idle]", "end [idle]"}},
      {"unset, close button",
       std::nullopt,
       false,
       std::nullopt,
       false,
       {0.0, false},
       {"dialog [idle]", "end [idle]"}},
      {"negative, close button",
       -5.0,
       false,
       std::nullopt,
       false,
       {-5.0, false},
       {"dialog [idle]", "end [idle]"}},
      {"above the balance",
       250.01,
       true,
       std::nullopt,
       false,
       {std::nullopt, true},
       {"box [idle]", "end [idle]"}},
      {"equal to the balance", 250.0, false, std::nullopt, false, {250.0, false}, {"end [pause]"}},
      {"within the balance", 100.0, true, std::nullopt, false, {100.0, true}, {"end [pause]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkFolder folder;
    WorkFolder::write(kStatusFile, "TRADE_STATUS: pause\n");
    Watch watch;
    bool kept = false;
    const SettledCapital settled = settle_trade_capital(c.capital, 250.0, c.remembered,
                                                        {[&] {
                                                           watch.step("dialog")();
                                                           return c.answer;
                                                         },
                                                         watch.step("box"), [&kept] { kept = true; }});
    watch.end();
    EXPECT_EQ(settled.capital, c.settled.capital);
    EXPECT_EQ(settled.remembered, c.settled.remembered);
    EXPECT_EQ(watch.trail, c.trail);
    EXPECT_EQ(kept, c.kept);
  }
}

}  // namespace
}  // namespace velmora::session
