#include "text/quoted.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::text {
namespace {

TEST(Quoted, EscapesWhatWouldBreakTheMessageLine) {
  struct Case {
    std::string text;
    std::string quoted_text;
  } cases[] = {
      {"", "\"\""},
      {"M1", "\"M1\""},
      {"1\n2\"x", "\"1\\x0a2\\\"x\""},
      {std::string("a\0b", 3) + "\x7f\\", "\"a\\x00b\\x7f\\\\\""},
  };
  for (const auto& c : cases) EXPECT_EQ(text::quoted(c.text), c.quoted_text) << c.quoted_text;
}

TEST(Quoted, LongTextsAreCut) {
  struct Case {
    std::string text;
    std::string quoted_text;
  } cases[] = {
      {std::string(200, 'x'), "\"" + std::string(200, 'x') + "\""},
      {std::string(1 << 20, 'x'), "\"" + std::string(200, 'x') + "\"... (1048576 bytes)"},
      // Never half a character: the cut backs up to the start of the two-byte letter at byte 200.
      {std::string(199, 'x') + "\xc3\xa9" + "tail", "\"" + std::string(199, 'x') + "\"... (205 bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::quoted(c.text), c.quoted_text);
}

}  // namespace
}  // namespace velmora::text
