// Number text for the whole agent: parsing decimal settings and page amounts, the shortest round-trip
// text of a double, decimal rounding to cents, the fixed two-decimal form and sizes in MiB. No locale affects
// any of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::text {

// Reads an optional sign, digits with an optional decimal point, and an optional exponent, with blanks
// (space, tab, CR, LF, VT, FF) allowed around it. "nan", "inf", hex forms and digit separators are not
// numbers. A value beyond the range of a double, either way, is not a number either.
std::optional<double> parse_decimal(std::string_view text);

// The shortest decimal text that reads back as the same double, "." as the point, with ".0" on whole
// numbers and an exponent only below 1e-4 or from 1e16 up: 1.0, 2.5, 1.92, 10.0, 1e-05, 1e+16.
std::string shortest_text(double value);

// Rounds the exact binary value to the nearest multiple of 0.01, an exact half going to the even digit,
// and returns the double nearest that decimal: 0.125 -> 0.12, 0.375 -> 0.38, 2.675 -> 2.67.
double round_to_cents(double value);

// Fixed-point text with exactly two decimals, correctly rounded from the stored double: 7.5 -> "7.50".
std::string fixed_two(double value);

// A size for a message: "2 MiB" when it is a whole number of MiB, else "2097153 bytes".
std::string mebibytes(std::uint64_t bytes);

}  // namespace velmora::text
