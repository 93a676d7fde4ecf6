#include <windows.h>

#include <stdexcept>

#include "platform/process.h"
#include "platform/windows_text.h"

namespace velmora::platform {
namespace {

// One argument quoted so that the child's C runtime splits the command line back into the same words.
void append_quoted(std::wstring& line, std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them; then each one is doubled and the quote escaped.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::wstring command_line_of(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::wstring line;
  append_quoted(line, program.native());
  for (const std::string& argument : args) {
    line += L' ';
    append_quoted(line, wide_of(argument));
  }
  return line;
}

HANDLE open_null(DWORD access) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts program without a console window, with exactly the given standard handles inherited (nothing else
// of ours, such as sockets, leaks into the child). Returns the process information; throws when it fails.
PROCESS_INFORMATION start(const std::filesystem::path& program, const std::vector<std::string>& args,
                          HANDLE input, HANDLE output, HANDLE error, DWORD extra_flags = 0) {
  HANDLE inherited[3] = {input, output, error};
  const DWORD inherited_count = output == error ? 2 : 3;
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
    throw std::runtime_error("cannot start '" + path_text(program) +
                             "': " + system_message(::GetLastError()));
  }
  // Without the list the child would inherit every inheritable handle of ours: not started then.
  if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   inherited_count * sizeof(HANDLE), nullptr, nullptr)) {
    const DWORD code = ::GetLastError();
    ::DeleteProcThreadAttributeList(attributes);
    throw std::runtime_error("cannot start '" + path_text(program) + "': " + system_message(code));
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = error;
  startup.lpAttributeList = attributes;
  std::wstring line = command_line_of(program, args);
  PROCESS_INFORMATION started{};
  const BOOL ok = ::CreateProcessW(
      program.c_str(), line.data(), nullptr, nullptr, TRUE,
      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | extra_flags, nullptr,
      nullptr, &startup.StartupInfo, &started);
  const DWORD code = ::GetLastError();
  ::DeleteProcThreadAttributeList(attributes);
  if (!ok) throw std::runtime_error("cannot start '" + path_text(program) + "': " + system_message(code));
  if ((extra_flags & CREATE_SUSPENDED) == 0 && started.hThread != nullptr) ::CloseHandle(started.hThread);
  return started;
}

// A job that ends its processes when its last handle closes: the agent's own, however the agent ends.
// Nothing when it cannot be made; the error code is then the thread's last error.
HANDLE kill_on_close_job() {
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    const DWORD code = ::GetLastError();
    ::CloseHandle(job);
    ::SetLastError(code);
    return nullptr;
  }
  return job;
}

// Puts the suspended child into a job of its own before it runs a single instruction, so nothing it
// starts escapes the job either, then lets it run. Returns the job; throws, with the child ended, when the
// job cannot be set up. Wine gives no process handle for a Linux program: that child runs without a job.
HANDLE tie_to_agent(const std::filesystem::path& program, const PROCESS_INFORMATION& started) {
  HANDLE job = nullptr;
  if (started.hProcess != nullptr) {
    job = kill_on_close_job();
    if (job == nullptr || !::AssignProcessToJobObject(job, started.hProcess)) {
      const DWORD code = ::GetLastError();
      if (job != nullptr) ::CloseHandle(job);
      ::TerminateProcess(started.hProcess, 1);
      ::WaitForSingleObject(started.hProcess, 5000);
      if (started.hThread != nullptr) ::CloseHandle(started.hThread);
      ::CloseHandle(started.hProcess);
      throw std::runtime_error("cannot tie '" + path_text(program) +
                               "' to the agent's life (job object): " + system_message(code));
    }
  }
  if (started.hThread != nullptr) {
    ::ResumeThread(started.hThread);
    ::CloseHandle(started.hThread);
  }
  return job;
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args) {
  // The driver talks over its port; its own console chatter goes nowhere.
  HANDLE input = open_null(GENERIC_READ);
  HANDLE output = open_null(GENERIC_WRITE);
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE) ::CloseHandle(output);
    throw std::runtime_error("cannot start '" + path_text(program) + "': " + system_message(code));
  }
  try {
    const PROCESS_INFORMATION started = start(program, args, input, output, output, CREATE_SUSPENDED);
    job_ = tie_to_agent(program, started);
    id_ = static_cast<long>(started.dwProcessId);
    handle_ = started.hProcess;
  } catch (...) {
    ::CloseHandle(input);
    ::CloseHandle(output);
    throw;
  }
  ::CloseHandle(input);
  ::CloseHandle(output);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : id_(other.id_), handle_(other.handle_), job_(other.job_), exit_status_(other.exit_status_) {
  other.id_ = -1;
  other.handle_ = nullptr;
  other.job_ = nullptr;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    stop();
    if (handle_ != nullptr) ::CloseHandle(handle_);
    if (job_ != nullptr) ::CloseHandle(job_);
    id_ = other.id_;
    handle_ = other.handle_;
    job_ = other.job_;
    exit_status_ = other.exit_status_;
    other.id_ = -1;
    other.handle_ = nullptr;
    other.job_ = nullptr;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  stop();
  if (handle_ != nullptr) ::CloseHandle(handle_);
  if (job_ != nullptr) ::CloseHandle(job_);
}

std::optional<int> ChildProcess::poll_exit() {
  if (exit_status_ || handle_ == nullptr) return exit_status_;
  if (::WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (::GetExitCodeProcess(handle_, &code)) exit_status_ = static_cast<int>(code);
  }
  return exit_status_;
}

void ChildProcess::stop() {
  if (handle_ == nullptr || poll_exit()) return;
  // A process without a console window has no gentle way to be asked; the drivers keep no state worth saving.
  ::TerminateProcess(handle_, 1);
  ::WaitForSingleObject(handle_, 5000);
  poll_exit();
}

std::optional<std::string> run_and_capture(const std::filesystem::path& program,
                                           const std::vector<std::string>& args,
                                           const CaptureLimits& limits) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inheritable, 0)) return std::nullopt;
  // Our end must not be inherited, or the pipe would never report the child's end.
  if (!::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0)) {
    ::CloseHandle(read_end);
    ::CloseHandle(write_end);
    return std::nullopt;
  }
  HANDLE input = open_null(GENERIC_READ);
  HANDLE error = open_null(GENERIC_WRITE);
  PROCESS_INFORMATION started{};
  // The probe's whole tree lives in this job: a program that started others and exited leaves them
  // holding the output open, and running on; they end with it.
  HANDLE job = nullptr;
  bool ok = input != INVALID_HANDLE_VALUE && error != INVALID_HANDLE_VALUE;
  if (ok) {
    try {
      started = start(program, args, input, write_end, error, CREATE_SUSPENDED);
      job = tie_to_agent(program, started);
    } catch (const std::runtime_error&) {
      ok = false;
    }
  }
  const auto end_tree = [&] {
    if (job != nullptr) ::TerminateJobObject(job, 1);
  };
  if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
  if (error != INVALID_HANDLE_VALUE) ::CloseHandle(error);
  // Only the child holds the write end now, so reading ends when the child does.
  ::CloseHandle(write_end);
  if (!ok) {
    ::CloseHandle(read_end);
    return std::nullopt;
  }
  const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(limits.time.count());
  std::string out;
  bool usable = true;
  ULONGLONG next_call = 0;
  char buffer[4096];
  // An anonymous pipe has no waitable read with a time limit: it is peeked at, and read only when
  // bytes are there, so a silent child cannot hold us past the deadline.
  bool exited = false;
  for (;;) {
    if (!exited && ::WaitForSingleObject(started.hProcess, 0) == WAIT_OBJECT_0) {
      exited = true;
      // What it wrote is in the pipe already; the rest of its tree goes, so the pipe's end comes.
      end_tree();
    }
    DWORD available = 0;
    if (!::PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr))
      break;  // the child's end closed
    if (available > 0) {
      DWORD got = 0;
      if (!::ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
      if (out.size() + got > limits.max_output) {
        usable = false;
        break;
      }
      out.append(buffer, got);
      continue;
    }
    if (::GetTickCount64() >= deadline) {
      usable = false;
      break;
    }
    ::WaitForSingleObject(started.hProcess, 10);
    if (limits.while_waiting && ::GetTickCount64() >= next_call) {
      limits.while_waiting();
      next_call = ::GetTickCount64() + 100;
    }
  }
  ::CloseHandle(read_end);
  const ULONGLONG now = ::GetTickCount64();
  if (!usable ||
      ::WaitForSingleObject(started.hProcess, static_cast<DWORD>(now < deadline ? deadline - now : 0)) !=
          WAIT_OBJECT_0) {
    usable = false;
    end_tree();
    ::TerminateProcess(started.hProcess, 1);
    ::WaitForSingleObject(started.hProcess, 5000);
  }
  end_tree();  // whatever the program left running
  if (job != nullptr) ::CloseHandle(job);
  DWORD code = 1;
  if (usable && !::GetExitCodeProcess(started.hProcess, &code)) code = 1;
  ::CloseHandle(started.hProcess);
  if (!usable || code != 0) return std::nullopt;
  return out;
}

long current_process_id() {
  return static_cast<long>(GetCurrentProcessId());
}

}  // namespace velmora::platform
