#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/process.h"

extern char** environ;

namespace velmora::platform {
namespace {

constexpr int kNoOutput = -1;

// Starts path with args, not through a shell, with standard input and error on /dev/null and standard
// output on output_fd (kNoOutput: /dev/null as well), as the leader of a process group of its own, so
// that whatever it starts in turn can be ended with it. Returns posix_spawn's error number, 0 once the
// child runs and pid holds its id.
int spawn(const std::string& path, const std::vector<std::string>& args, int output_fd, pid_t& pid) {
  std::vector<std::string> owned = args;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (const int err = posix_spawn_file_actions_init(&actions); err != 0) return err;
  // A redirection that could not be arranged would hand the child our own descriptors: not started.
  int err = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (err == 0) {
    err = output_fd == kNoOutput
              ? posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0)
              : posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
  }
  if (err == 0) err = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  if (err == 0) err = posix_spawnattr_init(&attributes);
  if (err == 0) {
    err = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    if (err == 0) err = posix_spawnattr_setpgroup(&attributes, 0);
    if (err == 0) err = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
  }
  posix_spawn_file_actions_destroy(&actions);
  return err;
}

// Starts path with args and every standard stream on /dev/null, as a child that the kernel kills when the
// agent dies (PR_SET_PDEATHSIG): a killed agent leaves no driver behind. Returns the error number of the
// failed start, 0 once the child runs and pid holds its id. Only async-signal-safe calls after fork.
int spawn_tied(const std::string& path, const std::vector<std::string>& args, pid_t& pid) {
  std::vector<std::string> owned = args;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  const pid_t parent = ::getpid();
  pid = ::fork();
  if (pid < 0) {
    const int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    return err;
  }
  if (pid == 0) {
    int err = 0;
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) err = errno;
    // The agent may have died before the request took hold.
    if (err == 0 && ::getppid() != parent) ::_exit(127);
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (err == 0 && null_fd < 0) err = errno;
    if (err == 0) {
      ::dup2(null_fd, STDIN_FILENO);
      ::dup2(null_fd, STDOUT_FILENO);
      ::dup2(null_fd, STDERR_FILENO);
      if (null_fd > STDERR_FILENO) ::close(null_fd);
      ::execve(path.c_str(), argv.data(), environ);
      err = errno;
    }
    (void)!::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(report[1]);
  int err = 0;
  ssize_t n = 0;
  do {
    n = ::read(report[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof err)) {
    ::waitpid(pid, nullptr, 0);
    return err;
  }
  return 0;
}

std::optional<int> decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args) {
  const std::string path = program.string();
  pid_t pid = 0;
  // The driver talks over its port; its own console chatter goes nowhere.
  const int err = spawn_tied(path, args, pid);
  if (err != 0) throw std::runtime_error("cannot start '" + path + "': " + std::strerror(err));
  id_ = pid;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : id_(other.id_), handle_(other.handle_), exit_status_(other.exit_status_) {
  other.id_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    stop();
    id_ = other.id_;
    exit_status_ = other.exit_status_;
    other.id_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  stop();
}

std::optional<int> ChildProcess::poll_exit() {
  if (exit_status_ || id_ < 0) return exit_status_;
  int status = 0;
  const pid_t r = ::waitpid(static_cast<pid_t>(id_), &status, WNOHANG);
  if (r == static_cast<pid_t>(id_)) exit_status_ = decode_status(status);
  return exit_status_;
}

void ChildProcess::stop() {
  if (id_ < 0 || poll_exit()) return;
  const auto pid = static_cast<pid_t>(id_);
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (poll_exit()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid) exit_status_ = decode_status(status);
}

namespace {

using Clock = std::chrono::steady_clock;

// A probe that runs: its process, which leads a group of its own, our end of its output's pipe, and its
// wait status once it is reaped.
struct Probe {
  pid_t pid = 0;
  int read_end = -1;
  std::optional<int> status;
};

// The probe's whole group: a program that started others and exited leaves them holding the output
// open, and running on; they end with it. The group stays valid while any member lives.
void end_group(const Probe& probe) {
  ::kill(-probe.pid, SIGKILL);
}

// Starts the program with its output into a pipe; no value when it cannot be started.
std::optional<Probe> start_probe(const std::filesystem::path& program, const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  Probe probe{0, fds[0], std::nullopt};
  const int err = spawn(program.string(), args, fds[1], probe.pid);
  // Only the child holds the write end now, so reading ends when the child does.
  ::close(fds[1]);
  if (err != 0) {
    ::close(fds[0]);
    return std::nullopt;
  }
  return probe;
}

enum class Reap { running, ended, failed };

// One look, without waiting, at whether the probe has ended; its status is kept once it has.
Reap reap(Probe& probe) {
  int raw = 0;
  const pid_t done = ::waitpid(probe.pid, &raw, WNOHANG);
  if (done == probe.pid) {
    probe.status = raw;
    return Reap::ended;
  }
  return done < 0 && errno != EINTR ? Reap::failed : Reap::running;
}

// Reads the probe's output into out until its pipe's end; false when it ran past the deadline, wrote
// more than the limit or could not be waited for.
bool read_output(Probe& probe, Clock::time_point deadline, const CaptureLimits& limits, std::string& out) {
  std::array<char, 4096> buf{};
  for (;;) {
    if (!probe.status) {
      const Reap reaped = reap(probe);
      if (reaped == Reap::failed) return false;
      // What the program wrote before it ended is in the pipe already; what is left of its group is
      // ended, so the output ends as soon as the pipe is read empty.
      if (reaped == Reap::ended) end_group(probe);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{probe.read_end, POLLIN, 0};
    const int ready =
        ::poll(&waiting, 1, static_cast<int>(std::min<long long>(left.count(), probe.status ? 100 : 20)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      if (limits.while_waiting) limits.while_waiting();
      continue;  // the deadline is checked above
    }
    const ssize_t n = ::read(probe.read_end, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    if (out.size() + static_cast<std::size_t>(n) > limits.max_output) return false;
    out.append(buf.data(), static_cast<std::size_t>(n));
  }
}

// Once the output has ended the program may still hang on: it gets the rest of the time, then it is
// killed. It is reaped in every case, so its id is never reused under us. True when it exited with 0 in
// time and its output was usable.
bool finish_probe(Probe& probe, Clock::time_point deadline, bool usable) {
  if (!usable) end_group(probe);
  while (!probe.status) {
    const Reap reaped = reap(probe);
    if (reaped == Reap::ended) break;
    if (reaped == Reap::failed) return false;
    if (usable && Clock::now() >= deadline) {
      usable = false;
      end_group(probe);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  end_group(probe);  // whatever the program left running
  return usable && WIFEXITED(*probe.status) && WEXITSTATUS(*probe.status) == 0;
}

}  // namespace

std::optional<std::string> run_and_capture(const std::filesystem::path& program,
                                           const std::vector<std::string>& args,
                                           const CaptureLimits& limits) {
  std::optional<Probe> probe = start_probe(program, args);
  if (!probe) return std::nullopt;
  const auto deadline = Clock::now() + limits.time;
  std::string out;
  const bool usable = read_output(*probe, deadline, limits, out);
  ::close(probe->read_end);
  if (!finish_probe(*probe, deadline, usable)) return std::nullopt;
  return out;
}

long current_process_id() {
  return static_cast<long>(::getpid());
}

}  // namespace velmora::platform
