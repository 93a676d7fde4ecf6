#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/executable_folder.h"
#include "platform/windows_text.h"

namespace velmora::platform {

std::filesystem::path executable_folder() {
  std::wstring program(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0)
      throw std::runtime_error("cannot find the program's own folder: " + system_message(::GetLastError()));
    if (length < program.size()) {
      program.resize(length);
      return std::filesystem::path(program).parent_path();
    }
    program.resize(program.size() * 2);
  }
}

}  // namespace velmora::platform
