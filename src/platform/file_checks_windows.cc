#include <windows.h>

#include <stdexcept>

#include "platform/file_checks.h"
#include "platform/windows_text.h"

namespace velmora::platform {

// The C++ library's symlink_status does not see junctions and other reparse points here.
bool is_link_or_reparse_point(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

void flush_to_disk(const std::filesystem::path& file) {
  HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot flush " + path_text(file) + ": " + system_message(::GetLastError()));
  }
  const BOOL flushed = ::FlushFileBuffers(handle);
  const DWORD error = ::GetLastError();
  ::CloseHandle(handle);
  if (!flushed) throw std::runtime_error("cannot flush " + path_text(file) + ": " + system_message(error));
}

}  // namespace velmora::platform
