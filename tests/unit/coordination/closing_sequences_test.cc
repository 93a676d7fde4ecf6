#include "coordination/closing_sequences.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "coordination/status_file.h"
#include "fakes/recorded_call.h"
#include "fakes/status_trail.h"
#include "fakes/work_folder.h"

namespace velmora::coordination {
namespace {

using fakes::WorkFolder;
using Trail = std::vector<std::string>;

using Watch = fakes::StatusTrail;

TEST(ClosingSequences, EachWritesItsStatusesAroundItsSteps) {
  struct Case {
    const char* name;
    std::function<void(Watch&)> run;
    Trail trail;
  } cases[] = {
      {"end window",
       [](Watch& w) { closing::end_window(w.step("window"), w.sleeper()); },
       {"window [idle]", "wait 1000 [active]", "end [none]"}},
      {"stop test around an end window",
       [](Watch& w) {
         closing::stop_test_end(w.step("reload"),
                                [&w] { closing::end_window(w.step("window"), w.sleeper()); });
       },
       {"reload [idle]", "window [idle]", "wait 1000 [active]", "end [active]"}},
      {"pause",
       [](Watch& w) {
         closing::pause(
             [&w] {
               w.step("notice built")();
               closing::pause_notice_up();
               w.step("notice up")();
             },
             w.step("hold"));
       },
       {"notice built [pause]", "notice up [idle]", "hold [hold_pause]", "end [hold_pause]"}},
      {"over balance with its fatal box",
       [](Watch& w) {
         closing::over_balance([&w] {
           w.step("before the box")();
           closing::end_window(w.step("box"), w.sleeper());
         });
       },
       {"before the box [idle]", "box [idle]", "wait 1000 [active]", "end [none]"}},
      {"failure", [](Watch&) { closing::failure_stop(); }, {"end [stop]"}},
      {"page failure",
       [](Watch& w) { EXPECT_EQ(closing::page_failure(w.step("evidence"), w.step("box")), 0); },
       {"evidence [pause]", "box [pause]", "end [stop]"}},
      {"page failure whose evidence throws",
       [](Watch& w) {
         EXPECT_EQ(closing::page_failure([] { throw std::runtime_error("disk full"); }, w.step("box")), 0);
       },
       {"box [pause]", "end [stop]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkFolder folder;
    WorkFolder::write(kStatusFile, "BOT_NAME: velmora\nTRADE_STATUS: pause\n");
    Watch watch;
    c.run(watch);
    watch.end();
    EXPECT_EQ(watch.trail, c.trail);
  }
}

TEST(ClosingSequences, APageFailureWhoseBoxFailsWritesNoStop) {
  WorkFolder folder;
  WorkFolder::write(kStatusFile, "TRADE_STATUS: active\n");
  EXPECT_THROW(closing::page_failure([] {}, [] { throw std::runtime_error("no display"); }),
               std::runtime_error);
  EXPECT_EQ(fakes::trade_status_in(kStatusFile), "active");  // the failure path that follows writes it
}

}  // namespace
}  // namespace velmora::coordination
