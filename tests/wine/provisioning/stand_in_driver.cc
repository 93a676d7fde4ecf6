// A stand-in browser driver for the Windows tests: answers --version like msedgedriver, and otherwise
// just runs, keeping its executable in use, until it is ended (or a minute has passed). With
// --hold-lock FILE it plays an agent holding the driver folder's lock meanwhile, and makes FILE.held
// once it has the lock.
#include <windows.h>
// shellapi.h after windows.h
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/file_lock.h"

int main() {
  // The arguments in UTF-16: the lock file's path may hold letters outside the ANSI code page.
  int count = 0;
  wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (count > 1 && std::wstring_view(args[1]) == L"--version") {
    std::printf("Microsoft Edge WebDriver 143.0.3650.96 (stand-in)\n");
    return 0;
  }
  std::unique_ptr<velmora::platform::FileLock> lock;
  if (count > 2 && std::wstring_view(args[1]) == L"--hold-lock") {
    const std::filesystem::path file(args[2]);
    lock = std::make_unique<velmora::platform::FileLock>(file, std::chrono::seconds(10));
    // Tells the test that the lock is taken.
    std::filesystem::path held = file;
    held += L".held";
    ::CloseHandle(::CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
  }
  ::LocalFree(args);
  ::Sleep(60 * 1000);
  return 0;
}
