// The line end written to text files: CR LF on Windows, LF elsewhere.
#pragma once

#include <string_view>

namespace velmora::platform {

#ifdef _WIN32
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

}  // namespace velmora::platform
