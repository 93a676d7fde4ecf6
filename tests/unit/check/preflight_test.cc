// The preflight's judgements that need no browser: what the status file holds, the settings and the
// driver's fit, the ladder line, and the two ways the report is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "check/checks.h"
#include "check/report.h"
#include "support/scratch_folder.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace velmora::check {
namespace {

namespace fs = std::filesystem;

TEST(StatusFileCheck, ReportsWhatTheAgentsReaderSawAndLeavesTheFolderAsItWas) {
  struct Case {
    const char* name;
    std::string bytes;
    Mark mark;
    std::string reason;  // the whole reason, or for a failure a part of it
  };
  const std::vector<Case> cases = {
      {"CR LF", "BOT_NAME: x\r\nTRADE_STATUS: resume\r\n", Mark::ok,
       "TRADE_STATUS \"resume\", UTF-8, line ends CR LF, the folder is writable"},
      {"byte-order mark", "\xEF\xBB\xBFTRADE_STATUS:  pause \n", Mark::ok,
       "TRADE_STATUS \"pause\", UTF-8 with a byte-order mark, line ends LF, the folder is writable"},
      {"UTF-16", std::string("\xFF\xFET\0R\0A\0D\0E\0_\0", 14), Mark::fail, "is UTF-16 little-endian text"},
      {"no TRADE_STATUS line", "STATUS: resume\n", Mark::fail, "has no TRADE_STATUS line"},
      {"above the size cap", "TRADE_STATUS: resume\n" + std::string(std::size_t{1} << 20, 'x'), Mark::fail,
       "bytes allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velmora::testing::ScratchFolder folder;
    { std::ofstream(folder.path() / "default_values.txt", std::ios::binary) << c.bytes; }
    const Finding finding = check_status_file(folder.path());
    EXPECT_EQ(finding.mark, c.mark) << finding.reason;
    if (c.mark == Mark::ok) {
      EXPECT_EQ(finding.reason, c.reason);
    } else {
      EXPECT_NE(finding.reason.find(c.reason), std::string::npos) << finding.reason;
      EXPECT_NE(finding.reason.find("default_values.txt"), std::string::npos) << finding.reason;
    }
    std::vector<fs::path> entries(fs::directory_iterator(folder.path()), fs::directory_iterator());
    ASSERT_EQ(entries.size(), 1U);
    std::ifstream in(entries.front(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.bytes);
  }
}

#ifndef _WIN32
// The check must end with its reason where the agent would refuse or fail, never wait or spin.
TEST(StatusFileCheck, AFifoOrAFolderTooDeepToNameAFileInEndsTheCheckWithItsReason) {
  {
    velmora::testing::ScratchFolder folder;
    ASSERT_EQ(::mkfifo((folder.path() / "default_values.txt").c_str(), 0644), 0);
    const Finding finding = check_status_file(folder.path());
    EXPECT_EQ(finding.mark, Mark::fail);
    EXPECT_NE(finding.reason.find("FIFO"), std::string::npos) << finding.reason;
    EXPECT_TRUE(fs::is_fifo(folder.path() / "default_values.txt"));
  }
  {
    // The status file's name still fits within the system's path limit, the check's own file does not.
    velmora::testing::ScratchFolder scratch;
    fs::path deep = scratch.path();
    while (deep.native().size() < 4071) {
      deep /= std::string(std::min<std::size_t>(200, 4071 - deep.native().size() - 1), 'd');
    }
    fs::create_directories(deep);
    { std::ofstream(deep / "default_values.txt", std::ios::binary) << "TRADE_STATUS: resume\n"; }
    const Finding finding = check_status_file(deep);
    EXPECT_EQ(finding.mark, Mark::fail);
    EXPECT_NE(finding.reason.find("no name for a file of the check's own"), std::string::npos)
        << finding.reason;
  }
}
#endif

TEST(SettingsCheck, NamesWhatWouldEndTheStartOrTheFirstCycle) {
  const SettingsCheck bad = check_settings({{"TRADE_AMOUNT", "1,5"}, {"TIME_PERIOD", "S5"}});
  ASSERT_EQ(bad.findings.size(), 1U);
  EXPECT_EQ(bad.findings[0].mark, Mark::fail);
  EXPECT_NE(bad.findings[0].reason.find("TRADE_AMOUNT"), std::string::npos) << bad.findings[0].reason;
  EXPECT_FALSE(bad.settings);

  const SettingsCheck no_period = check_settings({});
  ASSERT_TRUE(no_period.settings);
  ASSERT_EQ(no_period.findings.size(), 2U);
  EXPECT_EQ(no_period.findings[1].mark, Mark::fail);
  EXPECT_EQ(no_period.findings[1].reason, "TIME_PERIOD is not set: the agent's first cycle would fail");

  const SettingsCheck odd =
      check_settings({{"TIME_PERIOD", "M7"}, {"TRADE_STYLE", "oscillate"}, {"STACK_METHOD", "Fib"}});
  ASSERT_EQ(odd.findings.size(), 4U);
  EXPECT_EQ(odd.findings[1].mark, Mark::fail);
  EXPECT_NE(odd.findings[1].reason.find("\"Invalid time period\""), std::string::npos);
  EXPECT_EQ(odd.findings[2].mark, Mark::note);  // an unknown stack method is legal
  EXPECT_EQ(odd.findings[3].mark, Mark::note);  // so is a style that never stops, but it is said
  EXPECT_NE(odd.findings[3].reason.find("never stops"), std::string::npos);
}

TEST(DriverFinding, FitsByMajorVersion) {
  DriverProbe driver;
  driver.path = "drivers/chromedriver";
  driver.present = true;
  driver.version = "156.0.8078.73";
  EXPECT_EQ(driver_finding(browser::chrome_target(), driver, "156.0.8078.159").mark, Mark::ok);
  const Finding unfit = driver_finding(browser::chrome_target(), driver, "157.0.1.2");
  EXPECT_EQ(unfit.mark, Mark::fail);
  EXPECT_NE(unfit.reason.find("does not fit Chrome 157.0.1.2: the agent would download"), std::string::npos);
  EXPECT_EQ(driver_finding(browser::chrome_target(), driver, std::nullopt).mark, Mark::note);
  driver.version.reset();  // the attach decides then, as the agent's own does
  EXPECT_EQ(driver_finding(browser::chrome_target(), driver, "156.0.8078.159").mark, Mark::note);
  driver.present = false;
  EXPECT_NE(driver_finding(browser::chrome_target(), driver, "156.0").reason.find("no driver at"),
            std::string::npos);
}

TEST(LadderCheck, CapitalFromTheSettingOrTheBalance) {
  Settings settings;
  settings.trade_capital = 100;
  PageReadings readings;
  readings.balance = 50;
  const Finding refused = check_ladder(settings, readings);
  EXPECT_EQ(refused.mark, Mark::fail);
  EXPECT_EQ(refused.reason,
            "TRADE_CAPITAL 100.00 is above the balance 50.00: the agent would refuse it and end");

  settings.trade_capital = 0;
  const Finding from_balance = check_ladder(settings, readings);
  EXPECT_EQ(from_balance.mark, Mark::ok);
  EXPECT_EQ(from_balance.reason.rfind("with the balance 50.00 as trade capital the session survives ", 0), 0U)
      << from_balance.reason;

  readings.balance.reset();
  EXPECT_EQ(check_ladder(settings, readings).mark, Mark::note);

  settings.trade_capital = 100;
  settings.bot_version = "cobalt";  // the rate comes from the page, which was not read
  EXPECT_EQ(check_ladder(settings, readings).reason, "not computed: the payout rate could not be read");
}

TEST(Report, TextAndJsonSayTheSame) {
  const Findings findings = {{"settings", Mark::ok, "fine"},
                             {"page element", Mark::note, "appears later"},
                             {"driver", Mark::fail, "does not fit\nat all"}};
  std::ostringstream text;
  print_text(findings, text);
  EXPECT_EQ(text.str(),
            "[ ok ] settings: fine\n[ -- ] page element: appears later\n[FAIL] driver: does not fit at all\n"
            "not ready: 1 check failed\n");
  std::ostringstream json;
  print_json(findings, json);
  const auto report = nlohmann::json::parse(json.str());
  EXPECT_FALSE(report["ready"]);
  ASSERT_EQ(report["checks"].size(), 3U);
  EXPECT_EQ(report["checks"][2]["result"], "fail");
  EXPECT_EQ(report["checks"][2]["reason"], "does not fit\nat all");
  EXPECT_TRUE(ready({{"settings", Mark::ok, ""}, {"page", Mark::note, ""}}));
}

}  // namespace
}  // namespace velmora::check
