// Fuzzes the reading of the heartbeat a later start takes its wait from, over any text and over heartbeats
// as the agent writes them: a due time is taken only when it is no more than the longest wait after the
// heartbeat's write and after now, whatever else the text says; a note is one line; and every UTC time
// read back is written again as the same text, so no date past the clock's range wraps around.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "coordination/heartbeat.h"
#include "fuzz_check.h"
#include "text/utc_time.h"

namespace {

using velmora::fuzz::require;
namespace coordination = velmora::coordination;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

const std::int64_t kLastMillisecond =
    std::chrono::floor<milliseconds>(system_clock::time_point::max()).time_since_epoch().count();

// A moment the clock can hold, from 1970 on, to the millisecond.
system_clock::time_point pick_time(FuzzedDataProvider& input) {
  return system_clock::time_point{
      milliseconds(input.ConsumeIntegralInRange<std::int64_t>(0, kLastMillisecond))};
}

// Whole milliseconds hold every difference of two times from 1970 to the clock's last.
std::int64_t ms_between(system_clock::time_point from, system_clock::time_point to) {
  return std::chrono::duration_cast<milliseconds>(to - from).count();
}

void check_reading(std::string_view heartbeat, const coordination::DueReading& reading, seconds longest,
                   system_clock::time_point now) {
  require(reading.note.find_first_of("\r\n") == std::string::npos, "a note runs over more than one line");
  if (!reading.due) return;
  require(reading.note.empty(), "a due time that was taken came with a note");
  const std::string due_text = velmora::text::utc_time_text(*reading.due);
  require(heartbeat.find("RESULT_DUE: ") != std::string_view::npos &&
              heartbeat.find(due_text) != std::string_view::npos,
          "a due time was taken that the heartbeat does not spell");
  require(heartbeat.find("STATE: waiting_result") != std::string_view::npos,
          "a due time was taken from a heartbeat that was not waiting for a result");
  const std::int64_t longest_ms = std::chrono::duration_cast<milliseconds>(longest).count();
  require(ms_between(now, *reading.due) <= longest_ms,
          "a due time more than the longest wait from now was taken");
  const std::size_t updated_at = heartbeat.find("UPDATED: ");
  require(updated_at != std::string_view::npos, "a due time was taken from a heartbeat with no UPDATED line");
}

// Any text the parser accepts is exactly what utc_time_text writes for the time it gives.
void check_utc_round_trip(std::string_view text) {
  if (const std::optional<system_clock::time_point> time = velmora::text::parse_utc_time(text)) {
    require(velmora::text::utc_time_text(*time) == text, "a UTC time read back is written as another text");
  }
}

// A heartbeat as the agent writes it, waiting for a result due some time after its write.
void check_written(FuzzedDataProvider& input, seconds longest) {
  const system_clock::time_point updated = pick_time(input);
  const system_clock::time_point due = pick_time(input);
  const system_clock::time_point now = pick_time(input);
  const std::string heartbeat =
      coordination::heartbeat_text(input.ConsumeIntegral<int>(),
                                   {coordination::AgentActivity::waiting_result, input.ConsumeIntegral<int>(),
                                    due, input.ConsumeRandomLengthString(32), input.ConsumeIntegral<int>()},
                                   updated);
  const coordination::DueReading reading = coordination::awaited_result_due(heartbeat, longest, now);
  check_reading(heartbeat, reading, longest, now);
  const std::int64_t longest_ms = std::chrono::duration_cast<milliseconds>(longest).count();
  const bool within = ms_between(updated, due) <= longest_ms && ms_between(now, due) <= longest_ms;
  if (within) {
    require(reading.due == due, "a due time within the longest wait was not read back as written");
  } else {
    require(!reading.due && !reading.note.empty(),
            "a due time beyond the longest wait was not refused with a note");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider input(bytes, size);
  const seconds longest{input.ConsumeIntegralInRange<std::int64_t>(0, 2 * 24 * 3600)};
  if (input.ConsumeBool()) {
    check_written(input, longest);
    return 0;
  }
  const system_clock::time_point now = pick_time(input);
  const std::string heartbeat = input.ConsumeRemainingBytesAsString();
  check_reading(heartbeat, coordination::awaited_result_due(heartbeat, longest, now), longest, now);
  check_utc_round_trip(heartbeat);
  // Each line's value on its own, as the reader takes it after "KEY: ".
  for (std::size_t start = 0; start < heartbeat.size();) {
    std::size_t end = heartbeat.find_first_of("\r\n", start);
    if (end == std::string::npos) end = heartbeat.size();
    const std::string_view line = std::string_view(heartbeat).substr(start, end - start);
    if (const std::size_t colon = line.find(": "); colon != std::string_view::npos)
      check_utc_round_trip(line.substr(colon + 2));
    start = end + 1;
  }
  return 0;
}
