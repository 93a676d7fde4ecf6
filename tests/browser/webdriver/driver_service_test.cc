// The driver service: a real chromedriver started on a free port and stopped with its service, and the
// clear errors for a driver that is missing or ends before it is ready.
#include "webdriver/driver_service.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "support/browser_harness.h"
#include "webdriver/errors.h"
#include "webdriver/transport.h"

namespace velmora::webdriver {
namespace {

using namespace std::chrono_literals;

bool process_exists(long pid) {
  return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

TEST(DriverServiceTest, StartsReadyOnItsOwnPortAndStopsWithTheService) {
  long pid = 0;
  {
    DriverService first{std::filesystem::path(testing::kChromedriver)};
    DriverService second{std::filesystem::path(testing::kChromedriver)};
    EXPECT_NE(first.port(), second.port());
    pid = first.process_id();
    Transport transport(first.url());
    EXPECT_TRUE(transport.execute(command::kStatus, {}, 10s).at("ready").get<bool>());
  }
  EXPECT_FALSE(process_exists(pid));
}

TEST(DriverServiceTest, DriversThatCannotServeAreClearErrors) {
  struct Case {
    std::filesystem::path executable;
    std::string expected_text;
  };
  const testing::TempFolder folder;
  const Case cases[] = {
      {folder.path() / "chromedriver", "does not exist"},
      {"/bin/false", "exited with status 1 before it was ready"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable.string());
    try {
      DriverService service(c.executable);
      ADD_FAILURE() << "started";
    } catch (const WebDriverError& error) {
      EXPECT_NE(std::string(error.what()).find(c.executable.string()), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find(c.expected_text), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace velmora::webdriver
