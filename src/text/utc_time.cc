#include "text/utc_time.h"

#include <string_view>

namespace velmora::text {
namespace {

// Zero-padded decimal digits; std::to_string is free of locale grouping.
std::string padded(long long value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// Both forms read the same calendar fields, floored to the millisecond; only the separators and the
// fraction differ.
std::string iso_text(std::chrono::system_clock::time_point time, std::string_view date_separator,
                     std::string_view time_separator, bool with_milliseconds) {
  using namespace std::chrono;
  const auto in_ms = floor<milliseconds>(time);
  const auto day = floor<days>(in_ms);
  const year_month_day date{day};
  const hh_mm_ss clock{in_ms - day};
  std::string text = padded(static_cast<int>(date.year()), 4);
  text += date_separator;
  text += padded(static_cast<unsigned>(date.month()), 2);
  text += date_separator;
  text += padded(static_cast<unsigned>(date.day()), 2);
  text += 'T';
  text += padded(clock.hours().count(), 2);
  text += time_separator;
  text += padded(clock.minutes().count(), 2);
  text += time_separator;
  text += padded(clock.seconds().count(), 2);
  if (with_milliseconds) text += "." + padded(clock.subseconds().count(), 3);
  text += 'Z';
  return text;
}

constexpr std::chrono::year kEarliestYear{1970};

}  // namespace

std::string utc_time_text(std::chrono::system_clock::time_point time) {
  return iso_text(time, "-", ":", true);
}

std::string utc_basic_time_text(std::chrono::system_clock::time_point time) {
  return iso_text(time, "", "", false);
}

std::optional<std::chrono::system_clock::time_point> parse_utc_time(std::string_view text) {
  using namespace std::chrono;
  // "2026-12-24T01:25:01.042Z": the positions of the separators, the rest digits.
  constexpr std::string_view kShape = "0000-00-00T00:00:00.000Z";
  if (text.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == '0' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  const auto number = [&](std::size_t from, std::size_t length) {
    int value = 0;
    for (std::size_t i = from; i < from + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const year_month_day date{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
                            day{static_cast<unsigned>(number(8, 2))}};
  if (!date.ok() || date.year() < kEarliestYear || number(11, 2) > 23 || number(14, 2) > 59 ||
      number(17, 2) > 59)
    return std::nullopt;
  // Milliseconds hold every four-digit year; the clock's own ticks may not (nanoseconds end in 2262), so
  // the time is held to the clock's range before it is converted.
  const sys_time<milliseconds> time = sys_days{date} + hours{number(11, 2)} + minutes{number(14, 2)} +
                                      seconds{number(17, 2)} + milliseconds{number(20, 3)};
  if (time > floor<milliseconds>(system_clock::time_point::max())) return std::nullopt;
  return time_point_cast<system_clock::duration>(time);
}

}  // namespace velmora::text
