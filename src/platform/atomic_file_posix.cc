#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/atomic_file.h"

namespace velmora::platform {
namespace {

std::runtime_error file_error(const std::filesystem::path& file, const std::string& what, int err) {
  return std::runtime_error("cannot " + what + " '" + file.string() + "': " + std::strerror(err));
}

std::filesystem::path temporary_beside(const std::filesystem::path& target) {
  static std::mt19937_64 rng{std::random_device{}()};
  std::ostringstream name;
  name << "." << target.filename().string() << ".tmp-" << ::getpid() << "-" << std::hex << rng();
  return target.parent_path() / name.str();
}

// Renaming never waits for readers here, so one attempt settles it.
void replace_once(const std::filesystem::path& target, std::string_view content) {
  struct stat existing {};
  mode_t mode = 0644;
  if (::stat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) throw file_error(target, "replace", EISDIR);
    // A file the owner made read-only stays unwritable for us too, as an in-place write would be.
    if (::access(target.c_str(), W_OK) != 0) throw file_error(target, "write", errno);
    mode = existing.st_mode & 07777;
  }
  const std::filesystem::path temp = temporary_beside(target);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  // Errors name the target: the temporary file's name means nothing to whoever reads the message.
  if (fd < 0) throw file_error(target, "create a temporary file beside", errno);
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      throw file_error(target, "write a temporary file beside", err);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw file_error(target, "flush a temporary file beside", err);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw file_error(target, "replace", err);
  }
  // The renamed file's time is that of its writing already; setting it again costs nothing and keeps
  // last-write watchers seeing one change per write on every system. A failure here loses no content.
  ::utimensat(AT_FDCWD, target.c_str(), nullptr, 0);
}

}  // namespace

ReplaceOutcome replace_file(const std::filesystem::path& target, const FreshContent& content) {
  const std::optional<std::string> fresh = content();
  if (!fresh) return ReplaceOutcome::given_up;
  replace_once(target, *fresh);
  return ReplaceOutcome::replaced;
}

ReplaceOutcome replace_file(const std::filesystem::path& target, std::string_view content) {
  replace_once(target, content);
  return ReplaceOutcome::replaced;
}

std::string read_file(const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) throw file_error(file, "read", EISDIR);
  std::ifstream in(file, std::ios::binary);
  if (!in) throw file_error(file, "read", errno != 0 ? errno : ENOENT);
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw file_error(file, "read", EIO);
  return content.str();
}

}  // namespace velmora::platform
