// A controller's way of watching the status file on Windows: ReadDirectoryChangesW on the working
// folder for last-write changes only, the file name filtered. Every status write must show up to it.
// Exit status 0 when each write of the agent was seen, 1 when one was not.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "coordination/status_file.h"

namespace {

namespace fs = std::filesystem;

// Runs the action while the folder is watched; true when a last-write change of the status file's name
// arrives within two seconds.
bool last_write_seen(const fs::path& folder, const std::function<void()>& action) {
  HANDLE dir = ::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (dir == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot watch " + folder.string());
  HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  alignas(DWORD) char buffer[16 * 1024];
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  const auto watch = [&] {
    ::ResetEvent(event);
    return ::ReadDirectoryChangesW(dir, buffer, sizeof buffer, FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE, nullptr,
                                   &overlapped, nullptr) != 0;
  };
  if (!watch()) throw std::runtime_error("ReadDirectoryChangesW refused");
  action();
  bool seen = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!seen && std::chrono::steady_clock::now() < until) {
    if (::WaitForSingleObject(event, 100) != WAIT_OBJECT_0) continue;
    DWORD got = 0;
    if (!::GetOverlappedResult(dir, &overlapped, &got, FALSE)) break;
    for (DWORD offset = 0; got > 0;) {
      const auto* entry = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + offset);
      const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(WCHAR));
      if (name == velmora::coordination::kStatusFile.wstring()) seen = true;
      if (entry->NextEntryOffset == 0) break;
      offset += entry->NextEntryOffset;
    }
    if (!seen && !watch()) break;
  }
  ::CancelIo(dir);
  ::CloseHandle(event);
  ::CloseHandle(dir);
  return seen;
}

// The status file replaced by a rename and nothing more, as a controller might see other programs do it.
void rename_only(const fs::path& folder, const std::string& content) {
  const fs::path temp = folder / ".default_values.txt.rename-only";
  std::ofstream(temp, std::ios::binary) << content;
  ::MoveFileExW(temp.c_str(), (folder / velmora::coordination::kStatusFile).c_str(),
                MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int main() {
  const fs::path folder =
      fs::temp_directory_path() / ("velmora-watch-" + std::to_string(::GetCurrentProcessId()));
  fs::create_directories(folder);
  fs::current_path(folder);
  std::ofstream(velmora::coordination::kStatusFile, std::ios::binary)
      << "BOT_NAME: velmora\r\nTRADE_STATUS: resume\r\n";

  int failures = 0;
  const bool rename_seen = last_write_seen(folder, [&] { rename_only(folder, "TRADE_STATUS: pause\r\n"); });
  std::cout << "a rename alone: " << (rename_seen ? "seen" : "not seen") << " as a last-write change\n";
  for (const char* status : {"idle", "hold_pause", "stop"}) {
    const bool seen =
        last_write_seen(folder, [status] { velmora::coordination::update_trade_status(status); });
    std::cout << "the agent's write of \"" << status << "\": " << (seen ? "seen" : "NOT SEEN") << "\n";
    if (!seen) ++failures;
  }
  fs::current_path(fs::temp_directory_path());
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return failures == 0 ? 0 : 1;
}
