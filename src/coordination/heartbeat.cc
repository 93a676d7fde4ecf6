#include "coordination/heartbeat.h"

#include <exception>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/line_end.h"
#include "text/one_line.h"
#include "text/quoted.h"
#include "text/trim.h"
#include "text/utc_time.h"

namespace velmora::coordination {
namespace {

void add_line(std::string& text, std::string_view key, const std::string& value) {
  text += key;
  text += ": ";
  text += text::one_line(value);
  text += platform::kLineEnd;
}

}  // namespace

std::string_view activity_text(AgentActivity activity) {
  switch (activity) {
    case AgentActivity::attaching:
      return "attaching";
    case AgentActivity::trading:
      return "trading";
    case AgentActivity::waiting_result:
      return "waiting_result";
    case AgentActivity::paused:
      return "paused";
    case AgentActivity::holding:
      return "holding";
    case AgentActivity::window:
      return "window";
    case AgentActivity::ending:
      return "ending";
  }
  return "ending";
}

std::string heartbeat_text(long pid, const HeartbeatState& state, std::chrono::system_clock::time_point now) {
  std::string text;
  add_line(text, "PID", std::to_string(pid));
  add_line(text, "STATE", std::string(activity_text(state.activity)));
  add_line(text, "TRADE", state.trade > 0 ? std::to_string(state.trade) : "");
  add_line(text, "RESULT_DUE", state.result_due ? text::utc_time_text(*state.result_due) : "");
  add_line(text, "WINDOW", state.window);
  add_line(text, "LAST_BOOKED", state.last_booked > 0 ? std::to_string(state.last_booked) : "");
  add_line(text, "HOLD_REASON", state.hold_reason);
  add_line(text, "UPDATED", text::utc_time_text(now));
  return text;
}

DueReading awaited_result_due(std::string_view heartbeat, std::chrono::seconds longest_wait,
                              std::chrono::system_clock::time_point now) {
  std::string state;
  std::string due_text;
  std::string updated_text;
  std::size_t start = 0;
  while (start < heartbeat.size()) {
    std::size_t end = heartbeat.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = heartbeat.size();
    const std::string_view line = heartbeat.substr(start, end - start);
    const std::size_t colon = line.find(": ");
    if (colon != std::string_view::npos) {
      const std::string_view key = line.substr(0, colon);
      const std::string value(text::trim(line.substr(colon + 2)));
      if (key == "STATE") state = value;
      if (key == "RESULT_DUE") due_text = value;
      if (key == "UPDATED") updated_text = value;
    }
    start = end + 1;
  }
  if (state != activity_text(AgentActivity::waiting_result) || due_text.empty()) return {};
  const auto not_awaited = [&](const std::string& why) {
    return DueReading{std::nullopt, "the last heartbeat's RESULT_DUE " + text::quoted(due_text) + " " + why +
                                        "; its trade's result is not waited for"};
  };
  const std::optional<std::chrono::system_clock::time_point> due = text::parse_utc_time(due_text);
  if (!due) return not_awaited("is not a time");
  const std::optional<std::chrono::system_clock::time_point> updated = text::parse_utc_time(updated_text);
  if (!updated)
    return not_awaited("comes with an UPDATED " + text::quoted(updated_text) + " that is not a time");
  const std::string longest = std::to_string(longest_wait.count()) + " s";
  // Distances, in whole seconds rounded up, so that no sum can pass the clock's range.
  const auto beyond = [&](std::chrono::system_clock::time_point from) {
    return std::chrono::ceil<std::chrono::seconds>(*due - from) > longest_wait;
  };
  if (beyond(*updated)) return not_awaited("is more than " + longest + " after its UPDATED " + updated_text);
  if (beyond(now)) return not_awaited("is more than " + longest + " after now, " + text::utc_time_text(now));
  return {due, ""};
}

Heartbeat::Heartbeat(std::filesystem::path file, long pid, std::ostream& err, Clock clock)
    : file_(std::move(file)), pid_(pid), err_(err), clock_(std::move(clock)) {}

void Heartbeat::set(const HeartbeatState& state) {
  step_ = state;
  started_ = true;
  if (!in_window_) shown_ = step_;
  write();
}

void Heartbeat::refresh() {
  if (started_) write();
}

void Heartbeat::window(const std::string& title, bool shown) {
  in_window_ = shown;
  shown_ = step_;
  if (shown) {
    shown_.activity = AgentActivity::window;
    shown_.window = title;
    shown_.result_due.reset();
  }
  started_ = true;
  write();
}

void Heartbeat::write() {
  try {
    platform::replace_own_file(file_, heartbeat_text(pid_, shown_, clock_()));
  } catch (const std::exception& e) {
    if (!warned_) {
      warned_ = true;
      err_ << "velmora-agent: the heartbeat cannot be written: " << text::one_line(e.what())
           << "; trading goes on without it" << std::endl;
    }
  }
}

}  // namespace velmora::coordination
