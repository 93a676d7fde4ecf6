// The agent's configuration: read once from a snapshot of the process environment at start-up, each
// setting judged by its one rule, the choices among fixed values parsed once, and the values derived from
// them (the martingale profit of the stack method, the loss threshold of the period).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment_names.h"
#include "session/balance_check.h"
#include "session/time_periods.h"

namespace velmora::session {

// Variable name -> text, as the process environment held it at start-up; names are told apart as the
// system tells them apart (on Windows without regard to case).
using Environment = std::map<std::string, std::string, platform::EnvironmentNameLess>;

// The snapshot of a process environment's "NAME=value" entries (the C runtime's environ, ended by a null
// entry). Windows' per-drive folder entries, whose name starts with "=", are left out; of two names the
// system takes as one, the first stands.
Environment environment_from(const char* const* entries);

enum class TradeStyle : std::uint8_t { oscillate, slide };
// Any text outside the four is no error: MARTINGALE_PROFIT applies then.
enum class StackMethod : std::uint8_t { nuvra, mart, nuvra_x, mart_x, other };
// none: BOT_VERSION absent or any other text, which selects no edition step.
enum class Edition : std::uint8_t { none, amber, cobalt, indigo };
// real: the stop tests reload the page before their end window; any other BOT_TYPE does not.
enum class AccountKind : std::uint8_t { real, other };

struct Settings {
  double base_amount = 1;           // TRADE_AMOUNT
  double profit_percent = 0.92;     // PROFIT_PERCENT, the payout rate as a fraction; above 0, at most 1
  double martingale_profit = 0;     // from STACK_METHOD, or MARTINGALE_PROFIT for an unknown method
  std::string trade_type = "call";  // TRADE_TYPE, the first direction
  TradeStyle style = TradeStyle::oscillate;
  std::optional<double> trade_capital;  // no value: not set (0 or less), the balance once confirmed
  StackMethod method = StackMethod::nuvra;
  double target_profit = 1;
  std::optional<TimePeriod> period;  // always set once read_settings returns
  Edition edition = Edition::none;
  AccountKind account = AccountKind::real;
  int required_losses_to_switch = 5;  // loss threshold of the time period
  bool resume_session = false;  // RESUME_SESSION=1: continue a session that ended without an orderly end
  // The operator's limits; no value: not set, the session runs as without them.
  std::optional<double> max_stake;         // MAX_STAKE: no order above it
  std::optional<double> max_session_loss;  // MAX_SESSION_LOSS: no order whose loss takes the net loss past it
  std::optional<double> min_payout_rate;   // MIN_PAYOUT_RATE: a fraction like PROFIT_PERCENT
  BalanceCheck balance_check = BalanceCheck::stop;  // BALANCE_CHECK

  // The texts as given, for messages.
  std::string trade_style = "Oscillate";
  std::string stack_method = "Nuvra";
  std::optional<std::string> time_period;  // TIME_PERIOD code; always set once read_settings returns
  std::optional<std::string> bot_version;
  std::string bot_type = "real";
  // The settings' environment texts as a JSON object, as the record keeps them (set by the agent).
  std::string recorded_as;
};

// The names of every setting, in the order they are read.
std::vector<std::string_view> setting_names();

// "Nuvra", "Mart", "Nuvra X", "Mart X"; "" for other.
std::string_view stack_method_name(StackMethod method);
// The martingale profit a known method fixes; nothing for other.
std::optional<double> stack_method_profit(StackMethod method);
// "Nuvra, Mart, Nuvra X, Mart X", for messages.
std::string stack_method_names();

// Reads every setting, judges each by its rule, derives the martingale profit and the loss threshold, and
// prints to out "Unknown stack method: <text>" (only for a method outside the four) and
// "required_losses_to_switch: <n>". Throws ConfigError naming the variable and quoting its text when a
// setting cannot mean what a session trades with: a number that is set but empty, not a number or not
// finite; a base stake below a cent or finer than a cent; a payout rate not above 0 or above 1; a negative
// martingale profit or target profit; a trade style other than the two; a TIME_PERIOD missing or none of
// the codes; a MAX_STAKE or MAX_SESSION_LOSS below a cent, finer than a cent or below the base stake (no
// order could go); a MIN_PAYOUT_RATE not above 0 or above 1. Nothing is printed then.
Settings read_settings(const Environment& env, std::ostream& out);

// Values that are kept as the agent has always taken them but that look like a slip, a case difference
// from a value that means something: one sentence each.
std::vector<std::string> setting_hints(const Settings& settings);

// True for the editions that read the payout rate from the page at start-up ("cobalt", "indigo") instead
// of taking PROFIT_PERCENT.
bool reads_rate_from_page(const Settings& settings);

// The TIME_PERIOD code as set, for the page layer, which is built before the settings are read.
std::optional<std::string> time_period_setting(const Environment& env);

// Refuses a payout rate of 0 or less read from the page, as read_settings refuses such a PROFIT_PERCENT:
// the stake ladder divides by it. Throws ConfigError.
void require_positive_page_payout_rate(double profit_percent);

}  // namespace velmora::session
