// The preflight's judgements that need no browser: what the status file holds, the settings and the
// driver's fit, the ladder line, and the two ways the report is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>

#include "check/checks.h"
#include "check/report.h"
#include "support/scratch_folder.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace velmora::check {
namespace {

namespace fs = std::filesystem;
using session::Edition;
using session::read_settings;
using session::Settings;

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

  const SettingsCheck odd =
      check_settings({{"TIME_PERIOD", "M1"}, {"STACK_METHOD", "Fib"}, {"BOT_TYPE", "REAL"}});
  ASSERT_EQ(odd.findings.size(), 3U);
  EXPECT_EQ(odd.findings[1].mark, Mark::note);  // an unknown stack method is legal
  EXPECT_EQ(
      odd.findings[1].reason,
      "STACK_METHOD \"Fib\" is none of Nuvra, Mart, Nuvra X, Mart X: the ladder takes MARTINGALE_PROFIT 0.0");
  EXPECT_EQ(odd.findings[2].mark, Mark::note);  // kept, but a slip is pointed out
  EXPECT_NE(odd.findings[2].reason.find("BOT_TYPE \"REAL\" is not real"), std::string::npos);

  // A period missing or unknown ends the agent's start as any other setting that cannot be used.
  for (const auto& [env, words] : std::vector<std::pair<session::Environment, std::string>>{
           {{}, "TIME_PERIOD is not set; it must be one of S5, S15, S30, M1, M3, M5, M30, H1, H4"},
           {{{"TIME_PERIOD", "m1"}}, "TIME_PERIOD is set to \"m1\", but it must be one of"}}) {
    const SettingsCheck refused = check_settings(env);
    ASSERT_EQ(refused.findings.size(), 1U) << words;
    EXPECT_EQ(refused.findings[0].mark, Mark::fail);
    EXPECT_EQ(refused.findings[0].reason.rfind(words, 0), 0U) << refused.findings[0].reason;
    EXPECT_NE(refused.findings[0].reason.find("the agent would end its start-up"), std::string::npos);
    EXPECT_FALSE(refused.settings);
  }

  // The agent's own rules refuse, with the agent's own words.
  for (const auto& [name, text, words] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"PROFIT_PERCENT", "92", "92 means 9200 %; write 0.92"},
           {"TRADE_AMOUNT", "-5", "at least 0.01 (a cent)"},
           {"TRADE_STYLE", "oscillate", "did you mean Oscillate?"},
           {"TARGET_PROFIT", "inf", "not a number"},
           {"TRADE_AMOUNT", "1.0000001", "finer than a cent"},
           {"MAX_STAKE", "abc", "not a number"},
           {"MAX_SESSION_LOSS", "0.5", "below TRADE_AMOUNT 1"},
           {"MIN_PAYOUT_RATE", "80", "80 means 8000 %; write 0.8"}}) {
    const SettingsCheck refused = check_settings({{name, text}, {"TIME_PERIOD", "S5"}});
    ASSERT_EQ(refused.findings.size(), 1U) << name;
    EXPECT_EQ(refused.findings[0].mark, Mark::fail);
    std::string named = name;
    named += " is set to \"" + text + '"';
    EXPECT_EQ(refused.findings[0].reason.rfind(named, 0), 0U) << refused.findings[0].reason;
    EXPECT_NE(refused.findings[0].reason.find(words), std::string::npos) << refused.findings[0].reason;
    EXPECT_FALSE(refused.settings);
  }
}

TEST(DriverFinding, FitsByMajorVersion) {
  DriverProbe driver;
  driver.path = "drivers/chromedriver";
  driver.present = true;
  driver.version = "156.0.8078.73";
  EXPECT_EQ(driver_finding(browser::chrome_target(), driver, "156.0.8078.159").mark, Mark::ok);
  const Finding unfit = driver_finding(browser::chrome_target(), driver, "157.0.1.2");
  // The agent repairs a driver by itself: said as what it will do, not failed.
  EXPECT_EQ(unfit.mark, Mark::note);
  EXPECT_NE(unfit.reason.find("does not fit Chrome 157.0.1.2: the agent will download"), std::string::npos);
  EXPECT_EQ(driver_finding(browser::chrome_target(), driver, std::nullopt).mark, Mark::note);
  driver.version.reset();  // the attach decides then, as the agent's own does
  EXPECT_EQ(driver_finding(browser::chrome_target(), driver, "156.0.8078.159").mark, Mark::note);
  driver.present = false;
  const Finding missing = driver_finding(browser::chrome_target(), driver, "156.0");
  EXPECT_EQ(missing.mark, Mark::note);
  EXPECT_NE(missing.reason.find("no driver at"), std::string::npos);
  EXPECT_NE(missing.reason.find("the agent will download"), std::string::npos);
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

  settings.trade_capital.reset();
  const Finding from_balance = check_ladder(settings, readings);
  EXPECT_EQ(from_balance.mark, Mark::ok);
  EXPECT_EQ(from_balance.reason.rfind("with the balance 50.00 as trade capital the session survives ", 0), 0U)
      << from_balance.reason;

  readings.balance.reset();
  EXPECT_EQ(check_ladder(settings, readings).mark, Mark::note);

  // The stake the loss test still lets the session place counts, and what the run loses beyond the capital.
  std::ostringstream ignored;
  const Finding mart = check_ladder(
      read_settings({{"TRADE_CAPITAL", "100"}, {"STACK_METHOD", "Mart"}, {"TIME_PERIOD", "M1"}}, ignored),
      readings);
  EXPECT_EQ(mart.mark, Mark::ok);
  EXPECT_EQ(
      mart.reason,
      "with TRADE_CAPITAL 100.00 as trade capital the session survives 6 losses in a row; the last stake "
      "the loss test lets the session place is 53.79 (stake 7, after 6 losses in a row); 7 losses in a "
      "row lose 103.03 in all, 3.03 more than the trade capital of 100.00; stakes 1.00, 1.36, 2.84, "
      "5.92, 12.35, 25.77, 53.79");

  settings.trade_capital = 100;
  settings.edition = Edition::cobalt;  // the rate comes from the page, which was not read
  EXPECT_EQ(check_ladder(settings, readings).reason, "not computed: the payout rate could not be read");
}

// A limit that ends the run before the loss test is where the ladder check says the session ends.
TEST(LadderCheck, ALimitEndsTheRunBeforeTheLossTest) {
  std::ostringstream ignored;
  const PageReadings readings;
  const Finding capped = check_ladder(
      read_settings(
          {{"TRADE_CAPITAL", "100"}, {"STACK_METHOD", "Mart"}, {"TIME_PERIOD", "M1"}, {"MAX_STAKE", "20"}},
          ignored),
      readings);
  EXPECT_EQ(capped.mark, Mark::ok);
  EXPECT_EQ(capped.reason,
            "with TRADE_CAPITAL 100.00 as trade capital, MAX_STAKE 20.00: the session ends before trade 6, "
            "whose stake 25.77 is above it; stakes 1.00, 1.36, 2.84, 5.92, 12.35");
}

TEST(LimitsCheck, ALinePerLimitSetOrNot) {
  std::ostringstream ignored;
  PageReadings readings;
  const auto reasons = [](const Findings& findings) {
    std::vector<std::string> out;
    for (const Finding& f : findings) {
      EXPECT_EQ(f.check, "limits");
      out.push_back(f.reason);
    }
    return out;
  };
  const Settings none = read_settings({{"TIME_PERIOD", "M1"}}, ignored);
  EXPECT_EQ(reasons(check_limits(none, readings)),
            (std::vector<std::string>{"MAX_STAKE not set: no stake limit",
                                      "MAX_SESSION_LOSS not set: no session loss limit",
                                      "MIN_PAYOUT_RATE not set: orders go at any payout rate"}));
  const Settings all = read_settings(
      {{"TIME_PERIOD", "M1"}, {"MAX_STAKE", "20"}, {"MAX_SESSION_LOSS", "50.5"}, {"MIN_PAYOUT_RATE", "0.8"}},
      ignored);
  readings.payout_rate = 0.8;  // the least itself: orders go
  const Findings at_least = check_limits(all, readings);
  EXPECT_EQ(reasons(at_least),
            (std::vector<std::string>{
                "MAX_STAKE 20.00: no order above it; the session ends before a ladder stake that is",
                "MAX_SESSION_LOSS 50.50: the session ends before an order whose loss would take its net loss "
                "past it",
                "MIN_PAYOUT_RATE 0.8: an order waits while the page's payout rate is below it"}));
  EXPECT_TRUE(ready(at_least));
  readings.payout_rate = 0.79;
  const Findings below = check_limits(all, readings);
  EXPECT_EQ(below[2].mark, Mark::note);
  EXPECT_EQ(
      below[2].reason,
      "MIN_PAYOUT_RATE 0.8: the page shows 0.79, so the first order would be held until the rate is back");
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
