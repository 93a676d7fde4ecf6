// Replacing a file's whole content in one atomic step, so that a reader never sees it empty or partial.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::platform {

// Writes content to a temporary file beside target, flushes it to disk and renames it over target.
// On Windows a replace refused by a sharing or lock violation is retried for about two seconds.
// Throws std::runtime_error naming the file and the reason; target is left as it was on failure.
void replace_file(const std::filesystem::path& target, std::string_view content);

// Reads a whole file as bytes. Throws std::runtime_error naming the file when it cannot be read.
std::string read_file(const std::filesystem::path& file);

}  // namespace velmora::platform
