// Unpacking a downloaded ZIP archive without trusting it: every entry is checked before anything is
// written, and every file lands inside the target folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string_view>

#include "browser/https_download.h"

namespace velmora::browser {

struct ExtractionLimits {
  std::size_t max_entries = 500;
  std::uint64_t max_bytes = kMaxDownloadBytes;  // all entries together, uncompressed
};

// The relative path an entry name stands for. Throws std::runtime_error saying why for an empty
// name, an absolute path, a drive letter or other colon, a backslash, a NUL or other control
// character, empty, "." or ".." components, Windows device names ("CON", "nul.txt", "COM1", ...) and
// components ending in a dot or a space (which Windows drops, making them another name).
std::filesystem::path checked_entry_path(std::string_view name);

// Extracts every entry of archive into target (created when missing), replacing files of the same
// name. When top_folder is given, every entry must lie in that folder of the archive. Refuses, before
// writing anything, an archive that cannot be read, has more than max_entries entries, holds a bad
// name, a duplicate (also one differing only in case, the same file on Windows), a symbolic link or
// other special file, an encrypted entry, or announces more than max_bytes; stops when the entries
// actually inflate beyond it, or at a link or reparse point in the target. Each file is written to a
// temporary file, flushed and renamed into place; on a failure the temporary file is removed, and
// the archive and the files already unpacked stay. When required_file is given (a path in the archive,
// compared as the Windows file system compares names), the archive must hold it as a regular file or
// nothing is written; it is written last, so a failure on any other entry leaves the file of that name
// in target as it was. Throws std::runtime_error.
void extract_archive(const std::filesystem::path& archive, const std::filesystem::path& target,
                     const ExtractionLimits& limits = {}, std::string_view top_folder = {},
                     std::string_view required_file = {});

// A name for a temporary file beside name that no other agent and no other call uses:
// ".NAME.TOKEN.KIND".
std::filesystem::path temporary_name(const std::filesystem::path& name, std::string_view kind);

// Puts the file from at to. A file already at to is renamed aside first, since Windows refuses to
// replace a running program but lets it be renamed, and removed when it can be.
void replace_moving_aside(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes, in folder and its sub-folders, the temporary files of the given kinds ("replaced" for
// files moved aside, "unpacking" for unpacking) that an earlier run left; those in use stay.
void remove_leftovers(const std::filesystem::path& folder, std::initializer_list<std::string_view> kinds);

}  // namespace velmora::browser
