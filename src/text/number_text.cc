#include "text/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "text/trim.h"

namespace velmora::text {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// True when s is exactly: [sign] (digits [. digits*] | . digits) [(e|E) [sign] digits].
bool matches_decimal_grammar(std::string_view s) {
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i - start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t mantissa_digits = digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    mantissa_digits += digits();
  }
  if (mantissa_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
  std::string_view s = trim(text);
  if (!matches_decimal_grammar(s)) return std::nullopt;
  // from_chars takes no leading '+'; the grammar above already vouched for the rest.
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return negative ? -value : value;
}

std::string shortest_text(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::array<char, 64> buf{};
  // Scientific shortest form gives the digits and the decimal exponent in one go.
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
  if (ec != std::errc()) throw std::logic_error("shortest_text: to_chars failed");
  std::string_view sci(buf.data(), static_cast<std::size_t>(end - buf.data()));
  std::string sign;
  if (sci.front() == '-') {
    sign = "-";
    sci.remove_prefix(1);
  }
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  const int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  const int digit_count = static_cast<int>(digits.size());

  if (value == 0.0) return sign + "0.0";
  if (exponent < -4 || exponent >= 16) {
    std::string out = sign + digits.substr(0, 1);
    if (digit_count > 1) out += "." + digits.substr(1);
    out += exponent < 0 ? "e-" : "e+";
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out += "0";
    out += std::to_string(magnitude);
    return out;
  }
  if (exponent < 0) return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  const int int_digits = exponent + 1;
  if (digit_count <= int_digits) {
    return sign + digits + std::string(static_cast<std::size_t>(int_digits - digit_count), '0') + ".0";
  }
  return sign + digits.substr(0, static_cast<std::size_t>(int_digits)) + "." +
         digits.substr(static_cast<std::size_t>(int_digits));
}

std::string fixed_two(double value) {
  std::array<char, 400> buf{};
  // to_chars with a precision rounds the exact binary value, ties to even.
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, 2);
  if (ec != std::errc()) throw std::logic_error("fixed_two: to_chars failed");
  std::string out(buf.data(), end);
  if (out == "-0.00") return "0.00";
  return out;
}

double round_to_cents(double value) {
  if (!std::isfinite(value)) return value;
  const std::string cents = fixed_two(value);
  double rounded = 0;
  std::from_chars(cents.data(), cents.data() + cents.size(), rounded);
  return rounded;
}

std::string mebibytes(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace velmora::text
