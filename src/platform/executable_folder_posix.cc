#include <stdexcept>
#include <system_error>

#include "platform/executable_folder.h"

namespace velmora::platform {

std::filesystem::path executable_folder() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("cannot find the program's own folder: " + ec.message());
  return program.parent_path();
}

}  // namespace velmora::platform
