#include "platform/home.h"

#include <cstdlib>
#include <stdexcept>

namespace velmora::platform {

std::filesystem::path home_folder() {
  if (const char* profile = std::getenv("USERPROFILE"); profile != nullptr && *profile != '\0') {
    return std::filesystem::u8path(profile);
  }
#ifndef _WIN32
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::u8path(home);
  }
  throw std::runtime_error("no home folder: neither USERPROFILE nor HOME is set");
#else
  throw std::runtime_error("no home folder: USERPROFILE is not set");
#endif
}

}  // namespace velmora::platform
