// The status file shared with the controller: the one writer of its TRADE_STATUS line and its readers.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace velmora {

// The status file's name, relative to the working folder.
inline const std::filesystem::path kStatusFile = "default_values.txt";

// Rewrites every TRADE_STATUS line of the status file with the given status, keeping the controller's
// other lines as they are. Throws std::runtime_error naming the file when it is missing or cannot be read
// or written; the file is never left empty or partial.
void update_trade_status(std::string_view trade_status, const std::filesystem::path& file = kStatusFile);

// The write rule over a given way of reading and replacing the file: read, rebuild, read again, and
// rebuild from the newer content while it keeps changing (a bounded number of times), so a controller's
// write that lands meanwhile is kept; then replace. update_trade_status is this over the real file.
void rewrite_trade_status(std::string_view trade_status, const std::function<std::string()>& read,
                          const std::function<void(const std::string&)>& replace);

// True when a TRADE_STATUS line says "resume"; false also when the file is missing or unreadable.
bool check_resume_status(const std::filesystem::path& file = kStatusFile);

// True when a TRADE_STATUS line says "pause". Throws std::runtime_error naming the file when it is
// missing or cannot be read.
bool pause_requested(const std::filesystem::path& file = kStatusFile);

}  // namespace velmora
