// Unpacking a downloaded ZIP archive without trusting it: every entry is checked before anything is
// written, and every file lands inside the target folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "browser/https_download.h"

namespace velmora::browser {

struct ExtractionLimits {
  std::size_t max_entries = 500;
  std::uint64_t max_bytes = kMaxDownloadBytes;  // all entries together, uncompressed
};

// The relative path an entry name stands for. Throws std::runtime_error saying why for an empty
// name, an absolute path, a drive letter or other colon, a backslash, a NUL or other control
// character, and empty, "." or ".." components.
std::filesystem::path checked_entry_path(std::string_view name);

// Extracts every entry of archive into target (created when missing), replacing files of the same
// name. When top_folder is given, every entry must lie in that folder of the archive. Refuses, before
// writing anything, an archive that cannot be read, has more than max_entries entries, holds a bad
// name, a duplicate, a symbolic link or other special file, an encrypted entry, or announces more
// than max_bytes; stops when the entries actually inflate beyond it. Throws std::runtime_error.
void extract_archive(const std::filesystem::path& archive, const std::filesystem::path& target,
                     const ExtractionLimits& limits = {}, std::string_view top_folder = {});

}  // namespace velmora::browser
