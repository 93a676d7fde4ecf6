#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/file_lock.h"

namespace velmora::platform {

struct FileLock::Held {
  int fd;
};

FileLock::FileLock(const std::filesystem::path& file, std::chrono::milliseconds limit,
                   const std::function<void()>& while_waiting) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    throw std::runtime_error("cannot open the lock file " + file.string() + ": " + std::strerror(errno));
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // flock belongs to the open file, so the system drops it with the last descriptor of a dead holder.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error != EWOULDBLOCK && error != EINTR) {
      ::close(fd);
      throw std::runtime_error("cannot lock " + file.string() + ": " + std::strerror(error));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      throw std::runtime_error("another agent has held " + file.string() + " for longer than " +
                               std::to_string(limit.count() / 1000) + " s");
    }
    if (while_waiting) while_waiting();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  held_ = std::make_unique<Held>(Held{fd});
}

FileLock::~FileLock() {
  if (held_) ::close(held_->fd);
}

}  // namespace velmora::platform
