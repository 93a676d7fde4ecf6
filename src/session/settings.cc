#include "session/settings.h"

#include <array>
#include <string_view>

#include "session/orderly_end.h"
#include "session/time_periods.h"
#include "text/number_text.h"
#include "text/quoted.h"

namespace velmora {
namespace {

struct StackMethod {
  std::string_view name;
  double martingale_profit;
};

constexpr std::array<StackMethod, 4> kStackMethods{{
    {"Nuvra", 0},
    {"Mart", 0.25},
    {"Nuvra X", 0.5},
    {"Mart X", 1.0},
}};

const std::string* find_setting(const Environment& env, const std::string& name) {
  const auto it = env.find(name);
  return it == env.end() ? nullptr : &it->second;
}

// Only a variable that does not exist takes the default: a set but empty number is an error.
double number_setting(const Environment& env, const std::string& name, double fallback) {
  const std::string* text = find_setting(env, name);
  if (text == nullptr) return fallback;
  const std::optional<double> value = text::parse_decimal(*text);
  if (!value) throw ConfigError(name + " is set to " + text::quoted(*text) + ", which is not a number");
  return *value;
}

// Texts are taken verbatim: no trimming, no change of case.
std::string text_setting(const Environment& env, const std::string& name, const std::string& fallback) {
  const std::string* text = find_setting(env, name);
  return text == nullptr ? fallback : *text;
}

std::optional<std::string> optional_text_setting(const Environment& env, const std::string& name) {
  const std::string* text = find_setting(env, name);
  if (text == nullptr) return std::nullopt;
  return *text;
}

// "1" turns it on and "0" or an absent variable leaves it off; anything else is refused, since a typo that
// silently left the ladder behind would cost what the setting is there to save.
bool resume_setting(const Environment& env) {
  const std::string* text = find_setting(env, "RESUME_SESSION");
  if (text == nullptr || *text == "0") return false;
  if (*text == "1") return true;
  throw ConfigError("RESUME_SESSION is set to " + text::quoted(*text) +
                    "; it must be 1 (resume) or 0 (do not)");
}

}  // namespace

void require_positive_page_payout_rate(double profit_percent) {
  if (profit_percent > 0) return;
  throw ConfigError("the payout rate read from the page is " + text::shortest_text(profit_percent) +
                    ", but it must be greater than 0");
}

Environment environment_from(const char* const* entries) {
  Environment env;
  for (const char* const* entry = entries; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    env.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return env;
}

bool reads_rate_from_page(const Settings& settings) {
  return settings.bot_version == "cobalt" || settings.bot_version == "indigo";
}

std::optional<std::string> time_period_setting(const Environment& env) {
  return optional_text_setting(env, "TIME_PERIOD");
}

Settings read_settings(const Environment& env, std::ostream& out) {
  Settings s;
  s.base_amount = number_setting(env, "TRADE_AMOUNT", s.base_amount);
  s.profit_percent = number_setting(env, "PROFIT_PERCENT", s.profit_percent);
  s.martingale_profit = number_setting(env, "MARTINGALE_PROFIT", s.martingale_profit);
  s.trade_type = text_setting(env, "TRADE_TYPE", s.trade_type);
  s.trade_style = text_setting(env, "TRADE_STYLE", s.trade_style);
  s.trade_capital = number_setting(env, "TRADE_CAPITAL", s.trade_capital);
  s.stack_method = text_setting(env, "STACK_METHOD", s.stack_method);
  s.target_profit = number_setting(env, "TARGET_PROFIT", s.target_profit);
  s.time_period = optional_text_setting(env, "TIME_PERIOD");
  s.bot_version = optional_text_setting(env, "BOT_VERSION");
  s.bot_type = text_setting(env, "BOT_TYPE", s.bot_type);
  if (!(s.profit_percent > 0)) {
    // The default is above 0, so the variable is set.
    throw ConfigError("PROFIT_PERCENT is set to " + text::quoted(env.at("PROFIT_PERCENT")) +
                      ", but the payout rate must be greater than 0");
  }

  bool known_method = false;
  for (const StackMethod& method : kStackMethods) {
    if (method.name == s.stack_method) {
      s.martingale_profit = method.martingale_profit;
      known_method = true;
    }
  }
  if (!known_method) out << "Unknown stack method: " << s.stack_method << '\n';

  s.resume_session = resume_setting(env);
  s.required_losses_to_switch = loss_threshold(s.time_period);
  out << "required_losses_to_switch: " << s.required_losses_to_switch << '\n';
  return s;
}

}  // namespace velmora
