#include "platform/home.h"

#include <cstdlib>
#include <stdexcept>

namespace velmora::platform {

std::filesystem::path home_folder() {
#ifdef _WIN32
  // The wide variable: a user name with letters outside the ANSI code page must survive.
  if (const wchar_t* profile = ::_wgetenv(L"USERPROFILE"); profile != nullptr && *profile != L'\0') {
    return std::filesystem::path(profile);
  }
  throw std::runtime_error("no home folder: USERPROFILE is not set");
#else
  if (const char* profile = std::getenv("USERPROFILE"); profile != nullptr && *profile != '\0') {
    return std::filesystem::u8path(profile);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::u8path(home);
  }
  throw std::runtime_error("no home folder: neither USERPROFILE nor HOME is set");
#endif
}

}  // namespace velmora::platform
