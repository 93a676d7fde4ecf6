// The stored copies of the browser makers' download pages (tests/fixtures/driver_pages) that the driver
// download tests read or serve in place of the real ones, and the sources that fetch them from a
// loopback server.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "browser/driver_download.h"

namespace velmora::testing {

// The bytes of the file at relative in the source tree named by VELMORA_SOURCE_DIR.
inline std::string source_file(const std::string& relative) {
  const char* source = std::getenv("VELMORA_SOURCE_DIR");
  if (source == nullptr) throw std::runtime_error("VELMORA_SOURCE_DIR is not set");
  const std::filesystem::path file = std::filesystem::path(source) / relative;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the stored page " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of tests/fixtures/driver_pages/<name>.
inline std::string driver_page(const std::string& name) {
  return source_file("tests/fixtures/driver_pages/" + name);
}

// Sources that fetch the makers' page paths from the loopback HTTPS server at origin, take archives
// only from it and trust only its certificate authority.
inline browser::DownloadSources loopback_sources(const std::string& origin,
                                                 const std::filesystem::path& ca_file) {
  browser::DownloadSources sources;
  sources.limits.ca_file = ca_file;
  sources.chrome = {origin + "/chrome-for-testing/#stable", {"127.0.0.1"}, {"127.0.0.1"}};
  sources.edge = {origin + "/en-us/microsoft-edge/tools/webdriver?form=MA13LH", {"127.0.0.1"}, {"127.0.0.1"}};
  return sources;
}

}  // namespace velmora::testing
