// Fuzzes the readers of texts shown on the broker's page: the payout amount, the payout rate and the
// starting balance. Each accepts exactly what std::from_chars reads once its decorations ("$", "+", "%",
// thousands commas) are gone, and refuses anything else with an error that says the text is no number.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "decimal_oracle.h"
#include "fakes/fake_broker.h"
#include "fuzz_check.h"
#include "page/readings.h"
#include "page/result_rules.h"
#include "session/session_loop.h"
#include "text/number_text.h"

namespace {

using velmora::fuzz::from_chars_reading;
using velmora::fuzz::require;
using velmora::fuzz::same_double;

std::string without(std::string_view text, char removed) {
  std::string kept(text);
  kept.erase(std::remove(kept.begin(), kept.end(), removed), kept.end());
  return kept;
}

bool is_one_line(std::string_view message) {
  return std::none_of(message.begin(), message.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

void check_payout(std::string_view shown) {
  const auto expected = from_chars_reading(without(shown, '$'));
  try {
    const double payout = velmora::page::payout_amount(shown);
    require(expected && same_double(payout, *expected), "a payout text read differently from from_chars");
  } catch (const std::runtime_error& error) {
    require(!expected, "a readable payout text was refused");
    const std::string_view message = error.what();
    require(message.find("is not a number") != std::string_view::npos,
            "a refused payout text without the reason");
    require(is_one_line(message), "the payout error is not one printable line");
  }
}

void check_rate(std::string_view shown) {
  const std::string rate = velmora::page::rate_number_text(shown);
  require(shown.find(rate) != std::string_view::npos, "the rate number is not a piece of the text shown");
  require(rate.empty() || (rate.front() != '%' && rate.back() != '%'), "a '%' is left at an end of the rate");
  const auto parsed = velmora::text::parse_decimal(rate);
  const auto expected = from_chars_reading(rate);
  require(parsed.has_value() == expected.has_value() && (!parsed || same_double(*parsed, *expected)),
          "the rate number reads differently from from_chars");
}

void check_balance(std::string_view shown) {
  velmora::fakes::FakeBroker broker;
  broker.balance_text = std::string(shown);
  const auto expected = from_chars_reading(without(shown, ','));
  std::ostringstream out;
  try {
    const double balance = velmora::session::read_starting_balance(broker, out);
    require(expected && same_double(balance, *expected), "a balance text read differently from from_chars");
    require(out.str() == "Starting Balance " + velmora::text::shortest_text(balance) + "\n",
            "the starting balance line differs");
  } catch (const std::runtime_error& error) {
    require(!expected, "a readable balance text was refused");
    const std::string_view message = error.what();
    require(message.find("is not a number") != std::string_view::npos,
            "a refused balance without the reason");
    require(is_one_line(message), "the balance error is not one printable line");
    require(out.str().empty(), "a refused balance printed a line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view shown(reinterpret_cast<const char*>(bytes), size);
  check_payout(shown);
  check_rate(shown);
  check_balance(shown);
  return 0;
}
