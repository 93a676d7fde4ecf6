#include "windows/trade_capital.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "coordination/status_file.h"
#include "fakes/work_folder.h"
#include "platform/line_end.h"
#include "session/orderly_end.h"
#include "windows/remembered_answer.h"

namespace velmora {
namespace {

using coordination::kStatusFile;
using fakes::WorkFolder;
using session::OrderlyEnd;

// A status file as this system writes it, each line ended by the platform's line end, so that a file the
// agent leaves alone and one it rewrote read alike.
std::string status_text(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const std::string_view line : lines) text.append(line).append(platform::kLineEnd);
  return text;
}

std::string trade_status() {
  const std::string text = WorkFolder::read(kStatusFile);
  const std::size_t start = text.find("TRADE_STATUS: ") + 14;
  return text.substr(start, text.find(platform::kLineEnd, start) - start);
}

enum class Operator { none, ok, ok_ticked, cancel, cancel_ticked, close_button };

// Stands in for the windows: records the status each one found when it opened and answers as told.
struct Windows {
  Operator answer = Operator::none;
  std::vector<std::string> seen;

  CapitalWindows bind() {
    return {[this]() -> std::optional<DialogResult> {
              seen.push_back("dialog after " + trade_status());
              switch (answer) {
                case Operator::ok:
                  return DialogResult{true, false};
                case Operator::ok_ticked:
                  return DialogResult{true, true};
                case Operator::cancel:
                  return DialogResult{false, false};
                case Operator::cancel_ticked:
                  return DialogResult{false, true};
                default:
                  return std::nullopt;
              }
            },
            [this] {
              seen.push_back("error box after " + trade_status());
              throw OrderlyEnd(0);
            }};
  }
};

TEST(CheckTradeCapital, EveryOutcomeOfTheDecision) {
  struct Case {
    const char* name;
    std::optional<double> capital;
    const char* remembered_file;  // nullptr: no file
    Operator answer;
    std::vector<std::string> seen;
    const char* final_status;
    std::optional<double> returned;  // nullopt: the session ends
    const char* remembered_after;    // nullptr: no file
  };
  const Case cases[] = {
      {"unset, remembered", std::nullopt, "true", Operator::none, {}, "pause", 250.0, "true"},
      {"zero, remembered", 0.0, "[1]", Operator::none, {}, "pause", 250.0, "[1]"},
      {"negative, remembered", -40.0, "\"yes\"", Operator::none, {}, "pause", 250.0, "\"yes\""},
      {"unset, OK", std::nullopt, nullptr, Operator::ok, {"dialog after idle"}, "resume", 250.0, nullptr},
      {"zero, OK ticked", 0.0, "false", Operator::ok_ticked, {"dialog after idle"}, "resume", 250.0, "true"},
      {"negative, OK ticked over a broken file",
       -1.0,
       "{",
       Operator::ok_ticked,
       {"dialog after idle"},
       "resume",
       250.0,
       "true"},
      {"null file, Cancel",
       0.0,
       "null",
       Operator::cancel,
       {"dialog after idle"},
       "idle",
       std::nullopt,
       "null"},
      {"unset, Cancel ticked",
       std::nullopt,
       nullptr,
       Operator::cancel_ticked,
       {"dialog after idle"},
       "idle",
       std::nullopt,
       nullptr},
      {"unset, close button",
       std::nullopt,
       nullptr,
       Operator::close_button,
       {"dialog after idle"},
       "idle",
       0.0,
       nullptr},
      {"negative, close button", -5.0, "", Operator::close_button, {"dialog after idle"}, "idle", -5.0, ""},
      {"above the balance",
       250.01,
       "true",
       Operator::none,
       {"error box after idle"},
       "idle",
       std::nullopt,
       "true"},
      {"equal to the balance", 250.0, nullptr, Operator::none, {}, "pause", 250.0, nullptr},
      {"within the balance, remembered", 100.0, "true", Operator::none, {}, "pause", 100.0, "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkFolder work;
    WorkFolder::write(kStatusFile, status_text({"TRADE_STATUS: pause", "OTHER: kept"}));
    if (c.remembered_file != nullptr) WorkFolder::write(kRememberedAnswerFile, c.remembered_file);
    Windows windows{c.answer, {}};
    std::ostringstream warnings;
    std::optional<double> returned;
    try {
      returned = check_trade_capital(c.capital, 250.0, windows.bind(), warnings).capital;
    } catch (const OrderlyEnd& end) {
      EXPECT_EQ(end.exit_status(), 0);
    }
    EXPECT_EQ(returned, c.returned);
    EXPECT_EQ(windows.seen, c.seen);
    // The stand-in dialog writes nothing; the real one writes "stop" when Cancel is pressed.
    EXPECT_EQ(trade_status(), c.final_status);
    if (c.remembered_after == nullptr) {
      EXPECT_FALSE(std::filesystem::exists(kRememberedAnswerFile));
    } else {
      EXPECT_EQ(WorkFolder::read(kRememberedAnswerFile), c.remembered_after);
    }
    EXPECT_EQ(warnings.str(), "");
  }
}

TEST(CheckTradeCapital, AcceptingReportsTheAnswerAsRemembered) {
  WorkFolder work;
  WorkFolder::write(kStatusFile, status_text({"TRADE_STATUS: none"}));
  Windows windows{Operator::ok, {}};
  std::ostringstream warnings;
  const CapitalCheck check = check_trade_capital(0.0, 80.0, windows.bind(), warnings);
  EXPECT_EQ(check.capital, 80.0);
  EXPECT_TRUE(check.remembered);
}

TEST(CheckTradeCapital, AnUnreadableOrUnwritableAnswerIsReportedAndTradingGoesOn) {
  WorkFolder work;
  WorkFolder::write(kStatusFile, status_text({"TRADE_STATUS: none"}));
  std::filesystem::create_directory(kRememberedAnswerFile);
  Windows windows{Operator::ok_ticked, {}};
  std::ostringstream warnings;
  const CapitalCheck check = check_trade_capital(0.0, 80.0, windows.bind(), warnings);
  EXPECT_EQ(check.capital, 80.0);
  EXPECT_EQ(windows.seen, (std::vector<std::string>{"dialog after idle"}));
  EXPECT_EQ(trade_status(), "resume");
  const std::string text = warnings.str();
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  EXPECT_NE(text.find("cannot be read"), std::string::npos) << text;
  EXPECT_NE(text.find("could not be remembered"), std::string::npos) << text;
}

}  // namespace
}  // namespace velmora
