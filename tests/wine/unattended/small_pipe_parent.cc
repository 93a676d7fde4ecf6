// A controller that starts the agent the common careless way: standard output and standard error on
// pipes of 4096 bytes (CreatePipe's size), read only once the agent has ended.
// Usage: small_pipe_parent <seconds> <agent.exe>
// Lets the agent run for that many seconds without reading its pipes, then ends it, reads what the pipes
// hold and prints it. Exit status 0 when the agent was still running at the end, 1 when it had ended.
#include <windows.h>

#include <iostream>
#include <string>

namespace {

constexpr DWORD kPipeSize = 4096;

// Everything the pipe still holds once its writer is gone.
std::string drained(HANDLE read_end) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::cerr << "usage: small_pipe_parent <seconds> <agent.exe>\n";
    return 2;
  }
  const DWORD seconds = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  if (!::CreatePipe(&out_read, &out_write, &inherit, kPipeSize) ||
      !::CreatePipe(&err_read, &err_write, &inherit, kPipeSize)) {
    std::cerr << "small_pipe_parent: CreatePipe failed: " << ::GetLastError() << "\n";
    return 2;
  }
  ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION agent{};
  std::wstring command = L"\"" + std::wstring(argv[2]) + L"\"";
  if (!::CreateProcessW(argv[2], command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &agent)) {
    std::cerr << "small_pipe_parent: cannot start the agent: " << ::GetLastError() << "\n";
    return 2;
  }
  ::CloseHandle(out_write);
  ::CloseHandle(err_write);

  const bool ended = ::WaitForSingleObject(agent.hProcess, seconds * 1000) == WAIT_OBJECT_0;
  DWORD exit_status = 0;
  ::GetExitCodeProcess(agent.hProcess, &exit_status);
  if (!ended) {
    ::TerminateProcess(agent.hProcess, 9);
    ::WaitForSingleObject(agent.hProcess, 10000);
  }
  std::cout << "agent " << (ended ? "ended with status " + std::to_string(exit_status) : "still running")
            << " after " << seconds << " s\n";
  std::cout << "--- its standard output ---\n" << drained(out_read);
  std::cout << "--- its standard error ---\n" << drained(err_read);
  std::cout << "--- end ---\n";
  return ended ? 1 : 0;
}
