// Replacing a file's whole content by writing a temporary file beside it and renaming that over it, so
// that a reader sees the old content or the new one; and reading a file whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::platform {

// Asked before every attempt for the content to write, so that an attempt made after a wait writes from
// what the file holds by then. std::nullopt gives the replace up and leaves the file as it is.
using FreshContent = std::function<std::optional<std::string>()>;

enum class ReplaceOutcome {
  replaced,            // renamed over the file
  rewritten_in_place,  // renames were refused for too long; a reader may have caught it half-way
  given_up,            // the content source said to leave the file as it is
};

// A target that is a symbolic link (on Windows any reparse point that leads to a file) is written
// through: the temporary file is made beside the file the link leads to and renamed over that file,
// so the link and everyone who reads through it see the new content. A target that is not a regular
// file (a folder, FIFO, device or socket) is refused without being opened.
//
// Writes the content to a temporary file beside target, flushes it to disk, renames it over target and
// then sets target's last-write time to now, so a watcher of last-write changes in the folder sees the
// write (to such a watcher a rename alone is only a rename). On Windows a rename refused because a reader
// holds target open is tried again, with fresh content, for about two seconds; after that the content is
// written into target in place. Throws std::runtime_error naming the file and the reason; target is left
// as it was when the replace fails.
ReplaceOutcome replace_file(const std::filesystem::path& target, const FreshContent& content);

// The same with content that does not change between attempts.
ReplaceOutcome replace_file(const std::filesystem::path& target, std::string_view content);

// The same for a file that is the agent's own, such as the heartbeat, which nobody else has reason to
// link elsewhere: a symbolic link (any reparse point on Windows) at target is replaced itself by the new
// file and what it leads to is never opened nor changed. A folder, FIFO, device or socket is refused.
ReplaceOutcome replace_own_file(const std::filesystem::path& target, std::string_view content);

inline constexpr std::uint64_t kAnySize = std::numeric_limits<std::uint64_t>::max();

// Reads a whole regular file as bytes, through symbolic links. A folder, FIFO, device or socket is
// refused by its kind before anything could block on it, and a file of more than max_bytes by its
// size. Throws std::runtime_error naming the file and the reason when it cannot be read.
std::string read_file(const std::filesystem::path& file, std::uint64_t max_bytes = kAnySize);

}  // namespace velmora::platform
