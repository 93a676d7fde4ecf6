// UTC time as ISO 8601 text, for the trade journal's rows and the names of evidence folders. The digits
// come from the calendar arithmetic of <chrono>, so neither the locale nor the time zone affects them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::text {

// The extended form with milliseconds: "2026-12-24T01:25:01.042Z".
std::string utc_time_text(std::chrono::system_clock::time_point time);

// The basic form to the second, valid as a file name everywhere: "20261224T012501Z".
std::string utc_basic_time_text(std::chrono::system_clock::time_point time);

// Reads back the extended form that utc_time_text writes; nothing for any other text. Only times from
// 1970 on to the last millisecond that system_clock holds are read (2262-04-11T23:47:16.854Z where it
// counts nanoseconds, as libstdc++ does on Linux and Windows alike): a later one is nothing, never a
// value wrapped around.
std::optional<std::chrono::system_clock::time_point> parse_utc_time(std::string_view text);

}  // namespace velmora::text
