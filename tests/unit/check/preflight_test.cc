// The preflight's judgements that need no browser: how a status file's bytes are read, the settings and the
// driver's fit, the ladder line, and the two ways the report is printed.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "check/checks.h"
#include "check/report.h"
#include "support/scratch_folder.h"

namespace velmora::check {
namespace {

namespace fs = std::filesystem;

struct ContentCase {
  const char* name;
  std::string bytes;
  bool utf16;
  bool utf8_bom;
  std::string line_ends;
  std::optional<std::string> trade_status;
};

TEST(StatusContent, ReadsEncodingLineEndsAndTheStatus) {
  const std::vector<ContentCase> cases = {
      {"LF", "BOT_NAME: x\nTRADE_STATUS: resume\n", false, false, "LF", "resume"},
      {"CR LF", "TRADE_STATUS: pause\r\nBOT_NAME: x\r\n", false, false, "CR LF", "pause"},
      {"mixed", "A: 1\r\nTRADE_STATUS: idle\n", false, false, "mixed (LF, CR LF)", "idle"},
      {"no line end", "TRADE_STATUS: stop", false, false, "none", "stop"},
      {"UTF-8 mark before the first line", "\xEF\xBB\xBFTRADE_STATUS: resume\r\n", false, true, "CR LF",
       "resume"},
      {"key with blanks around it", "  TRADE_STATUS  :  hold_pause \n", false, false, "LF", "hold_pause"},
      {"no TRADE_STATUS line", "STATUS: resume\nTRADE_STATUSES: x\n", false, false, "LF", std::nullopt},
      {"empty", "", false, false, "none", std::nullopt},
      {"UTF-16 LE with its mark", std::string("\xFF\xFET\0R\0", 6), true, false, "", std::nullopt},
      {"UTF-16 BE with its mark", std::string("\xFE\xFF\0T\0R", 6), true, false, "", std::nullopt},
      {"UTF-16 without a mark", std::string("T\0R\0A\0", 6), true, false, "", std::nullopt},
  };
  for (const ContentCase& c : cases) {
    SCOPED_TRACE(c.name);
    const StatusContent content = inspect_status_content(c.bytes);
    EXPECT_EQ(content.utf16, c.utf16);
    EXPECT_EQ(content.utf8_bom, c.utf8_bom);
    EXPECT_EQ(content.line_ends, c.line_ends);
    EXPECT_EQ(content.trade_status, c.trade_status);
  }
}

TEST(StatusFileCheck, LeavesTheFolderAsItWas) {
  velmora::testing::ScratchFolder folder;
  const std::string bytes = "BOT_NAME: x\r\nTRADE_STATUS: resume\r\n";
  { std::ofstream(folder.path() / "default_values.txt", std::ios::binary) << bytes; }
  const Finding finding = check_status_file(folder.path());
  EXPECT_EQ(finding.mark, Mark::ok) << finding.reason;
  EXPECT_EQ(finding.reason, "TRADE_STATUS \"resume\", UTF-8, line ends CR LF, the folder is writable");
  std::vector<fs::path> entries(fs::directory_iterator(folder.path()), fs::directory_iterator());
  ASSERT_EQ(entries.size(), 1U);
  std::ifstream in(entries.front(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
}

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
