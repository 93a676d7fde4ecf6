#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/executable_folder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace velmora::platform {
namespace {

// The child program is built beside this test program (with ".exe" on Windows).
std::filesystem::path child_program() {
  const std::filesystem::path folder = executable_folder();
  for (const char* name : {"platform_child.exe", "platform_child"}) {
    if (std::filesystem::exists(folder / name)) return folder / name;
  }
  throw std::runtime_error("no platform_child beside the test program in " + folder.string());
}

std::optional<int> exit_within(ChildProcess& child, std::chrono::seconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < give_up) {
    if (const auto status = child.poll_exit()) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

TEST(ChildProcess, ReportsTheExitStatusOnlyOnceTheProcessHasEnded) {
  for (const int status : {0, 1, 3, 42, 255}) {
    ChildProcess child(child_program(), {"exit", std::to_string(status)});
    EXPECT_GT(child.id(), 0);
    EXPECT_EQ(exit_within(child, std::chrono::seconds(30)), status) << "exit " << status;
    EXPECT_EQ(child.poll_exit(), status) << "asked again";
  }
}

TEST(ChildProcess, StopEndsAProcessThatStillRuns) {
  ChildProcess child(child_program(), {"wait"});
  EXPECT_EQ(child.poll_exit(), std::nullopt);
  child.stop();
  EXPECT_NE(child.poll_exit(), std::nullopt);
}

bool running(long id) {
#ifdef _WIN32
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  if (process == nullptr) return false;
  const bool alive = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return alive;
#else
  // A dead child that nobody has reaped yet is a zombie ("Z"): it no longer runs.
  std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
  std::string pid, name, state;
  return stat >> pid >> name >> state && state != "Z";
#endif
}

// A controller that kills the agent outright must not leave the agent's driver behind.
TEST(ChildProcess, AChildEndsWhenTheProcessThatStartedItIsKilled) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("velmora-grandchild-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  ChildProcess parent(child_program(), {"parent", file.string()});
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  long grandchild = 0;
  ASSERT_TRUE(std::ifstream(file) >> grandchild) << "the child never started its own child";
  std::filesystem::remove(file);
  EXPECT_TRUE(running(grandchild));
  parent.stop();  // SIGTERM or TerminateProcess: the parent runs no clean-up of its own
  const auto gone_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (running(grandchild) && std::chrono::steady_clock::now() < gone_by) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(running(grandchild)) << "the child's child " << grandchild << " outlived it";
}

TEST(ChildProcess, AMovedProcessIsStoppedByItsNewOwnerOnly) {
  ChildProcess first(child_program(), {"wait"});
  ChildProcess second = std::move(first);
  first.stop();
  EXPECT_EQ(second.poll_exit(), std::nullopt);
  ChildProcess third(child_program(), {"exit", "0"});
  third = std::move(second);
  EXPECT_EQ(third.poll_exit(), std::nullopt);
  third.stop();
  EXPECT_NE(third.poll_exit(), std::nullopt);
}

TEST(ChildProcess, AProgramThatCannotBeStartedIsAnErrorNamingIt) {
  const std::filesystem::path missing = executable_folder() / "no-such-driver.exe";
  try {
    ChildProcess child(missing, {});
    // Systems that start the program before finding it missing report a failed exit instead.
    EXPECT_NE(exit_within(child, std::chrono::seconds(30)).value_or(0), 0);
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("no-such-driver"), std::string::npos) << e.what();
  }
}

// The command line must reach the child word for word: the driver's port and folder arguments carry
// spaces, quotes and backslashes on Windows.
TEST(RunAndCapture, PassesEveryArgumentThroughUnchanged) {
  const std::vector<std::string> args = {
      "--port=9515", "two words",     "",          "say \"hi\"", R"(C:\Users\Zoë Ärnström\drivers\)",
      R"(a\\b\"c)",  R"(trailing\\)", "tab\there", "Ünïcödé ✓",
  };
  std::vector<std::string> command = {"echo"};
  command.insert(command.end(), args.begin(), args.end());
  const std::optional<std::string> out = run_and_capture(child_program(), command);
  ASSERT_TRUE(out.has_value());
  std::string expected;
  for (const std::string& a : args) expected += "[" + a + "]\n";
  std::string seen = *out;
  // The child writes its lines in text mode: CR LF on Windows.
  for (std::size_t at; (at = seen.find("\r\n")) != std::string::npos;) seen.erase(at, 1);
  EXPECT_EQ(seen, expected);
}

TEST(RunAndCapture, GivesNothingForAFailedOrMissingProgram) {
  EXPECT_EQ(run_and_capture(child_program(), {"exit", "1"}), std::nullopt);
  EXPECT_EQ(run_and_capture(executable_folder() / "no-such-browser.exe", {"--version"}), std::nullopt);
}

// A probe that starts a program of its own and exits leaves that program holding the probe's output
// open: the probe still gives its output at once, and nothing it started outlives it, also when it
// has to be ended for running out of time.
TEST(RunAndCapture, EndsEverythingTheProgramStarted) {
  for (const bool waits : {false, true}) {
    SCOPED_TRACE(waits ? "the program runs out of time" : "the program exits at once");
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("velmora-left-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    CaptureLimits limits;
    // Far shorter than the left program's minute; only a probe that waits for the end of the output
    // that the left program holds runs into it.
    limits.time = std::chrono::seconds(4);
    std::vector<std::string> args = {"leave", file.string()};
    if (waits) args.emplace_back("wait");
    const std::optional<std::string> out = run_and_capture(child_program(), args, limits);
    if (waits) {
      EXPECT_EQ(out, std::nullopt);
    } else {
      ASSERT_TRUE(out.has_value());
      EXPECT_EQ(out->substr(0, 10), "Driver 1.0");
    }
    long left = 0;
    ASSERT_TRUE(std::ifstream(file) >> left) << "the program never started its own";
    std::filesystem::remove(file);
    const auto gone_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (running(left) && std::chrono::steady_clock::now() < gone_by) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(running(left)) << "the program's own " << left << " outlived the probe";
  }
}

}  // namespace
}  // namespace velmora::platform
