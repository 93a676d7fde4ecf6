// The folder that holds the running program, where the Windows build keeps its DLLs and the Tcl/Tk
// script libraries (lib/tcl8.6, lib/tk8.6).
#pragma once

#include <filesystem>

namespace velmora::platform {

// Throws std::runtime_error when the system does not tell where the program is.
std::filesystem::path executable_folder();

}  // namespace velmora::platform
