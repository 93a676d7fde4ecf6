// Fuzzes the number text used for settings and page amounts: the decimal reader accepts exactly what
// std::from_chars reads, and every finite double survives the shortest and the two-decimal forms.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "decimal_oracle.h"
#include "fuzz_check.h"
#include "text/number_text.h"

namespace {

using velmora::fuzz::require;
using velmora::fuzz::same_double;
namespace text = velmora::text;

bool is_two_decimal_form(std::string_view s) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  if (s.size() < 4 || s[s.size() - 3] != '.') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i != s.size() - 3 && (s[i] < '0' || s[i] > '9')) return false;
  }
  return true;
}

void check_formatters(double amount) {
  if (!std::isfinite(amount)) return;
  const std::string shortest = text::shortest_text(amount);
  const auto read_back = text::parse_decimal(shortest);
  require(read_back && same_double(*read_back, amount),
          "shortest_text does not read back as the same double");
  require(shortest.find_first_of(".e") != std::string::npos, "shortest_text lacks a point or an exponent");

  const std::string cents_text = text::fixed_two(amount);
  require(is_two_decimal_form(cents_text), "fixed_two is not digits with exactly two decimals");
  const double cents = text::round_to_cents(amount);
  const auto cents_read = text::parse_decimal(cents_text);
  require(cents_read && *cents_read == cents, "round_to_cents disagrees with fixed_two");
  // Half a cent from the decimal rounding, and a few units in the last place from the nearest double.
  require(std::abs(cents - amount) <= 0.005 + 4 * DBL_EPSILON * std::abs(amount),
          "round_to_cents moved the amount by more than half a cent");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);

  const auto parsed = text::parse_decimal(input);
  const auto expected = velmora::fuzz::from_chars_reading(input);
  require(parsed.has_value() == expected.has_value(), "parse_decimal and from_chars disagree on acceptance");
  if (parsed) {
    require(same_double(*parsed, *expected), "parse_decimal and from_chars read different values");
    check_formatters(*parsed);
  }

  // The raw bytes as a double reach every corner of the formatters: subnormals, huge values, -0.0.
  if (size >= sizeof(double)) {
    double amount = 0;
    std::memcpy(&amount, bytes, sizeof amount);
    check_formatters(amount);
  }
  return 0;
}
