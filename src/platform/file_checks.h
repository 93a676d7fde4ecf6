// File checks and steps for unpacking untrusted archives: links the system resolves silently
// (symbolic links, and on Windows junctions and other reparse points), and data flushed to disk.
#pragma once

#include <filesystem>

namespace velmora::platform {

// Whether path itself (not what it points to) is a symbolic link or, on Windows, any reparse point.
// False when nothing is there.
bool is_link_or_reparse_point(const std::filesystem::path& path);

// Forces file's written data to disk before it is renamed into place. Throws std::runtime_error.
void flush_to_disk(const std::filesystem::path& file);

}  // namespace velmora::platform
