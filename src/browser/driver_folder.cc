#include "browser/driver_folder.h"

#include <stdexcept>
#include <system_error>

#include "browser/archive.h"
#include "platform/driver_names.h"
#include "platform/home.h"

namespace velmora::browser {
namespace fs = std::filesystem;

fs::path driver_folder(const fs::path& home) {
  return home / fs::u8path(kDriverFolder);
}

void create_driver_folders(const fs::path& folder) {
  for (const fs::path& wanted : {folder, folder / fs::u8path(kEdgeDriverFolder)}) {
    std::error_code error;
    fs::create_directories(wanted, error);
    if (error || !fs::is_directory(wanted)) {
      throw std::runtime_error("cannot create the driver folder " + wanted.string() +
                               (error ? ": " + error.message() : ": a file of that name is in the way"));
    }
  }
}

fs::path prepare_driver_folder() {
  fs::path folder = driver_folder(platform::home_folder());
  create_driver_folders(folder);
  remove_leftovers(folder, {"replaced"});
  return folder;
}

fs::path chromedriver_path(const fs::path& folder) {
  return folder / fs::u8path(kChromeDriverFolder) / fs::u8path(platform::driver_names().chromedriver);
}

fs::path msedgedriver_path(const fs::path& folder) {
  return folder / fs::u8path(kEdgeDriverFolder) / fs::u8path(platform::driver_names().msedgedriver);
}

}  // namespace velmora::browser
