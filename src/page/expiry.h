// The trade's expiry period on the page: what the configured period looks like on the expiry control,
// how long period-bound waits may take, and putting the control right at the start of every cycle.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "webdriver/session.h"

namespace velmora::page {

struct PeriodTiming {
  std::string expected_display;      // "00:01:00" for "M1"
  int period_seconds;                // 60 for "M1"
  std::chrono::seconds wait_budget;  // period seconds + 1
};

// The timing of the configured code. Throws std::runtime_error "Invalid time period" when the setting is
// missing or not exactly one of the nine codes.
PeriodTiming wait_time(const std::optional<std::string>& time_period);

// Makes the expiry control show the configured period: when it shows anything else, opens the selector
// and clicks every entry labelled with the code; then clicks the site header. An unreachable element
// (absent, not present within the wait budget, or covered) ends the session through the page-failure stop.
void time_period_check(webdriver::Session& session, const std::optional<std::string>& time_period,
                       std::ostream& console);

}  // namespace velmora::page
