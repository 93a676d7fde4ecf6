// Running a found driver for its version: a program that hangs or floods its output is killed and
// gives nothing, so a bad file on PATH or in the cache cannot stall the agent.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "browser/driver_manager.h"
#include "platform/process.h"
#include "support/scratch_folder.h"
#include "support/zip_builder.h"

namespace velmora::browser {
namespace {
namespace fs = std::filesystem;
using std::chrono::milliseconds;

fs::path script(const fs::path& folder, const std::string& name, const std::string& body) {
  fs::path file = folder / name;
  testing::write_bytes(file, "#!/bin/sh\n" + body + "\n");
  fs::permissions(file, fs::perms::owner_all);
  return file;
}

TEST(VersionProbe, GivesNothingForAProgramThatHangsFloodsOrFails) {
  testing::ScratchFolder scratch;
  platform::CaptureLimits limits;
  limits.time = milliseconds(500);
  limits.max_output = 4096;
  struct Case {
    const char* what;
    std::string body;
    std::optional<std::string> output;
  };
  for (const Case& c : {
           Case{"a driver", "echo 'ChromeDriver 156.0.7632.45 (abc)'", "ChromeDriver 156.0.7632.45 (abc)\n"},
           Case{"a failing program", "echo 'ChromeDriver 156.0'; exit 3", std::nullopt},
           Case{"a silent hang", "sleep 30", std::nullopt},
           Case{"a hang after its answer", "echo 'ChromeDriver 156.0'; sleep 30", std::nullopt},
           Case{"a hang with its output closed", "exec >&-; sleep 30", std::nullopt},
           Case{"a flood", "while :; do echo ChromeDriver 156.0.7632.45; done", std::nullopt},
           Case{"an answer at the cap", "head -c 4096 /dev/zero", std::string(4096, '\0')},
       }) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::run_and_capture(script(scratch.path(), "probe", c.body), {"--version"}, limits),
              c.output)
        << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(3000)) << c.what;
  }
}

TEST(VersionProbe, KeepsCallingItsWaitingStepWhileTheProgramRuns) {
  testing::ScratchFolder scratch;
  int calls = 0;
  platform::CaptureLimits limits;
  limits.time = milliseconds(600);
  limits.while_waiting = [&] { ++calls; };
  EXPECT_EQ(platform::run_and_capture(script(scratch.path(), "probe", "sleep 30"), {"--version"}, limits),
            std::nullopt);
  EXPECT_GE(calls, 3);
}

TEST(VersionProbe, AHangingDriverOnThePathIsPassedOver) {
  testing::ScratchFolder scratch;
  const fs::path hanging = scratch.path() / "hanging";
  const fs::path working = scratch.path() / "working";
  fs::create_directories(hanging);
  fs::create_directories(working);
  script(hanging, "chromedriver", "sleep 60");
  script(working, "chromedriver", "echo 'ChromeDriver 156.0.7632.45'");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(driver_on_search_path(hanging.string() + ":" + working.string(), DriverKind::chromedriver, 156),
            working / "chromedriver");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

}  // namespace
}  // namespace velmora::browser
