// Cutting characters off both ends of a text: white space around page readings, settings and status lines.
#pragma once

#include <string_view>

namespace velmora::text {

// Blank, tab, line feed, carriage return, vertical tab and form feed.
inline constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";

// The text without the given characters at its start and its end.
std::string_view trim(std::string_view text, std::string_view characters = kWhiteSpace);

}  // namespace velmora::text
