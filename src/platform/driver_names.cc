#include "platform/driver_names.h"

namespace velmora::platform {

const DriverNames& driver_names() {
#ifdef _WIN32
  static constexpr DriverNames names{"chromedriver.exe", "chromedriver-win32.zip", "chromedriver-win32",
                                     "msedgedriver.exe", "edgedriver_win32.zip",   "edgedriver_win64.zip"};
#else
  static constexpr DriverNames names{"chromedriver", "chromedriver-linux64.zip", "chromedriver-linux64",
                                     "msedgedriver", "edgedriver_linux64.zip",   "edgedriver_linux64.zip"};
#endif
  return names;
}

}  // namespace velmora::platform
