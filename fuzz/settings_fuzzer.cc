// Fuzzes the start-up settings with hostile environments: every number setting reads exactly as
// std::from_chars reads it, texts stay verbatim, each setting's rule refuses what it should, and a
// refused setting gets a one-line error naming it with nothing printed before it.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "decimal_oracle.h"
#include "fuzz_check.h"
#include "session/orderly_end.h"
#include "session/settings.h"
#include "text/number_text.h"

namespace {

using velmora::fuzz::require;
using velmora::fuzz::same_double;

struct NumberSetting {
  const char* name;
  double fallback;
  // The value as the settings hold it; a trade capital of 0 or less is held as not set, read here as 0.
  double (*held)(const velmora::session::Settings&);
};

// In the order the settings are read, so the first refused one is the one named.
const std::array<NumberSetting, 5> kNumberSettings{{
    {"TRADE_AMOUNT", 1, [](const velmora::session::Settings& s) { return s.base_amount; }},
    {"PROFIT_PERCENT", 0.92, [](const velmora::session::Settings& s) { return s.profit_percent; }},
    {"MARTINGALE_PROFIT", 0, [](const velmora::session::Settings& s) { return s.martingale_profit; }},
    {"TRADE_CAPITAL", 0, [](const velmora::session::Settings& s) { return s.trade_capital.value_or(0); }},
    {"TARGET_PROFIT", 1, [](const velmora::session::Settings& s) { return s.target_profit; }},
}};

const std::array<const char*, 6> kTextSettings{
    {"TRADE_TYPE", "TRADE_STYLE", "STACK_METHOD", "TIME_PERIOD", "BOT_VERSION", "BOT_TYPE"}};

// Texts the fuzzer would take long to find on its own, mixed in with arbitrary ones.
const std::array<const char*, 12> kKnownTexts{
    {"Nuvra", "Mart", "Nuvra X", "Mart X", "M1", "H4", "S5", "cobalt", "real", "call", "Slide", "Oscillate"}};

std::optional<double> known_martingale_profit(const std::string& stack_method) {
  if (stack_method == "Nuvra") return 0.0;
  if (stack_method == "Mart") return 0.25;
  if (stack_method == "Nuvra X") return 0.5;
  if (stack_method == "Mart X") return 1.0;
  return std::nullopt;
}

int loss_threshold_of(const std::optional<std::string>& code) {
  static const std::map<std::string, int> kThresholds{{"S5", 4}, {"S15", 4}, {"S30", 3}, {"M1", 3}, {"M3", 2},
                                                      {"M5", 2}, {"M30", 2}, {"H1", 1},  {"H4", 1}};
  if (!code) return 5;
  const auto it = kThresholds.find(*code);
  return it == kThresholds.end() ? 5 : it->second;
}

bool is_one_line(std::string_view message) {
  for (const char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

std::string text_value(FuzzedDataProvider& input) {
  if (input.ConsumeBool())
    return kKnownTexts[input.ConsumeIntegralInRange<std::size_t>(0, kKnownTexts.size() - 1)];
  return input.ConsumeRandomLengthString(64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider input(bytes, size);
  velmora::session::Environment env;
  for (const NumberSetting& setting : kNumberSettings) {
    if (input.ConsumeBool()) env[setting.name] = input.ConsumeRandomLengthString(64);
  }
  for (const char* name : kTextSettings) {
    if (input.ConsumeBool()) env[name] = text_value(input);
  }

  // The first number setting that does not read is the one refused; then a payout rate not above 0.
  std::optional<std::string> refused;
  std::map<std::string, double> expected;
  for (const NumberSetting& setting : kNumberSettings) {
    const auto it = env.find(setting.name);
    if (it == env.end()) {
      expected[setting.name] = setting.fallback;
      continue;
    }
    const auto reading = velmora::fuzz::from_chars_reading(it->second);
    if (!reading) {
      refused = setting.name;
      break;
    }
    expected[setting.name] = *reading;
  }
  // Then the rules, in the order the settings are read.
  const auto text_of = [&](const char* name, const char* fallback) {
    const auto it = env.find(name);
    return it == env.end() ? std::string(fallback) : it->second;
  };
  const std::string style = text_of("TRADE_STYLE", "Oscillate");
  if (!refused) {
    const double stake = expected["TRADE_AMOUNT"];
    if (!(stake >= 0.01) || velmora::text::round_to_cents(stake) != stake) {
      refused = "TRADE_AMOUNT";
    } else if (!(expected["PROFIT_PERCENT"] > 0 && expected["PROFIT_PERCENT"] <= 1)) {
      refused = "PROFIT_PERCENT";
    } else if (!(expected["MARTINGALE_PROFIT"] >= 0)) {
      refused = "MARTINGALE_PROFIT";
    } else if (style != "Oscillate" && style != "Slide") {
      refused = "TRADE_STYLE";
    } else if (!(expected["TARGET_PROFIT"] >= 0)) {
      refused = "TARGET_PROFIT";
    } else if (const auto period = env.find("TIME_PERIOD");
               period == env.end() || loss_threshold_of(period->second) == 5) {
      refused = "TIME_PERIOD";
    }
  }

  std::ostringstream out;
  try {
    const velmora::session::Settings settings = velmora::session::read_settings(env, out);
    require(!refused, "a setting that should be refused was accepted");
    for (const NumberSetting& setting : kNumberSettings) {
      if (std::string_view(setting.name) == "MARTINGALE_PROFIT") continue;
      double wanted = expected[setting.name];
      if (std::string_view(setting.name) == "TRADE_CAPITAL" && !(wanted > 0)) wanted = 0;
      require(same_double(setting.held(settings), wanted), "a number setting read wrongly");
    }
    const auto text_or = [&](const char* name, const char* fallback) {
      const auto it = env.find(name);
      return it == env.end() ? std::string(fallback) : it->second;
    };
    require(settings.trade_type == text_or("TRADE_TYPE", "call"), "TRADE_TYPE not verbatim");
    require(settings.trade_style == text_or("TRADE_STYLE", "Oscillate"), "TRADE_STYLE not verbatim");
    require(settings.stack_method == text_or("STACK_METHOD", "Nuvra"), "STACK_METHOD not verbatim");
    require(settings.bot_type == text_or("BOT_TYPE", "real"), "BOT_TYPE not verbatim");
    const auto optional_text = [&](const char* name) -> std::optional<std::string> {
      const auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    require(settings.time_period == optional_text("TIME_PERIOD"), "TIME_PERIOD not verbatim");
    require(settings.bot_version == optional_text("BOT_VERSION"), "BOT_VERSION not verbatim");

    const auto known = known_martingale_profit(settings.stack_method);
    require(
        same_double(settings.martingale_profit, known ? *known : expected["MARTINGALE_PROFIT"]),
        "martingale profit not taken from the stack method, or from MARTINGALE_PROFIT for an unknown one");
    require(settings.required_losses_to_switch == loss_threshold_of(settings.time_period),
            "wrong loss threshold");
    std::string lines;
    if (!known) lines = "Unknown stack method: " + settings.stack_method + "\n";
    lines += "required_losses_to_switch: " + std::to_string(settings.required_losses_to_switch) + "\n";
    require(out.str() == lines, "diagnostic lines differ");
  } catch (const velmora::session::ConfigError& error) {
    require(refused.has_value(), "a readable environment was refused");
    const std::string_view message = error.what();
    require(message.rfind(*refused, 0) == 0, "the error does not start with the refused setting's name");
    require(is_one_line(message), "the error message is not one printable line");
    require(out.str().empty(), "something was printed before the error");
  }
  return 0;
}
