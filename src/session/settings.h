// The agent's configuration: read once from a snapshot of the process environment at start-up, with the
// values derived from it (the martingale profit of the stack method, the loss threshold of the period).
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "platform/environment_names.h"

namespace velmora {

// Variable name -> text, as the process environment held it at start-up; names are told apart as the
// system tells them apart (on Windows without regard to case).
using Environment = std::map<std::string, std::string, platform::EnvironmentNameLess>;

// The snapshot of a process environment's "NAME=value" entries (the C runtime's environ, ended by a null
// entry). Windows' per-drive folder entries, whose name starts with "=", are left out; of two names the
// system takes as one, the first stands.
Environment environment_from(const char* const* entries);

struct Settings {
  double base_amount = 1;           // TRADE_AMOUNT
  double profit_percent = 0.92;     // PROFIT_PERCENT, the payout rate as a fraction; always above 0
  double martingale_profit = 0;     // from STACK_METHOD, or MARTINGALE_PROFIT for an unknown method
  std::string trade_type = "call";  // TRADE_TYPE, the first direction
  std::string trade_style = "Oscillate";
  double trade_capital = 0;  // 0 or less: not set
  std::string stack_method = "Nuvra";
  double target_profit = 1;
  std::optional<std::string> time_period;  // TIME_PERIOD code
  std::optional<std::string> bot_version;  // edition: "amber", "cobalt", "indigo"
  std::string bot_type = "real";
  int required_losses_to_switch = 5;  // loss threshold of the time period
  bool resume_session = false;  // RESUME_SESSION=1: continue a session that ended without an orderly end
};

// Reads every setting, derives the martingale profit and the loss threshold, and prints to out
// "Unknown stack method: <text>" (only for a method outside the four) and "required_losses_to_switch: <n>".
// Throws ConfigError naming the variable and quoting its text when a number setting is set but empty or
// not a number, or when the payout rate is 0 or less; nothing is printed then.
Settings read_settings(const Environment& env, std::ostream& out);

// True for the editions that read the payout rate from the page at start-up ("cobalt", "indigo") instead
// of taking PROFIT_PERCENT.
bool reads_rate_from_page(const Settings& settings);

// The TIME_PERIOD code as set, for the page layer, which is built before the settings are read.
std::optional<std::string> time_period_setting(const Environment& env);

// Refuses a payout rate of 0 or less read from the page, as read_settings refuses such a PROFIT_PERCENT:
// the stake ladder divides by it. Throws ConfigError.
void require_positive_page_payout_rate(double profit_percent);

}  // namespace velmora
