// Text conversions at the Windows API boundary: UTF-8 inside the program, UTF-16 towards the system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::platform {

std::wstring wide_of(std::string_view utf8);
std::string utf8_of(std::wstring_view wide);
std::string path_text(const std::filesystem::path& path);
// The system's own text for an error code, without the trailing line end.
std::string system_message(unsigned long code);

}  // namespace velmora::platform
