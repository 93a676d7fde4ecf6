#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/atomic_file.h"

namespace velmora::platform {
namespace {

std::runtime_error file_error(const std::filesystem::path& file, const std::string& what, int err) {
  return std::runtime_error("cannot " + what + " '" + file.string() + "': " + std::strerror(err));
}

std::runtime_error refusal(const std::filesystem::path& file, const std::string& what,
                           const std::string& why) {
  return std::runtime_error("cannot " + what + " '" + file.string() + "': " + why);
}

// What a path that is not a regular file is, for the refusal; nullptr for a regular file.
const char* odd_kind(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISFIFO(mode)) return "it is a FIFO (named pipe), not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

// Closes a descriptor when it leaves scope, so that no failure on the way leaks it: the heartbeat
// replaces its file every few seconds, and a leak on each failed write soon uses up the process's
// descriptors.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }
  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // The close's own errno when it fails; 0 when it closed, or there was nothing to close.
  int close() {
    if (fd_ < 0) return 0;
    const int closed = ::close(fd_);
    fd_ = -1;
    return closed == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// The file a replace writes: a symbolic link's final target, so the link keeps leading to the
// content that the other side reads; any other path as it is.
std::filesystem::path written_through(const std::filesystem::path& target) {
  struct stat link {};
  if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return target;
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(target, error);
  if (error) throw refusal(target, "follow the symbolic link", error.message());
  return resolved;
}

std::filesystem::path temporary_beside(const std::filesystem::path& target) {
  static std::mt19937_64 rng{std::random_device{}()};
  std::ostringstream name;
  name << "." << target.filename().string() << ".tmp-" << ::getpid() << "-" << std::hex << rng();
  return target.parent_path() / name.str();
}

// Writes all of content; the errno of the failure, 0 when all went well.
int write_all(int fd, std::string_view content) {
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

// The mode the new file gets: that of the regular file it replaces, 0644 for a new one. Throws for what
// must not be replaced. lstat, not stat: for an own file a link at the path is only a name to replace.
mode_t mode_for(const std::filesystem::path& target, bool own) {
  struct stat existing {};
  if ((own ? ::lstat(target.c_str(), &existing) : ::stat(target.c_str(), &existing)) != 0) return 0644;
  if (own && S_ISLNK(existing.st_mode)) return 0644;
  if (const char* kind = odd_kind(existing.st_mode)) throw refusal(target, "replace", kind);
  // A file the owner made read-only stays unwritable for us too, as an in-place write would be.
  if (::access(target.c_str(), W_OK) != 0) throw file_error(target, "write", errno);
  return existing.st_mode & 07777;
}

// Renaming never waits for readers here, so one attempt settles it. own: target is replaced as a name,
// a symbolic link there included, and nothing is ever written through it.
void replace_once(const std::filesystem::path& named, std::string_view content, bool own) {
  const std::filesystem::path target = own ? named : written_through(named);
  const mode_t mode = mode_for(target, own);
  const std::filesystem::path temp = temporary_beside(target);
  Descriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  // Errors name the target: the temporary file's name means nothing to whoever reads the message.
  if (!fd.valid()) throw file_error(target, "create a temporary file beside", errno);
  const auto failed = [&](const std::string& what, int err) {
    fd.close();
    ::unlink(temp.c_str());
    return file_error(target, what, err);
  };
  if (const int err = write_all(fd.get(), content); err != 0)
    throw failed("write a temporary file beside", err);
  if (::fsync(fd.get()) != 0) throw failed("flush a temporary file beside", errno);
  if (const int err = fd.close(); err != 0) throw failed("flush a temporary file beside", err);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw file_error(target, "replace", err);
  }
  // The renamed file's time is that of its writing already; setting it again costs nothing and keeps
  // last-write watchers seeing one change per write on every system. A failure here loses no content.
  // A link put at the path since the rename is not followed.
  ::utimensat(AT_FDCWD, target.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

ReplaceOutcome replace_file(const std::filesystem::path& target, const FreshContent& content) {
  const std::optional<std::string> fresh = content();
  if (!fresh) return ReplaceOutcome::given_up;
  replace_once(target, *fresh, false);
  return ReplaceOutcome::replaced;
}

ReplaceOutcome replace_file(const std::filesystem::path& target, std::string_view content) {
  replace_once(target, content, false);
  return ReplaceOutcome::replaced;
}

ReplaceOutcome replace_own_file(const std::filesystem::path& target, std::string_view content) {
  replace_once(target, content, true);
  return ReplaceOutcome::replaced;
}

std::string read_file(const std::filesystem::path& file, std::uint64_t max_bytes) {
  // The kind is settled before the open, and again on the open descriptor in case the name changed
  // hands in between; O_NONBLOCK keeps even that open from waiting for a FIFO's writer.
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) throw file_error(file, "read", errno);
  if (const char* kind = odd_kind(info.st_mode)) throw refusal(file, "read", kind);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw file_error(file, "read", errno);
  std::string content;
  try {
    if (::fstat(fd, &info) != 0) throw file_error(file, "read", errno);
    if (const char* kind = odd_kind(info.st_mode)) throw refusal(file, "read", kind);
    const auto too_large = [&] {
      return refusal(file, "read", "it holds more than the " + std::to_string(max_bytes) + " bytes allowed");
    };
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) throw too_large();
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw file_error(file, "read", errno);
      if (n == 0) break;
      // A file that grows while it is read is held to the same limit.
      if (content.size() + static_cast<std::size_t>(n) > max_bytes) throw too_large();
      content.append(buffer, static_cast<std::size_t>(n));
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return content;
}

}  // namespace velmora::platform
