#include <windows.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "platform/file_lock.h"
#include "platform/windows_text.h"

namespace velmora::platform {

struct FileLock::Held {
  HANDLE handle;
};

FileLock::FileLock(const std::filesystem::path& file, std::chrono::milliseconds limit,
                   const std::function<void()>& while_waiting) {
  HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot open the lock file " + path_text(file) + ": " +
                             system_message(::GetLastError()));
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The system releases a LockFileEx lock when the handle closes, also when its process is killed.
  for (;;) {
    OVERLAPPED whole{};
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) break;
    const DWORD error = ::GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      ::CloseHandle(handle);
      throw std::runtime_error("cannot lock " + path_text(file) + ": " + system_message(error));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::CloseHandle(handle);
      throw std::runtime_error("another agent has held " + path_text(file) + " for longer than " +
                               std::to_string(limit.count() / 1000) + " s");
    }
    if (while_waiting) while_waiting();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  held_ = std::make_unique<Held>(Held{handle});
}

FileLock::~FileLock() {
  if (held_) ::CloseHandle(held_->handle);
}

}  // namespace velmora::platform
