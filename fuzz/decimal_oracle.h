// An independent reading of decimal text, straight from std::from_chars, that the agent's own decimal
// reader must agree with on every input.
#pragma once

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

namespace velmora::fuzz {

inline bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// What std::from_chars reads from text with its surrounding blanks removed and one leading '+' allowed:
// the whole rest must be taken, finite, and free of the words and forms a setting never holds ("inf",
// "nan", hex digits). Nothing otherwise.
inline std::optional<double> from_chars_reading(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
  }
  if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string_view::npos)
    return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Equal down to the bit, so that -0.0 and 0.0 count as different readings.
inline bool same_double(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace velmora::fuzz
