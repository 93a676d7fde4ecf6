#include "coordination/status_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora::coordination {
namespace {

TEST(StatusLines, LfCrLfAndCrEachEndALine) {
  struct Case {
    const char* content;
    std::vector<std::pair<std::string, bool>> lines;
  } cases[] = {
      {"", {}},
      {"a", {{"a", false}}},
      {"a\n", {{"a", true}}},
      {"a\r\nb\rc\nd", {{"a", true}, {"b", true}, {"c", true}, {"d", false}}},
      {"\n\r\n\r", {{"", true}, {"", true}, {"", true}}},
      {"a\n\rb", {{"a", true}, {"", true}, {"b", false}}},  // LF then CR is two line ends
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, bool>> got;
    for (const StatusLine& line : split_status_lines(c.content)) got.emplace_back(line.text, line.ended);
    EXPECT_EQ(got, c.lines) << c.content;
  }
}

TEST(StatusLines, WritingReplacesEveryTradeStatusLineAndKeepsTheRest) {
  struct Case {
    const char* what;
    const char* content;
    const char* rewritten;  // with "pause" and CR LF as the line end
  } cases[] = {
      {"one line among the controller's", "BOT: x\nTRADE_STATUS: resume\nLANG: en\n",
       "BOT: x\r\nTRADE_STATUS: pause\r\nLANG: en\r\n"},
      {"no TRADE_STATUS line: nothing added", "BOT: x\nLANG: en", "BOT: x\r\nLANG: en"},
      {"both of two lines", "TRADE_STATUS: a\nX: 1\nTRADE_STATUS: b\n",
       "TRADE_STATUS: pause\r\nX: 1\r\nTRADE_STATUS: pause\r\n"},
      {"key trimmed before the first colon", "  TRADE_STATUS : resume\n", "TRADE_STATUS: pause\r\n"},
      {"tab and a value with colons", "\tTRADE_STATUS:x: y: z\n", "TRADE_STATUS: pause\r\n"},
      {"only the key, no colon", "TRADE_STATUS\nX: 1\n", "TRADE_STATUS: pause\r\nX: 1\r\n"},
      {"a last TRADE_STATUS line gains a line end", "X: 1\nTRADE_STATUS: idle",
       "X: 1\r\nTRADE_STATUS: pause\r\n"},
      {"CR and CR LF ends become the written end", "A: 1\rB: 2\r\nTRADE_STATUS: idle\r",
       "A: 1\r\nB: 2\r\nTRADE_STATUS: pause\r\n"},
      {"blank and odd lines are copied back", "A: 1\n\n  \nnot an entry\nB: x: y\nTRADE_STATUS: idle\n",
       "A: 1\r\n\r\n  \r\nnot an entry\r\nB: x: y\r\nTRADE_STATUS: pause\r\n"},
      {"the key is case-sensitive and whole",
       "trade_status: idle\nTRADE_STATUSES: idle\nTRADE STATUS: idle\n",
       "trade_status: idle\r\nTRADE_STATUSES: idle\r\nTRADE STATUS: idle\r\n"},
      {"white space around other lines is kept", "  A :  1  \n", "  A :  1  \r\n"},
      {"empty file stays empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(with_trade_status(c.content, "pause", "\r\n"), c.rewritten) << c.what;
  }
  EXPECT_EQ(with_trade_status("TRADE_STATUS: idle\n", "anything at all", "\n"),
            "TRADE_STATUS: anything at all\n");
}

TEST(StatusLines, ReadingNeedsExactlyKeyAndValue) {
  struct Case {
    const char* content;
    bool pause;
  } cases[] = {
      {"TRADE_STATUS: pause\n", true},
      {"TRADE_STATUS: pause", true},
      {"TRADE_STATUS: pause   \r\n", true},  // spaces after the value go with the line
      {"  TRADE_STATUS: pause\n", true},     // and so do those before the key
      {"X: 1\rTRADE_STATUS: pause\r", true},
      {"TRADE_STATUS: resume\nTRADE_STATUS: pause\n", true},  // either of two lines
      {"A: 1\n\nnot an entry\nTRADE_STATUS: pause\n", true},  // odd lines do not stop the search
      {"TRADE_STATUS: Pause\n", false},
      {"TRADE_STATUS: PAUSE\n", false},
      {"TRADE_STATUS : pause\n", false},  // the key keeps its space before the colon
      {"TRADE_STATUS:  pause\n", false},  // the value keeps its second space
      {"TRADE_STATUS:pause\n", false},
      {"TRADE_STATUS: pause: now\n", false},  // three pieces
      {"TRADE_STATUS: : pause\n", false},
      {"TRADE_STATUS: resume\n", false},
      {"TRADE_STATUS: hold_pause\n", false},
      {"TRADE_STATUS: idle\n", false},
      {"trade_status: pause\n", false},
      {"X: pause\n", false},
      {"pause\n", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(says_trade_status(c.content, "pause"), c.pause) << c.content;
  EXPECT_TRUE(says_trade_status("TRADE_STATUS: resume\n", "resume"));
  EXPECT_FALSE(says_trade_status("  TRADE_STATUS : resume\n", "resume"));
}

TEST(StatusLines, AWrittenStatusIsReadBack) {
  for (const char* status : {"idle", "resume", "hold_pause", "stop", "active", "none", "pause"}) {
    const std::string written = with_trade_status("A: 1\r\nTRADE_STATUS\r\n", status, "\r\n");
    EXPECT_TRUE(says_trade_status(written, status)) << status;
    EXPECT_FALSE(says_trade_status(written, std::string(status) + "x")) << status;
  }
}

TEST(StatusLines, TheShownValueIsTheFirstTradeStatusLinesByTheWritingRule) {
  struct Case {
    const char* content;
    std::optional<std::string> value;
  } cases[] = {
      {"BOT: x\r\nTRADE_STATUS: hold_pause\r\n", "hold_pause"},
      {"  TRADE_STATUS :\tPause now  \n", "Pause now"},  // what says_trade_status refuses is still shown
      {"TRADE_STATUS: a: b\n", "a: b"},
      {"X: 1\rTRADE_STATUS: first\rTRADE_STATUS: second\r", "first"},
      {"TRADE_STATUS\n", ""},
      {"TRADE_STATUS:\n", ""},
      {"STATUS: resume\nTRADE_STATUSES: resume\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(trade_status_value(c.content), c.value) << c.content;
  EXPECT_EQ(trade_status_value(with_trade_status("A: 1\nTRADE_STATUS: x\n", "stop", "\r\n")), "stop");
}

}  // namespace
}  // namespace velmora::coordination
