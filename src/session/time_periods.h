// The expiry periods: each code's display text on the page's expiry control and its length.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct TimePeriod {
  std::string_view code;     // "M1", also the label of the entry in the page's expiry selector
  std::string_view display;  // "00:01:00", what the expiry control shows while the period is set
  int seconds;               // 60
};

// The period of an exact, case-sensitive code; nothing for any other text.
std::optional<TimePeriod> find_time_period(std::string_view code);

// Consecutive losses after which the Slide style turns the direction; 5 for a missing or unknown code.
int loss_threshold(const std::optional<std::string>& code);

}  // namespace velmora
