// A stand-in browser driver for the Windows tests: answers --version like msedgedriver, and otherwise
// just runs, keeping its executable in use, until it is ended (or a minute has passed).
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("Microsoft Edge WebDriver 143.0.3650.96 (stand-in)\n");
    return 0;
  }
  ::Sleep(60 * 1000);
  return 0;
}
