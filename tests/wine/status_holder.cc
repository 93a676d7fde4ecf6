// A controller stand-in that holds the status file open for reading, as a Windows program of the
// controller would, so that the agent's writes meet Windows' share modes.
// Usage: status_holder FILE read|read-write|all MILLISECONDS
//   The sharing it allows others: read (FILE_SHARE_READ), read-write (and FILE_SHARE_WRITE) or all (and
//   FILE_SHARE_DELETE). Prints "held" once the file is open and "released" once it is closed again.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: status_holder FILE read|read-write|all MILLISECONDS\n");
    return 2;
  }
  DWORD share = FILE_SHARE_READ;
  if (std::strcmp(argv[2], "read-write") == 0) share |= FILE_SHARE_WRITE;
  if (std::strcmp(argv[2], "all") == 0) share |= FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE file =
      ::CreateFileA(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "status_holder: cannot open %s: error %lu\n", argv[1], ::GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  ::Sleep(static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)));
  ::CloseHandle(file);
  std::printf("released\n");
  std::fflush(stdout);
  return 0;
}
