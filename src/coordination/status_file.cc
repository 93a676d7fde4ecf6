#include "coordination/status_file.h"

#include <iostream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "coordination/status_lines.h"
#include "platform/atomic_file.h"
#include "platform/line_end.h"
#include "text/agent_name.h"

namespace velmora::coordination {
namespace {

using text::kAgentName;

// How often a write starts over because the controller changed the file while it was being rebuilt.
// The controller writes seldom, so running out of rebuilds means it is writing in a tight loop; the
// last rebuild is then written anyway rather than holding the agent up.
constexpr int kMaxRebuilds = 20;
constexpr std::chrono::milliseconds kReReadInterval{25};

struct Notices {
  StatusNoticeSink sink;
  unsigned said = 0;  // one bit per StatusNotice
};

Notices& notices() {
  static Notices state;
  return state;
}

std::string named(const std::filesystem::path& file) {
  return "the status file '" + file.string() + "'";
}

// The controller owns the file: a missing one is an error, never a reason to create it.
StatusText read_once(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) throw std::runtime_error(named(file) + " does not exist");
  StatusText text = inspect_status_text(platform::read_file(file, kMaxStatusFileBytes));
  if (text.encoding != TextEncoding::utf8) {
    throw std::runtime_error(named(file) + " is " + std::string(encoding_name(text.encoding)) +
                             " text, which the agent cannot rewrite without mangling it; save it as UTF-8 "
                             "(or plain ASCII)");
  }
  return text;
}

}  // namespace

void say_once(StatusNotice kind, const std::string& line) {
  Notices& state = notices();
  const unsigned bit = 1u << static_cast<unsigned>(kind);
  if ((state.said & bit) != 0) return;
  state.said |= bit;
  if (state.sink) {
    state.sink(line);
  } else {
    std::cerr << kAgentName << ": " << line << std::endl;
  }
}

StatusNoticeScope::StatusNoticeScope(StatusNoticeSink sink)
    : previous_sink_(std::exchange(notices().sink, std::move(sink))),
      previous_said_(std::exchange(notices().said, 0u)) {}

StatusNoticeScope::~StatusNoticeScope() {
  notices().sink = std::move(previous_sink_);
  notices().said = previous_said_;
}

StatusText read_status_file(const std::filesystem::path& file, std::chrono::milliseconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  for (;;) {
    StatusText text = read_once(file);
    if (has_trade_status_line(text.body) || std::chrono::steady_clock::now() >= until) return text;
    std::this_thread::sleep_for(kReReadInterval);
  }
}

std::optional<std::string> rebuild_trade_status(std::string_view trade_status,
                                                const std::function<StatusText()>& read) {
  StatusText seen = read();
  for (int rebuilds = 0;; ++rebuilds) {
    if (!has_trade_status_line(seen.body)) return std::nullopt;
    std::string rewritten = with_trade_status(seen.body, trade_status, platform::kLineEnd);
    // A controller's "pause" or "resume" written since the first read must not be undone by a stale copy.
    StatusText latest = read();
    const bool same = latest.body == seen.body && latest.byte_order_mark == seen.byte_order_mark;
    if (same || rebuilds == kMaxRebuilds) {
      if (!same) {
        if (!has_trade_status_line(latest.body)) return std::nullopt;
        rewritten = with_trade_status(latest.body, trade_status, platform::kLineEnd);
      }
      return latest.byte_order_mark ? std::string(kUtf8ByteOrderMark) + rewritten : rewritten;
    }
    seen = std::move(latest);
  }
}

void update_trade_status(std::string_view trade_status, const std::filesystem::path& file,
                         std::chrono::milliseconds patience) {
  const platform::FreshContent fresh = [&]() -> std::optional<std::string> {
    return rebuild_trade_status(trade_status, [&file, patience] { return read_status_file(file, patience); });
  };
  switch (platform::replace_file(file, fresh)) {
    case platform::ReplaceOutcome::replaced:
      break;
    case platform::ReplaceOutcome::given_up:
      say_once(StatusNotice::left_without_status_line,
               named(file) + " has no TRADE_STATUS line, so \"" + std::string(trade_status) +
                   "\" was not written and the file is left as it is; the agent writes statuses only into "
                   "a TRADE_STATUS line");
      break;
    case platform::ReplaceOutcome::rewritten_in_place:
      say_once(StatusNotice::rewritten_in_place,
               named(file) +
                   " was held open by another program for two seconds, so it was rewritten in "
                   "place; a reader at that moment may have read it half-written");
      break;
  }
}

void update_trade_status(TradeStatus trade_status, const std::filesystem::path& file,
                         std::chrono::milliseconds patience) {
  update_trade_status(trade_status_text(trade_status), file, patience);
}

bool resume_requested(const std::filesystem::path& file, std::chrono::milliseconds patience) {
  return says_trade_status(read_status_file(file, patience).body, trade_status_text(TradeStatus::resume));
}

bool pause_requested(const std::filesystem::path& file, std::chrono::milliseconds patience) {
  const StatusText text = read_status_file(file, patience);
  if (!has_trade_status_line(text.body)) {
    say_once(StatusNotice::no_pause_without_status_line,
             named(file) + " has no TRADE_STATUS line, so no pause can be asked for through it");
    return false;
  }
  return says_trade_status(text.body, trade_status_text(TradeStatus::pause));
}

bool held_in_pause(const std::filesystem::path& file, std::chrono::milliseconds patience) {
  try {
    const StatusText text = read_status_file(file, patience);
    return says_trade_status(text.body, trade_status_text(TradeStatus::hold_pause));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace velmora::coordination
