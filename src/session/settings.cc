#include "session/settings.h"

#include <array>
#include <cctype>
#include <cmath>
#include <functional>

#include "session/orderly_end.h"
#include "text/number_text.h"
#include "text/quoted.h"

namespace velmora::session {
namespace {

struct StackMethodRow {
  StackMethod method;
  std::string_view name;
  double martingale_profit;
};

constexpr std::array<StackMethodRow, 4> kStackMethods{{
    {StackMethod::nuvra, "Nuvra", 0},
    {StackMethod::mart, "Mart", 0.25},
    {StackMethod::nuvra_x, "Nuvra X", 0.5},
    {StackMethod::mart_x, "Mart X", 1.0},
}};

struct EditionRow {
  Edition edition;
  std::string_view name;
};

constexpr std::array<EditionRow, 3> kEditions{{
    {Edition::amber, "amber"},
    {Edition::cobalt, "cobalt"},
    {Edition::indigo, "indigo"},
}};

constexpr std::array<std::string_view, 16> kSettingNames{
    "TRADE_AMOUNT", "PROFIT_PERCENT",   "MARTINGALE_PROFIT", "TRADE_TYPE",   "TRADE_STYLE", "TRADE_CAPITAL",
    "STACK_METHOD", "TARGET_PROFIT",    "TIME_PERIOD",       "BOT_VERSION",  "BOT_TYPE",    "RESUME_SESSION",
    "MAX_STAKE",    "MAX_SESSION_LOSS", "MIN_PAYOUT_RATE",   "BALANCE_CHECK"};

const std::string* find_setting(const Environment& env, const std::string& name) {
  const auto it = env.find(name);
  return it == env.end() ? nullptr : &it->second;
}

// A whole number without the ".0" the shortest form keeps, so that hints read as the operator writes.
std::string plain(double value) {
  std::string text = text::shortest_text(value);
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return text;
}

bool same_but_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Why a value cannot mean what the operator meant, or nothing when it can.
using NumberRule = std::function<std::optional<std::string>(double)>;

std::optional<std::string> any_finite(double /*value*/) {
  return std::nullopt;
}

// The page takes money in cents: a finer amount would be typed as given and paid back rounded, so a
// draw could book as a win.
std::optional<std::string> money_rule(std::string_view what, double value) {
  if (!(value >= 0.01)) return std::string(what) + " must be at least 0.01 (a cent)";
  if (text::round_to_cents(value) != value) {
    return std::string(what) + " is money, in whole cents: " + plain(value) + " is finer than a cent";
  }
  return std::nullopt;
}

std::optional<std::string> base_stake_rule(double value) {
  return money_rule("the base stake", value);
}

std::optional<std::string> payout_rate_rule(double value) {
  if (value > 0 && value <= 1) return std::nullopt;
  std::string why = "the payout rate is a fraction of the stake, above 0 and at most 1";
  // Payout rates run from some ten to a hundred percent: a value there is a percentage written as such.
  if (value >= 10 && value <= 100) {
    why += "; " + plain(value) + " means " + plain(value * 100) + " %; write " + plain(value / 100);
  }
  return why;
}

std::optional<std::string> not_negative(std::string_view what, double value) {
  if (value >= 0) return std::nullopt;
  return std::string(what) + " cannot be negative";
}

struct NumberSetting {
  std::string name;
  double fallback;
  NumberRule rule;
};

// Only a variable that does not exist takes the default: a set but empty number is an error. The parse
// refuses nan, inf and anything beyond a double's range, so every number that passes is finite.
double number_setting(const Environment& env, const NumberSetting& setting) {
  const std::string* text = find_setting(env, setting.name);
  if (text == nullptr) return setting.fallback;
  const std::optional<double> value = text::parse_decimal(*text);
  if (!value || !std::isfinite(*value)) {
    throw ConfigError(setting.name + " is set to " + text::quoted(*text) + ", which is not a number");
  }
  return *value;
}

void judge(const Environment& env, const NumberSetting& setting, double value) {
  const std::optional<std::string> why = setting.rule(value);
  if (!why) return;
  // Every default passes its rule, so the variable is set.
  throw ConfigError(setting.name + " is set to " + text::quoted(env.at(setting.name)) + ", but " + *why);
}

// A limit: no value when the variable does not exist; otherwise a number its rule accepts.
std::optional<double> optional_number_setting(const Environment& env, const std::string& name,
                                              const NumberRule& rule) {
  if (find_setting(env, name) == nullptr) return std::nullopt;
  const NumberSetting setting{name, 0, rule};
  const double value = number_setting(env, setting);
  judge(env, setting, value);
  return value;
}

// A limit that the base stake itself passes would end every session before its first order.
void require_base_stake_within(const Environment& env, const std::string& name,
                               const std::optional<double>& limit, double base_amount) {
  if (!limit || base_amount <= *limit) return;
  throw ConfigError(name + " is set to " + text::quoted(env.at(name)) + ", but it is below TRADE_AMOUNT " +
                    plain(base_amount) + ": no order could be placed");
}

// Every order waits for its expiry on the page: a session without one cannot place a trade.
TimePeriod time_period_of(const std::optional<std::string>& text) {
  if (!text) {
    throw ConfigError("TIME_PERIOD is not set; it must be one of " + time_period_codes() +
                      ", the expiry of every trade");
  }
  if (const std::optional<TimePeriod> period = find_time_period(*text)) return *period;
  std::string why = "TIME_PERIOD is set to " + text::quoted(*text) + ", but it must be one of " +
                    time_period_codes() + " (exactly, in capitals)";
  for (const TimePeriod& period : time_periods()) {
    if (same_but_case(*text, period.code)) why += "; did you mean " + std::string(period.code) + "?";
  }
  throw ConfigError(why);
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

// A style outside the two turns no direction and runs no stop test: the session would trade on past the
// target and the capital without end.
TradeStyle trade_style_of(const std::string& text) {
  if (text == "Oscillate") return TradeStyle::oscillate;
  if (text == "Slide") return TradeStyle::slide;
  std::string why =
      "TRADE_STYLE is set to " + text::quoted(text) +
      ", but it must be Oscillate or Slide: any other style runs no stop test, so TARGET_PROFIT "
      "and TRADE_CAPITAL would be ignored";
  for (const std::string_view known : {"Oscillate", "Slide"}) {
    if (same_but_case(text, known)) why += "; did you mean " + std::string(known) + "?";
  }
  throw ConfigError(why);
}

StackMethod stack_method_of(const std::string& text) {
  for (const StackMethodRow& row : kStackMethods) {
    if (row.name == text) return row.method;
  }
  return StackMethod::other;
}

Edition edition_of(const std::optional<std::string>& text) {
  if (!text) return Edition::none;
  for (const EditionRow& row : kEditions) {
    if (row.name == *text) return row.edition;
  }
  return Edition::none;
}

// A hint for a text that differs from a meaningful value only in case.
void hint_case(std::vector<std::string>& hints, std::string_view name, const std::string& text,
               std::string_view known, std::string_view taken_as) {
  if (text != known && same_but_case(text, known)) {
    hints.push_back(std::string(name) + " " + text::quoted(text) + " is not " + std::string(known) +
                    " (values are compared exactly): it is taken as " + std::string(taken_as));
  }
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

std::vector<std::string_view> setting_names() {
  return {kSettingNames.begin(), kSettingNames.end()};
}

std::string_view stack_method_name(StackMethod method) {
  for (const StackMethodRow& row : kStackMethods) {
    if (row.method == method) return row.name;
  }
  return "";
}

std::optional<double> stack_method_profit(StackMethod method) {
  for (const StackMethodRow& row : kStackMethods) {
    if (row.method == method) return row.martingale_profit;
  }
  return std::nullopt;
}

std::string stack_method_names() {
  std::string names;
  for (const StackMethodRow& row : kStackMethods) {
    if (!names.empty()) names += ", ";
    names += row.name;
  }
  return names;
}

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
  return settings.edition == Edition::cobalt || settings.edition == Edition::indigo;
}

std::optional<std::string> time_period_setting(const Environment& env) {
  return optional_text_setting(env, "TIME_PERIOD");
}

Settings read_settings(const Environment& env, std::ostream& out) {
  Settings s;
  const NumberSetting trade_amount{"TRADE_AMOUNT", s.base_amount, base_stake_rule};
  const NumberSetting profit_percent{"PROFIT_PERCENT", s.profit_percent, payout_rate_rule};
  const NumberSetting martingale_profit{"MARTINGALE_PROFIT", s.martingale_profit,
                                        [](double v) { return not_negative("the martingale profit", v); }};
  // 0 or less is the documented way to leave the capital to the operator's dialog.
  const NumberSetting trade_capital{"TRADE_CAPITAL", 0, any_finite};
  // 0 is kept on purpose: the session then ends at the first trade that leaves the balance not below
  // the start. A negative target would end it at a loss.
  const NumberSetting target_profit{"TARGET_PROFIT", s.target_profit,
                                    [](double v) { return not_negative("the target profit", v); }};

  // Every number is read before any is judged, so the first one that does not parse is the one named.
  s.base_amount = number_setting(env, trade_amount);
  s.profit_percent = number_setting(env, profit_percent);
  s.martingale_profit = number_setting(env, martingale_profit);
  s.trade_type = text_setting(env, "TRADE_TYPE", s.trade_type);
  s.trade_style = text_setting(env, "TRADE_STYLE", s.trade_style);
  const double capital = number_setting(env, trade_capital);
  s.stack_method = text_setting(env, "STACK_METHOD", s.stack_method);
  s.target_profit = number_setting(env, target_profit);
  s.time_period = optional_text_setting(env, "TIME_PERIOD");
  s.bot_version = optional_text_setting(env, "BOT_VERSION");
  s.bot_type = text_setting(env, "BOT_TYPE", s.bot_type);

  judge(env, trade_amount, s.base_amount);
  judge(env, profit_percent, s.profit_percent);
  judge(env, martingale_profit, s.martingale_profit);
  s.style = trade_style_of(s.trade_style);
  judge(env, trade_capital, capital);
  if (capital > 0) s.trade_capital = capital;
  judge(env, target_profit, s.target_profit);
  s.resume_session = resume_setting(env);
  s.period = time_period_of(s.time_period);
  s.max_stake = optional_number_setting(env, "MAX_STAKE", [](double v) { return money_rule("a stake", v); });
  s.max_session_loss =
      optional_number_setting(env, "MAX_SESSION_LOSS", [](double v) { return money_rule("a loss", v); });
  s.min_payout_rate = optional_number_setting(env, "MIN_PAYOUT_RATE", payout_rate_rule);
  require_base_stake_within(env, "MAX_STAKE", s.max_stake, s.base_amount);
  require_base_stake_within(env, "MAX_SESSION_LOSS", s.max_session_loss, s.base_amount);
  s.balance_check = balance_check_setting(find_setting(env, "BALANCE_CHECK"));

  s.method = stack_method_of(s.stack_method);
  s.edition = edition_of(s.bot_version);
  s.account = s.bot_type == "real" ? AccountKind::real : AccountKind::other;

  if (const std::optional<double> fixed = stack_method_profit(s.method)) {
    s.martingale_profit = *fixed;
  } else {
    out << "Unknown stack method: " << s.stack_method << '\n';
  }

  s.required_losses_to_switch = loss_threshold(s.time_period);
  out << "required_losses_to_switch: " << s.required_losses_to_switch << '\n';
  return s;
}

std::vector<std::string> setting_hints(const Settings& settings) {
  std::vector<std::string> hints;
  hint_case(hints, "TRADE_TYPE", settings.trade_type, "call", "put");
  if (settings.method == StackMethod::other) {
    for (const StackMethodRow& row : kStackMethods) {
      hint_case(hints, "STACK_METHOD", settings.stack_method, row.name, "an unknown method");
    }
  }
  if (settings.bot_version && settings.edition == Edition::none) {
    for (const EditionRow& row : kEditions) {
      hint_case(hints, "BOT_VERSION", *settings.bot_version, row.name, "no edition");
    }
  }
  hint_case(hints, "BOT_TYPE", settings.bot_type, "real", "an account whose page is not reloaded");
  return hints;
}

}  // namespace velmora::session
