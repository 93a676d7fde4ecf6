// A Windows stand-in for a browser driver, for the test that kills the agent outright. Started by the
// agent as its chromedriver.exe, it never answers; it rewrites the file named by VELMORA_STAND_IN_FILE
// every 100 ms with "parent <id of the process that started it> beat <count>", so the test sees both
// whom to kill and whether the stand-in still runs. "driver_stand_in terminate ID" ends process ID with
// TerminateProcess, as a controller that kills the agent does.
#include <windows.h>
// tlhelp32.h needs the types of windows.h.
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

DWORD parent_id() {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD parent = 0;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == ::GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  }
  ::CloseHandle(snapshot);
  return parent;
}

int terminate(DWORD id) {
  HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
  if (process == nullptr || !::TerminateProcess(process, 1)) {
    std::fprintf(stderr, "driver_stand_in: cannot terminate process %lu: error %lu\n", id, ::GetLastError());
    return 1;
  }
  ::WaitForSingleObject(process, 10000);
  ::CloseHandle(process);
  return 0;
}

int beat_forever(const char* file) {
  const DWORD parent = parent_id();
  for (unsigned long beat = 0;; ++beat) {
    const std::string temp = std::string(file) + ".part";
    if (FILE* out = std::fopen(temp.c_str(), "w")) {
      std::fprintf(out, "parent %lu beat %lu\n", parent, beat);
      std::fclose(out);
      ::MoveFileExA(temp.c_str(), file, MOVEFILE_REPLACE_EXISTING);
    }
    ::Sleep(100);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "terminate") == 0) {
    return terminate(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
  }
  const char* file = std::getenv("VELMORA_STAND_IN_FILE");
  if (file == nullptr) {
    std::fprintf(stderr, "driver_stand_in: VELMORA_STAND_IN_FILE is not set\n");
    return 2;
  }
  return beat_forever(file);
}
