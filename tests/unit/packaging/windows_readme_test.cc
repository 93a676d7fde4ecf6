// The operator's two guides, README.md's settings table and the Windows package's README.txt rendered from
// it, against the settings the agent itself reads: every setting, in the order read, with the default it
// really has, so neither guide can name a setting the agent ignores or leave one out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "session/settings.h"
#include "text/number_text.h"
#include "text/trim.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using session::read_settings;
using session::setting_names;
using session::Settings;

std::string read_whole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  EXPECT_TRUE(in) << file;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path from_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) ADD_FAILURE() << name << " is not set";
  return value == nullptr ? fs::path() : fs::path(value);
}

struct Row {
  std::string name;
  std::string default_text;
};

// The rows of the table under README.md's "## Settings" heading, backquotes removed.
std::vector<Row> settings_table(const std::string& markdown) {
  std::vector<Row> rows;
  std::istringstream lines(markdown);
  bool in_section = false;
  int table_line = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("## ", 0) == 0) in_section = line.rfind("## Settings", 0) == 0;
    if (!in_section || line.rfind('|', 0) != 0) continue;
    if (table_line++ < 2) continue;  // the heading row and its separator
    std::vector<std::string> cells;
    std::string cell;
    for (const char c : line.substr(1)) {
      if (c == '|') {
        cells.emplace_back(text::trim(cell));
        cell.clear();
      } else if (c != '`') {
        cell += c;
      }
    }
    if (cells.size() >= 2) rows.push_back({cells[0], cells[1]});
  }
  return rows;
}

// The default as the agent has it, written as the tables write it.
std::string default_of(const Settings& s, const std::string& name) {
  const auto number = [](double value) {
    std::string text = text::shortest_text(value);
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    return text;
  };
  if (name == "TRADE_AMOUNT") return number(s.base_amount);
  if (name == "PROFIT_PERCENT") return number(s.profit_percent);
  if (name == "MARTINGALE_PROFIT") return number(s.martingale_profit);
  if (name == "TRADE_TYPE") return s.trade_type;
  if (name == "TRADE_STYLE") return s.trade_style;
  if (name == "TRADE_CAPITAL") return number(s.trade_capital.value_or(0));  // not set: documented as 0
  if (name == "STACK_METHOD") return s.stack_method;
  if (name == "TARGET_PROFIT") return number(s.target_profit);
  if (name == "TIME_PERIOD") return "none";  // required: the table says so, and the defaults above set it
  if (name == "BOT_VERSION") return s.bot_version.value_or("none");
  if (name == "BOT_TYPE") return s.bot_type;
  if (name == "RESUME_SESSION") return s.resume_session ? "1" : "0";
  if (name == "MAX_STAKE") return s.max_stake ? number(*s.max_stake) : "none";
  if (name == "MAX_SESSION_LOSS") return s.max_session_loss ? number(*s.max_session_loss) : "none";
  if (name == "MIN_PAYOUT_RATE") return s.min_payout_rate ? number(*s.min_payout_rate) : "none";
  if (name == "BALANCE_CHECK") {
    const char* const modes[] = {"stop", "warn", "off"};
    return modes[static_cast<int>(s.balance_check)];
  }
  return "(a setting this test does not know: " + name + ")";
}

TEST(WindowsReadme, TheSettingsTableIsTheAgentsOwn) {
  const std::vector<Row> rows = settings_table(read_whole(from_env("VELMORA_SOURCE_DIR") / "README.md"));
  std::ostringstream ignored;
  // An unknown method's MARTINGALE_PROFIT is the setting's own default, which a known method replaces.
  const Settings defaults = read_settings({{"STACK_METHOD", "Nuvra"}, {"TIME_PERIOD", "M1"}}, ignored);
  std::vector<std::string> names;
  names.reserve(rows.size());
  for (const Row& row : rows) names.push_back(row.name);
  const std::vector<std::string_view> known = setting_names();
  const std::vector<std::string> read(known.begin(), known.end());
  ASSERT_EQ(names, read);
  for (const Row& row : rows) {
    EXPECT_EQ(row.default_text, default_of(defaults, row.name)) << row.name;
  }
}

TEST(WindowsReadme, TheZipsGuideCoversEverySettingBothHelpersAndTheExitStatuses) {
  const std::string guide = read_whole(from_env("VELMORA_BINARY_DIR") / "packaging" / "README.txt");
  const std::vector<Row> rows = settings_table(read_whole(from_env("VELMORA_SOURCE_DIR") / "README.md"));
  ASSERT_FALSE(rows.empty());
  for (const Row& row : rows) {
    EXPECT_NE(guide.find("\n" + row.name + " (default: " + row.default_text + ")\n    "), std::string::npos)
        << row.name;
  }
  EXPECT_EQ(guide.find('`'), std::string::npos) << "markdown left in a text file";
  EXPECT_EQ(guide.find("@SETTINGS@"), std::string::npos);
  for (const char* words :
       {"velmora-check.exe", "velmora-ladder.exe", "velmora-report.exe", "run-agent.cmd", "agent.log.2",
        "session_summary.txt", "trade_journal_report.html", "--remote-debugging-port=9898 --user-data-dir=",
        "--remote-debugging-port=9222 --user-data-dir=", "Exit status", "stake_dialog_result.json",
        "CREATE_NO_WINDOW", "cannot tell", "\"Note\"", "\"Trading Paused\"", "\"Trade Capital Error\""}) {
    EXPECT_NE(guide.find(words), std::string::npos) << words;
  }
  for (const char* row : {"\n0 ", "\n1 ", "\n2 "}) EXPECT_NE(guide.find(row), std::string::npos) << row;
}

// Every column and row kind of the journal, explained in README.md's tables and, from them, in README.txt.
TEST(WindowsReadme, BothGuidesExplainEveryColumnOfTheJournal) {
  const std::string guide = read_whole(from_env("VELMORA_BINARY_DIR") / "packaging" / "README.txt");
  for (const char* column : {"id",
                             "session_start",
                             "cycle",
                             "edition",
                             "order_time",
                             "direction",
                             "stake",
                             "payout",
                             "outcome",
                             "profit_booked",
                             "tracked_balance",
                             "total_profit",
                             "total_loss",
                             "losses_since_last_win",
                             "consecutive_losses",
                             "payout_read_from",
                             "payout_ms_after_click",
                             "session_id",
                             "row_kind",
                             "starting_balance",
                             "trade_capital",
                             "next_stake",
                             "next_direction",
                             "next_consecutive_losses",
                             "note",
                             "result_due",
                             "settings",
                             "intent",
                             "trade",
                             "settled",
                             "settled_by_balance",
                             "order_retry",
                             "resumed",
                             "orderly_end",
                             "failure_end",
                             "not_resumed"}) {
    EXPECT_NE(guide.find("\n" + std::string(column) + "  "), std::string::npos) << column;
  }
}

// run-agent.cmd, the zip's example of a start by hand: it sets only settings the agent reads, to values the
// agent takes, with every setting it needs (TIME_PERIOD too), and starts the agent beside itself.
TEST(WindowsReadme, ThePracticeRunSetsSettingsTheAgentTakes) {
  std::istringstream script(
      read_whole(from_env("VELMORA_SOURCE_DIR") / "packaging" / "windows" / "run-agent.cmd"));
  const std::vector<std::string_view> known = setting_names();
  session::Environment env;
  for (std::string line; std::getline(script, line);) {
    if (line.rfind("set ", 0) != 0 || line.find('"') != std::string::npos)
      continue;  // quoted: the script's own variables
    const std::size_t equals = line.find('=');
    ASSERT_NE(equals, std::string::npos) << line;
    const std::string name = line.substr(4, equals - 4);
    EXPECT_NE(std::find(known.begin(), known.end(), name), known.end()) << name << " is no setting";
    env[name] = line.substr(equals + 1);
  }
  for (const char* needed : {"TIME_PERIOD", "TRADE_AMOUNT", "TRADE_CAPITAL", "TARGET_PROFIT"}) {
    EXPECT_TRUE(env.contains(needed)) << needed;
  }
  std::ostringstream said;
  EXPECT_NO_THROW(read_settings(env, said)) << said.str();
  const std::string text =
      read_whole(from_env("VELMORA_SOURCE_DIR") / "packaging" / "windows" / "run-agent.cmd");
  EXPECT_NE(text.find("\"%PROGRAMS%velmora-agent.exe\""), std::string::npos);
  EXPECT_NE(text.find("set \"PROGRAMS=%~dp0\""), std::string::npos);
}

}  // namespace
}  // namespace velmora
