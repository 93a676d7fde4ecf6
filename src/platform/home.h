// The user's home folder: USERPROFILE on Windows; elsewhere USERPROFILE when set, else HOME.
#pragma once

#include <filesystem>

namespace velmora::platform {

// Throws std::runtime_error naming the variable when no home folder is set.
std::filesystem::path home_folder();

}  // namespace velmora::platform
