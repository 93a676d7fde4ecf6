// A fresh folder under the system's temporary folder for one test, removed with its content after.
#pragma once

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

namespace velmora::testing {

class ScratchFolder {
 public:
  // The folder is velmora-<label>-<random hex>; label may hold letters outside ASCII.
  explicit ScratchFolder(const std::u8string& label = u8"scratch") {
    std::random_device seed;
    std::ostringstream suffix;
    suffix << std::hex << seed() << seed();
    path_ = std::filesystem::temp_directory_path() /
            std::filesystem::path(u8"velmora-" + label + u8"-" +
                                  std::u8string(reinterpret_cast<const char8_t*>(suffix.str().c_str())));
    std::filesystem::create_directories(path_);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace velmora::testing
