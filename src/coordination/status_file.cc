#include "coordination/status_file.h"

#include <stdexcept>
#include <system_error>

#include "coordination/status_lines.h"
#include "platform/atomic_file.h"
#include "platform/line_end.h"

namespace velmora {
namespace {

// How often a write starts over because the controller changed the file while it was being rebuilt.
// The controller writes seldom, so running out of rebuilds means it is writing in a tight loop; the
// last rebuild is then written anyway rather than holding the agent up.
constexpr int kMaxRebuilds = 20;

// The controller owns the file: a missing one is an error, never a reason to create it.
std::string read_status_file(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    throw std::runtime_error("the status file '" + file.string() + "' does not exist");
  }
  return platform::read_file(file);
}

}  // namespace

void rewrite_trade_status(std::string_view trade_status, const std::function<std::string()>& read,
                          const std::function<void(const std::string&)>& replace) {
  std::string seen = read();
  for (int rebuilds = 0;; ++rebuilds) {
    std::string rewritten = with_trade_status(seen, trade_status, platform::kLineEnd);
    // A controller's "pause" or "resume" written since the first read must not be undone by a stale copy.
    std::string latest = read();
    if (latest == seen || rebuilds == kMaxRebuilds) {
      if (latest != seen) rewritten = with_trade_status(latest, trade_status, platform::kLineEnd);
      replace(rewritten);
      return;
    }
    seen = std::move(latest);
  }
}

void update_trade_status(std::string_view trade_status, const std::filesystem::path& file) {
  rewrite_trade_status(
      trade_status, [&file] { return read_status_file(file); },
      [&file](const std::string& content) { platform::replace_file(file, content); });
}

bool check_resume_status(const std::filesystem::path& file) {
  try {
    return says_trade_status(read_status_file(file), "resume");
  } catch (const std::exception&) {
    // While the agent holds, a file that is briefly missing or unreadable is simply no resume yet.
    return false;
  }
}

bool pause_requested(const std::filesystem::path& file) {
  return says_trade_status(read_status_file(file), "pause");
}

}  // namespace velmora
