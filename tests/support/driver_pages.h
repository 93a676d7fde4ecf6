// The stored copies of the browser makers' download pages (tests/fixtures/driver_pages) that the driver
// download tests read or serve in place of the real ones.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace velmora::testing {

// The bytes of tests/fixtures/driver_pages/<name> in the source tree named by VELMORA_SOURCE_DIR.
inline std::string driver_page(const std::string& name) {
  const char* source = std::getenv("VELMORA_SOURCE_DIR");
  if (source == nullptr) throw std::runtime_error("VELMORA_SOURCE_DIR is not set");
  const std::filesystem::path file = std::filesystem::path(source) / "tests/fixtures/driver_pages" / name;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the stored page " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace velmora::testing
