// WebDriver key codes (Private Use Area code points, UTF-8 encoded).
#pragma once

#include <string_view>

namespace velmora::webdriver::keys {

inline constexpr std::string_view backspace = "\xEE\x80\x83";  // U+E003
inline constexpr std::string_view escape = "\xEE\x80\x8C";     // U+E00C

}  // namespace velmora::webdriver::keys
