// The status file shared with a second process: a controller rewriting it while the agent writes, and an
// agent killed in the middle of its writes. Neither may ever leave a reader an empty, partial or
// incomplete file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>

#include "coordination/status_file.h"
#include "fakes/work_folder.h"
#include "platform/atomic_file.h"

namespace velmora::coordination {
namespace {

using fakes::WorkFolder;

const std::array<std::string, 4> kControllerLines = {"BOT_NAME: velmora", "ACCOUNT: demo 12345",
                                                     "LANGUAGE: en", "SCREEN: 1920x1080"};
const std::array<std::string, 7> kStatuses = {"idle",   "resume", "hold_pause", "stop",
                                              "active", "none",   "pause"};
const std::filesystem::path kAgentDone = "agent_done";

std::string controller_file(const std::string& status) {
  std::string content = kControllerLines[0] + "\nTRADE_STATUS: " + status + "\n";
  for (std::size_t i = 1; i < kControllerLines.size(); ++i) content += kControllerLines[i] + "\n";
  return content;
}

// What is wrong with the file as a reader finds it; empty when it is whole.
std::string fault_in(const std::string& content) {
  if (content.empty()) return "the file is empty";
  if (content.back() != '\n') return "the last line has no line end: " + content;
  std::vector<std::string> lines;
  std::istringstream in(content);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.size() != kControllerLines.size() + 1)
    return "the file has " + std::to_string(lines.size()) + " lines";
  const std::string prefix = "TRADE_STATUS: ";
  if (lines[1].rfind(prefix, 0) != 0) return "no TRADE_STATUS line: " + content;
  const std::string status = lines[1].substr(prefix.size());
  if (std::find(kStatuses.begin(), kStatuses.end(), status) == kStatuses.end()) return "odd status " + status;
  lines.erase(lines.begin() + 1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != kControllerLines[i]) return "a controller line was lost: " + content;
  }
  return "";
}

std::string read_now() {
  try {
    return platform::read_file(kStatusFile);
  } catch (const std::exception& e) {
    return "";
  }
}

// Runs body in a child process and leaves it with the exit status that body returns, or 3 when it
// throws. The child never returns into the test framework.
template <typename Body>
pid_t start_child(Body body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid > 0) return pid;
  int status = 3;
  try {
    status = body();
  } catch (...) {
  }
  ::_exit(status);
}

// Stops a child that the test started if it is still running when the test ends early.
struct ChildGuard {
  pid_t pid;
  ~ChildGuard() {
    if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// The controller's own way of writing: a whole new file renamed over the old one, with no lock.
int run_controller(int min_writes) {
  for (int written = 0; written < min_writes || !std::filesystem::exists(kAgentDone); ++written) {
    const std::string seen = read_now();
    const std::string fault = fault_in(seen);
    if (!fault.empty()) {
      std::fprintf(stderr, "controller read a broken file: %s\n", fault.c_str());
      return 1;
    }
    WorkFolder::write("controller.tmp", controller_file(written % 2 == 0 ? "pause" : "resume"));
    if (::rename("controller.tmp", kStatusFile.c_str()) != 0) return 2;
  }
  return 0;
}

TEST(StatusFileShared, AControllerRewritingMeanwhileNeverSeesOrCausesABrokenFile) {
  WorkFolder folder;
  WorkFolder::write(kStatusFile, controller_file("resume"));
  ChildGuard controller{start_child([] { return run_controller(5000); })};

  int agent_writes = 0;
  for (; agent_writes < 1500; ++agent_writes) {
    update_trade_status(kStatuses[agent_writes % 6]);  // never "pause" itself
    const std::string seen = read_now();
    ASSERT_EQ(fault_in(seen), "") << "after agent write " << agent_writes;
    pause_requested();
    resume_requested();
  }
  WorkFolder::write(kAgentDone, "");
  int status = 0;
  ASSERT_EQ(::waitpid(controller.pid, &status, 0), controller.pid);
  controller.pid = -1;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the controller saw a broken file";
  EXPECT_EQ(fault_in(read_now()), "");
}

TEST(StatusFileShared, AnAgentKilledMidWriteLeavesTheFileWhole) {
  WorkFolder folder;
  WorkFolder::write(kStatusFile, controller_file("resume"));
  std::mt19937 rng{std::random_device{}()};
  std::uniform_int_distribution<int> delay_us(0, 3000);
  for (int round = 0; round < 400; ++round) {
    ChildGuard writer{start_child([] {
      for (std::size_t i = 0;; ++i) update_trade_status(kStatuses[i % kStatuses.size()]);
      return 0;
    })};
    ::usleep(static_cast<useconds_t>(delay_us(rng)));
    ::kill(writer.pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(writer.pid, &status, 0), writer.pid);
    writer.pid = -1;
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself in round " << round;
    ASSERT_EQ(fault_in(read_now()), "") << "round " << round;
  }
  // The file still takes writes, and reads back what was written last.
  update_trade_status("none");
  EXPECT_EQ(read_now(), controller_file("none"));
}

}  // namespace
}  // namespace velmora::coordination
