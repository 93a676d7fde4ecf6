// A fresh folder for one platform test, removed after; and setting an environment variable to any text.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/scratch_folder.h"

namespace velmora::platform::testing {

class Scratch : public velmora::testing::ScratchFolder {
 public:
  // name_part goes into the folder's name, so a test can give it letters outside ASCII.
  explicit Scratch(const std::u8string& name_part = u8"") : ScratchFolder(u8"platform-" + name_part) {}
};

// Sets name to value, or removes it when value is empty; value is a path so that it keeps every letter.
inline void set_environment(const char* name, const std::filesystem::path& value) {
#ifdef _WIN32
  const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
  ::_wputenv_s(wide_name.c_str(), value.c_str());
#else
  if (value.empty()) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value.c_str(), 1);
  }
#endif
}

}  // namespace velmora::platform::testing
