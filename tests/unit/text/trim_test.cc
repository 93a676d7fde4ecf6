#include "text/trim.h"

#include <gtest/gtest.h>

#include <string_view>

namespace velmora::text {
namespace {

TEST(Trim, CutsTheGivenCharactersOffBothEndsOnly) {
  struct Case {
    std::string_view text;
    std::string_view characters;
    std::string_view trimmed;
  } cases[] = {
      {" \t+85%\r\n", kWhiteSpace, "+85%"},
      {"\v\fTRADE_STATUS ", kWhiteSpace, "TRADE_STATUS"},
      {"a b", kWhiteSpace, "a b"},
      {" \n ", kWhiteSpace, ""},
      {"", kWhiteSpace, ""},
      {"++85+", "+", "85"},
      {"85%", "%", "85"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.text, c.characters), c.trimmed) << c.text;
}

}  // namespace
}  // namespace velmora::text
