// The browser-driver file and archive names of this system (".exe" and "win32" on Windows).
#pragma once

#include <string_view>

namespace velmora::platform {

struct DriverNames {
  std::string_view chromedriver;           // chromedriver or chromedriver.exe
  std::string_view chromedriver_archive;   // chromedriver-linux64.zip or chromedriver-win32.zip
  std::string_view chromedriver_folder;    // top folder inside that archive
  std::string_view msedgedriver;           // msedgedriver or msedgedriver.exe
  std::string_view edgedriver_archive;     // edgedriver_linux64.zip or edgedriver_win32.zip
  std::string_view edgedriver_archive_64;  // the 64-bit archive the driver manager fetches
};

const DriverNames& driver_names();

}  // namespace velmora::platform
