// A fresh temporary folder made the working directory for one test, and the previous one restored after:
// the status file and the other working-folder files are addressed by relative names.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::fakes {

class WorkFolder {
 public:
  WorkFolder() : previous_(std::filesystem::current_path()) {
    std::random_device seed;
    for (int attempt = 0; path_.empty(); ++attempt) {
      std::ostringstream name;
      name << "velmora-work-" << std::hex << seed() << seed();
      const std::filesystem::path candidate = std::filesystem::temp_directory_path() / name.str();
      if (std::filesystem::create_directory(candidate)) {
        path_ = candidate;
      } else if (attempt == 100) {
        throw std::runtime_error("cannot make a temporary folder");
      }
    }
    std::filesystem::current_path(path_);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
  }

  const std::filesystem::path& path() const { return path_; }

  // Writes a file of the working folder byte for byte, as the controller would leave it.
  static void write(const std::filesystem::path& name, std::string_view content) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + name.string());
  }
  static std::string read(const std::filesystem::path& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + name.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace velmora::fakes
