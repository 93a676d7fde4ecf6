// Starting and stopping a child process (on Windows without a console window: CREATE_NO_WINDOW). A child
// never outlives the agent, even when the agent is killed: on Windows it runs in a job object that ends it
// when the agent's last handle closes, on Linux it gets SIGKILL when the agent dies. The kernel ties that
// signal to the thread that started the child, not to the process: a child started on a thread gets it
// when that thread ends, so start a child from a thread that lives as long as the child should.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::platform {

class ChildProcess {
 public:
  // Starts program with args (not through a shell). Throws std::runtime_error naming the program, also
  // when the child cannot be tied to the agent's life (a job object that cannot be set up). A child for
  // which Windows gives no process handle (a Linux program started under Wine) runs untied.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  // Stops the process if it still runs.
  ~ChildProcess();

  // The exit status once the process has ended, without waiting; nothing while it runs.
  std::optional<int> poll_exit();
  // Asks the process to end, waits briefly, then kills it.
  void stop();
  long id() const { return id_; }

 private:
  long id_ = -1;
  void* handle_ = nullptr;                // process handle on Windows
  [[maybe_unused]] void* job_ = nullptr;  // the job object that ends the child with the agent, on Windows
  std::optional<int> exit_status_;
};

// The agent's own process id, as a controller sees it in its process list.
long current_process_id();

// What a probe such as "--version" may take: a program that hangs or floods its output is not one
// that can be used.
struct CaptureLimits {
  std::chrono::milliseconds time{10000};
  std::size_t max_output = std::size_t{64} * 1024;
  // Called about ten times a second while the program runs, so that a window on the same thread can
  // go on processing the system's messages.
  std::function<void()> while_waiting;
};

// Runs program with args to its end and returns its standard output; nothing when it cannot be run,
// exits with a failure status, or writes more than max_output bytes or runs longer than time (it is
// killed then).
std::optional<std::string> run_and_capture(const std::filesystem::path& program,
                                           const std::vector<std::string>& args,
                                           const CaptureLimits& limits = {});

}  // namespace velmora::platform
