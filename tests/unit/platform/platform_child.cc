// The child program of the process tests: "exit N" ends with status N, "echo ARGS..." writes each argument
// on its own line, "wait" sleeps for a minute, "parent FILE" starts a "wait" child of its own, writes
// that child's process id into FILE and sleeps for a minute; "leave FILE [wait]" writes a version line,
// starts a "wait" child that shares its standard output, writes that child's id into FILE and exits at
// once (or, with "wait", sleeps for a minute).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/executable_folder.h"
#include "platform/process.h"

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace {

// The arguments as UTF-8, whatever the system's narrow code page is.
std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> result;
  for (int i = 0; i < count; ++i) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8.data(), size, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(size) - 1);
    result.push_back(utf8);
  }
  ::LocalFree(wide);
  return result;
#else
  return std::vector<std::string>(argv, argv + argc);
#endif
}

// Starts self with "wait", sharing this program's standard output, and returns its process id.
long start_sharing_output(const std::filesystem::path& self) {
#ifdef _WIN32
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  ::SetHandleInformation(startup.hStdOutput, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  std::wstring command = L"\"" + self.wstring() + L"\" wait";
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(self.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &started)) {
    std::exit(3);
  }
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return static_cast<long>(started.dwProcessId);
#else
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(self.c_str(), self.c_str(), "wait", static_cast<char*>(nullptr));
    ::_exit(3);
  }
  return pid;
#endif
}

std::filesystem::path self_program() {
  const std::filesystem::path folder = velmora::platform::executable_folder();
  return std::filesystem::exists(folder / "platform_child.exe") ? folder / "platform_child.exe"
                                                                : folder / "platform_child";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = arguments(argc, argv);
  if (args.size() >= 3 && args[1] == "exit") return std::atoi(args[2].c_str());
  if (args.size() >= 2 && args[1] == "echo") {
    for (std::size_t i = 2; i < args.size(); ++i) std::printf("[%s]\n", args[i].c_str());
    return 0;
  }
  if (args.size() >= 2 && args[1] == "wait") {
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
  }
  if (args.size() >= 3 && args[1] == "parent") {
    velmora::platform::ChildProcess child(self_program(), {"wait"});
    std::ofstream(std::filesystem::u8path(args[2]) += ".part") << child.id() << '\n';
    std::filesystem::rename(std::filesystem::u8path(args[2]) += ".part", std::filesystem::u8path(args[2]));
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
  }
  if (args.size() >= 3 && args[1] == "leave") {
    std::printf("Driver 1.0\n");
    std::fflush(stdout);
    const long left = start_sharing_output(self_program());
    std::ofstream(std::filesystem::u8path(args[2]) += ".part") << left << '\n';
    std::filesystem::rename(std::filesystem::u8path(args[2]) += ".part", std::filesystem::u8path(args[2]));
    if (args.size() >= 4 && args[3] == "wait") std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
  }
  std::fprintf(stderr,
               "usage: platform_child exit N | echo ARGS... | wait | parent FILE | leave FILE [wait]\n");
  return 2;
}
