#include "session/time_periods.h"

#include <array>

namespace velmora {
namespace {

struct PeriodRow {
  TimePeriod period;
  int loss_threshold;
};

constexpr std::array<PeriodRow, 9> kPeriods{{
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

constexpr int kUnknownPeriodThreshold = 5;

}  // namespace

std::optional<TimePeriod> find_time_period(std::string_view code) {
  for (const auto& row : kPeriods) {
    if (row.period.code == code) return row.period;
  }
  return std::nullopt;
}

int loss_threshold(const std::optional<std::string>& code) {
  if (!code) return kUnknownPeriodThreshold;
  for (const auto& row : kPeriods) {
    if (row.period.code == *code) return row.loss_threshold;
  }
  return kUnknownPeriodThreshold;
}

}  // namespace velmora
