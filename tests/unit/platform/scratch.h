// A fresh folder for one platform test, removed after; and setting an environment variable to any text.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

namespace velmora::platform::testing {

class Scratch {
 public:
  // name_part goes into the folder's name, so a test can give it letters outside ASCII.
  explicit Scratch(const std::u8string& name_part = u8"") {
    std::random_device seed;
    std::ostringstream suffix;
    suffix << std::hex << seed() << seed();
    path_ = std::filesystem::temp_directory_path() /
            std::filesystem::path(u8"velmora-platform-" + name_part + u8"-" +
                                  std::u8string(reinterpret_cast<const char8_t*>(suffix.str().c_str())));
    std::filesystem::create_directories(path_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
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
