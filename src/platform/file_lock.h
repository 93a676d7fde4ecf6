// A lock between processes on one file, which the system releases when its holder ends, killed or
// not, so a dead holder never blocks the next one.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace velmora::platform {

class FileLock {
 public:
  // Takes the lock on file (created when missing), waiting up to limit while another process (or
  // another FileLock of this one) holds it; while_waiting, when given, is called about ten times a
  // second meanwhile. Throws std::runtime_error naming the file when it cannot be opened, or when the
  // lock is still held once limit has passed.
  FileLock(const std::filesystem::path& file, std::chrono::milliseconds limit,
           const std::function<void()>& while_waiting = {});
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  struct Held;  // the open lock file: a descriptor, or a handle on Windows
  std::unique_ptr<Held> held_;
};

}  // namespace velmora::platform
