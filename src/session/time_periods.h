// The expiry periods: each code's display text on the page's expiry control and its length. Kept in
// the header so that the page adapter reads the same table without linking the session.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::session {

struct TimePeriod {
  std::string_view code;     // "M1", also the label of the entry in the page's expiry selector
  std::string_view display;  // "00:01:00", what the expiry control shows while the period is set
  int seconds;               // 60
};

namespace time_periods_detail {

struct PeriodRow {
  TimePeriod period;
  int loss_threshold;
};

inline constexpr std::array<PeriodRow, 9> kPeriods{{
    {{"S5", "00:00:05", 5}, 4},
    {{"S15", "00:00:15", 15}, 4},
    {{"S30", "00:00:30", 30}, 3},
    {{"M1", "00:01:00", 60}, 3},
    {{"M3", "00:03:00", 180}, 2},
    {{"M5", "00:05:00", 300}, 2},
    {{"M30", "00:30:00", 1800}, 2},
    {{"H1", "01:00:00", 3600}, 1},
    {{"H4", "04:00:00", 14400}, 1},
}};

inline constexpr int kUnknownPeriodThreshold = 5;

}  // namespace time_periods_detail

// Every period, shortest first.
inline std::array<TimePeriod, time_periods_detail::kPeriods.size()> time_periods() {
  std::array<TimePeriod, time_periods_detail::kPeriods.size()> periods{};
  for (std::size_t i = 0; i < periods.size(); ++i) periods[i] = time_periods_detail::kPeriods[i].period;
  return periods;
}

// "S5, S15, ..., H4", for messages.
inline std::string time_period_codes() {
  std::string codes;
  for (const auto& row : time_periods_detail::kPeriods) {
    if (!codes.empty()) codes += ", ";
    codes += row.period.code;
  }
  return codes;
}

// The period of an exact, case-sensitive code; nothing for any other text.
inline std::optional<TimePeriod> find_time_period(std::string_view code) {
  for (const auto& row : time_periods_detail::kPeriods) {
    if (row.period.code == code) return row.period;
  }
  return std::nullopt;
}

// Consecutive losses after which the Slide style turns the direction; 5 for a missing or unknown code.
inline int loss_threshold(const std::optional<std::string>& code) {
  if (!code) return time_periods_detail::kUnknownPeriodThreshold;
  for (const auto& row : time_periods_detail::kPeriods) {
    if (row.period.code == *code) return row.loss_threshold;
  }
  return time_periods_detail::kUnknownPeriodThreshold;
}

}  // namespace velmora::session
