// The status file shared with the controller: the one writer of its TRADE_STATUS line and its readers.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "coordination/status_text.h"
#include "coordination/trade_status.h"

namespace velmora::coordination {

// The status file's name, relative to the working folder.
inline const std::filesystem::path kStatusFile = "default_values.txt";

// How long a read that finds the file empty or without a TRADE_STATUS line, as a controller's write
// caught half-way looks, keeps reading it again before taking it as it is.
inline constexpr std::chrono::milliseconds kHalfWrittenPatience{1000};

// The controller keeps a few short lines in the file; anything much larger is not a status file, and
// reading and rewriting it at every status would hold the agent up.
inline constexpr std::uint64_t kMaxStatusFileBytes = std::uint64_t{1} << 20;

// The file's text, the UTF-8 byte-order mark read past. A read that comes back empty or without a
// TRADE_STATUS line is read again until it has one or patience has passed. A symbolic link is read
// through. Throws std::runtime_error naming the file when it is missing, is a folder, FIFO, device or
// other file that is not a regular one, is larger than kMaxStatusFileBytes, cannot be read, or is UTF-16.
StatusText read_status_file(const std::filesystem::path& file = kStatusFile,
                            std::chrono::milliseconds patience = kHalfWrittenPatience);

// Rewrites every TRADE_STATUS line of the status file with the given status, keeping the controller's
// other lines and a byte-order mark as they are. Each attempt reads the file afresh. A file that still
// has no TRADE_STATUS line after the patience of read_status_file is not written: it is left as it is
// and that is said once. A write that had to go in place is said once too. Throws std::runtime_error
// naming the file for everything read_status_file refuses and when it cannot be written. A symbolic
// link is written through: the file it leads to gets the new content and the link stays.
void update_trade_status(std::string_view trade_status, const std::filesystem::path& file = kStatusFile,
                         std::chrono::milliseconds patience = kHalfWrittenPatience);
// The same for one of the statuses the agent writes: the way every status of the agent is written.
void update_trade_status(TradeStatus trade_status, const std::filesystem::path& file = kStatusFile,
                         std::chrono::milliseconds patience = kHalfWrittenPatience);

// The write rule over a given way of reading the file: read, rebuild, read again, and rebuild from the
// newer content while it keeps changing (a bounded number of times), so a controller's write that lands
// meanwhile is kept. Returns the bytes to write, byte-order mark included, or std::nullopt when the last
// read has no TRADE_STATUS line: such a file is never written back.
std::optional<std::string> rebuild_trade_status(std::string_view trade_status,
                                                const std::function<StatusText()>& read);

// True when a TRADE_STATUS line says "resume". Throws std::runtime_error naming the file when it is
// missing, cannot be read, or is UTF-16; the pause hold polls this and says a failure that lasts.
bool resume_requested(const std::filesystem::path& file = kStatusFile,
                      std::chrono::milliseconds patience = kHalfWrittenPatience);

// True when a TRADE_STATUS line says "pause". A file that has no TRADE_STATUS line, after the patience of
// read_status_file, holds no pause, and that is said once. Throws std::runtime_error naming the file when
// it is missing, cannot be read, or is UTF-16.
bool pause_requested(const std::filesystem::path& file = kStatusFile,
                     std::chrono::milliseconds patience = kHalfWrittenPatience);

// True when a TRADE_STATUS line says "hold_pause": the agent was held in a pause when its last start
// ended. A missing or unreadable file holds no pause.
bool held_in_pause(const std::filesystem::path& file = kStatusFile,
                   std::chrono::milliseconds patience = kHalfWrittenPatience);

// Where the status file's notices go: one line each, never more than once per kind in a process
// (or per scope below). Standard error unless a scope sets another sink.
enum class StatusNotice {
  left_without_status_line,
  no_pause_without_status_line,
  rewritten_in_place,
  unreadable_while_held
};
using StatusNoticeSink = std::function<void(const std::string& line)>;

// Says the line once for its kind.
void say_once(StatusNotice kind, const std::string& line);

// Sends the notices to a sink of its own and forgets which were said, for as long as it lives.
class StatusNoticeScope {
 public:
  explicit StatusNoticeScope(StatusNoticeSink sink);
  StatusNoticeScope(const StatusNoticeScope&) = delete;
  StatusNoticeScope& operator=(const StatusNoticeScope&) = delete;
  ~StatusNoticeScope();

 private:
  StatusNoticeSink previous_sink_;
  unsigned previous_said_;
};

}  // namespace velmora::coordination
