// The driver folder under the user's home folder, where downloaded browser drivers are laid out,
// and the start-up step that creates it.
#pragma once

#include <filesystem>
#include <string_view>

namespace velmora::browser {

inline constexpr std::string_view kDriverFolder = "AppData/Roaming/Velmora/Drivers";
inline constexpr std::string_view kEdgeDriverFolder = "msedgedriver";
inline constexpr std::string_view kChromeDriverFolder = "chromedriver";
// In the driver folder and the driver manager's cache: held while a driver is downloaded and laid out.
inline constexpr std::string_view kLockFile = ".provisioning.lock";

std::filesystem::path driver_folder(const std::filesystem::path& home);

// The start-up step: creates the driver folder of the user's home folder and its msedgedriver
// folder, parents included, clears the old drivers that earlier updates moved aside while they ran,
// and returns the driver folder. Throws std::runtime_error naming the folder when it cannot be created.
std::filesystem::path prepare_driver_folder();
void create_driver_folders(const std::filesystem::path& folder);

// The driver executables where the attachment looks for them.
std::filesystem::path chromedriver_path(const std::filesystem::path& folder);
std::filesystem::path msedgedriver_path(const std::filesystem::path& folder);

}  // namespace velmora::browser
