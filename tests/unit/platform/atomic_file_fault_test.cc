// Replacing a file when the kernel refuses a write or a flush: a seccomp filter in a child process makes
// the real system call fail, and the child counts its open descriptors before and after.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/atomic_file.h"
#include "unit/platform/scratch.h"

namespace velmora::platform {
namespace {

using testing::Scratch;

// What the child found, as its exit status.
enum ChildResult : int {
  held = 0,
  no_failure = 10,
  unnamed_failure = 11,
  descriptors_grew = 12,
  temporary_left = 13,
  target_changed = 14,
  no_filter = 15,
};

// From here on, in this process only, the system call number fails with err without reaching the kernel.
bool refuse_system_call(int number, int err) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(err) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Runs body in a child process whose system call number fails with err; the child's exit status.
int in_child_refusing(int number, int err, const std::function<ChildResult()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (!refuse_system_call(number, err)) ::_exit(no_filter);
    ::_exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each failed replace gives its descriptor back: the heartbeat retries every few seconds, and a leak on
// every try soon leaves the agent without descriptors to trade with.
TEST(ReplaceFile, AWriteOrFlushTheSystemRefusesLeavesNoDescriptorOpenAndTheFileAsItWas) {
  struct Case {
    const char* refused;
    int number;
    int err;
    const char* stage;
  };
  const Case cases[] = {
      {"fsync", SYS_fsync, EIO, "flush a temporary file beside"},
      {"write", SYS_write, ENOSPC, "write a temporary file beside"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    Scratch scratch;
    const std::filesystem::path target = scratch.path() / "agent_heartbeat.txt";
    replace_file(target, "STATE: trading\n");
    const std::function<ChildResult()> replace_often = [&] {
      const std::size_t before = open_descriptors();
      for (int attempt = 0; attempt < 50; ++attempt) {
        for (const auto& replace :
             {+[](const std::filesystem::path& file) { replace_file(file, "new"); },
              +[](const std::filesystem::path& file) { replace_own_file(file, "new"); }}) {
          try {
            replace(target);
            return no_failure;
          } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            if (what.find(c.stage) == std::string::npos || what.find(target.string()) == std::string::npos)
              return unnamed_failure;
          }
        }
      }
      if (open_descriptors() != before) return descriptors_grew;
      if (std::distance(std::filesystem::directory_iterator(scratch.path()), {}) != 1) return temporary_left;
      if (read_file(target) != "STATE: trading\n") return target_changed;
      return held;
    };
    EXPECT_EQ(in_child_refusing(c.number, c.err, replace_often), held);
    EXPECT_EQ(read_file(target), "STATE: trading\n");
  }
}

}  // namespace
}  // namespace velmora::platform
