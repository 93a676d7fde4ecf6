// A stand-in browser driver for the Windows tests: answers --version like msedgedriver, and otherwise
// just runs, keeping its executable in use, until it is ended (or a minute has passed). With
// --hold-lock FILE it plays an agent holding the driver folder's lock meanwhile.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/file_lock.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("Microsoft Edge WebDriver 143.0.3650.96 (stand-in)\n");
    return 0;
  }
  std::unique_ptr<velmora::platform::FileLock> lock;
  if (argc > 2 && std::strcmp(argv[1], "--hold-lock") == 0) {
    lock = std::make_unique<velmora::platform::FileLock>(argv[2], std::chrono::seconds(10));
  }
  ::Sleep(60 * 1000);
  return 0;
}
