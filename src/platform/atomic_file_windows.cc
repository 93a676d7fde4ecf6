#include <windows.h>

#include <chrono>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/windows_text.h"

namespace velmora::platform {
namespace {

std::runtime_error file_error(const std::filesystem::path& file, const std::string& what, DWORD code) {
  return std::runtime_error("cannot " + what + " '" + path_text(file) + "': " + system_message(code));
}

// Closes a file handle when it leaves scope.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  bool close() {
    if (!valid()) return true;
    const bool closed = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

std::filesystem::path temporary_beside(const std::filesystem::path& target) {
  static std::mt19937_64 rng{std::random_device{}()};
  std::wostringstream name;
  name << L"." << target.filename().wstring() << L".tmp-" << ::GetCurrentProcessId() << L"-" << std::hex
       << rng();
  return target.parent_path() / name.str();
}

// Writes all of content at the handle's position and flushes it to disk; the error code on failure.
DWORD write_all(HANDLE file, std::string_view content) {
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!::WriteFile(file, data, chunk, &written, nullptr)) return ::GetLastError();
    data += written;
    left -= written;
  }
  return ::FlushFileBuffers(file) ? ERROR_SUCCESS : ::GetLastError();
}

// A reader that opened the file without FILE_SHARE_DELETE (most readers do) blocks a rename over it for
// as long as it keeps the file open; such refusals are worth waiting out.
bool held_by_another(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
}

// The last resort when a reader holds the file open for longer than the retries: readers usually share
// writing, so the content is rewritten in place. A reader may then see a partial file; that is still
// better than a status that never changes.
DWORD rewrite_in_place(const std::filesystem::path& target, std::string_view content) {
  FileHandle file(::CreateFileW(target.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return ::GetLastError();
  if (const DWORD written = write_all(file.get(), content); written != ERROR_SUCCESS) return written;
  if (!::SetEndOfFile(file.get())) return ::GetLastError();
  return file.close() ? ERROR_SUCCESS : ::GetLastError();
}

// Sets the file's last-write time to now. A rename shows up to a folder watcher as a rename only; this
// makes it a last-write change of the file itself as well. A failure here loses no content.
void touch_last_write(const std::filesystem::path& target) {
  FileHandle file(::CreateFileW(target.c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return;
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  ::SetFileTime(file.get(), nullptr, nullptr, &now);
}

// Writes content into a fresh temporary file beside target; the error code on failure, with nothing left.
DWORD write_temporary(const std::filesystem::path& temp, std::string_view content) {
  FileHandle file(
      ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return ::GetLastError();
  DWORD result = write_all(file.get(), content);
  if (!file.close() && result == ERROR_SUCCESS) result = ::GetLastError();
  if (result != ERROR_SUCCESS) ::DeleteFileW(temp.c_str());
  return result;
}

std::runtime_error refusal(const std::filesystem::path& file, const std::string& what,
                           const std::string& why) {
  return std::runtime_error("cannot " + what + " '" + path_text(file) + "': " + why);
}

// The file a replace writes: where a symbolic link or other reparse point finally leads, so the link
// keeps leading to the content that the other side reads; any other path as it is. The final path is
// asked of every existing file, not only of one marked as a reparse point, because Wine shows the
// system's own links as the files they lead to.
std::filesystem::path written_through(const std::filesystem::path& target) {
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return target;
  // No access asked for: the handle only names the file, so opening it waits for nothing.
  FileHandle file(::CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return target;  // its own open says why
    throw file_error(target, "follow the link", ::GetLastError());
  }
  std::wstring resolved(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(
        file.get(), resolved.data(), static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED);
    if (length == 0) {
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return target;
      throw file_error(target, "follow the link", ::GetLastError());
    }
    if (length < resolved.size()) {
      resolved.resize(length);
      break;
    }
    resolved.resize(length + 1);
  }
  // The same file under its usual name keeps that name, so errors read as the operator wrote it.
  std::wstring full(MAX_PATH, L'\0');
  const DWORD full_length =
      ::GetFullPathNameW(target.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (full_length > 0 && full_length < full.size()) {
    full.resize(full_length);
    std::wstring_view plain = resolved;
    if (plain.starts_with(L"\\\\?\\UNC\\")) {
      full.erase(0, 1);  // "\\?\UNC\server\..." names "\\server\...": both from the last leading backslash
      plain.remove_prefix(7);
    } else if (plain.starts_with(L"\\\\?\\")) {
      plain.remove_prefix(4);
    }
    if (::CompareStringOrdinal(full.data(), static_cast<int>(full.size()), plain.data(),
                               static_cast<int>(plain.size()), TRUE) == CSTR_EQUAL) {
      return target;
    }
  }
  return resolved;
}

// Replaces target, a name already settled: the link's final target, or an own file's own name.
ReplaceOutcome replace_at(const std::filesystem::path& target, const FreshContent& content) {
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) throw refusal(target, "replace", "it is a folder");
    // A file the owner made read-only stays unwritable for us too, as an in-place write would be.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) throw file_error(target, "write", ERROR_ACCESS_DENIED);
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    const std::optional<std::string> fresh = content();
    if (!fresh) return ReplaceOutcome::given_up;
    if (std::chrono::steady_clock::now() >= give_up) {
      if (const DWORD rewritten = rewrite_in_place(target, *fresh); rewritten != ERROR_SUCCESS)
        throw file_error(target, "replace", rewritten);
      return ReplaceOutcome::rewritten_in_place;
    }
    const std::filesystem::path temp = temporary_beside(target);
    if (const DWORD written = write_temporary(temp, *fresh); written != ERROR_SUCCESS)
      throw file_error(target, "write a temporary file beside", written);
    if (::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      touch_last_write(target);
      return ReplaceOutcome::replaced;
    }
    const DWORD refused = ::GetLastError();
    ::DeleteFileW(temp.c_str());
    if (!held_by_another(refused)) throw file_error(target, "replace", refused);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// An own file's name holds only the file itself: a link there is removed, never followed, so what it
// leads to stays as it was. RemoveDirectoryW removes a link to a folder, not the folder.
void remove_link(const std::filesystem::path& target) {
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return;
  const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ::RemoveDirectoryW(target.c_str()) != 0
                                                                    : ::DeleteFileW(target.c_str()) != 0;
  if (!removed) throw file_error(target, "replace the link", ::GetLastError());
}

}  // namespace

ReplaceOutcome replace_file(const std::filesystem::path& named, const FreshContent& content) {
  return replace_at(written_through(named), content);
}

ReplaceOutcome replace_own_file(const std::filesystem::path& target, std::string_view content) {
  remove_link(target);
  return replace_at(target, [content]() -> std::optional<std::string> { return std::string(content); });
}

ReplaceOutcome replace_file(const std::filesystem::path& target, std::string_view content) {
  return replace_file(target, [content]() -> std::optional<std::string> { return std::string(content); });
}

std::string read_file(const std::filesystem::path& file, std::uint64_t max_bytes) {
  // A folder is refused before any open; the kind of what did open is asked before it is read, so a
  // device or pipe is never read from.
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    throw refusal(file, "read", "it is a folder");
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE) != 0)
    throw refusal(file, "read", "it is a device, not a regular file");
  // Every sharing flag, so that reading never stands in the way of a writer replacing the file.
  FileHandle handle(::CreateFileW(file.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) throw file_error(file, "read", ::GetLastError());
  if (::GetFileType(handle.get()) != FILE_TYPE_DISK)
    throw refusal(file, "read", "it is a device or pipe, not a regular file");
  const auto too_large = [&] {
    return refusal(file, "read", "it holds more than the " + std::to_string(max_bytes) + " bytes allowed");
  };
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(handle.get(), &size) && static_cast<std::uint64_t>(size.QuadPart) > max_bytes)
    throw too_large();
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(handle.get(), buffer, sizeof buffer, &got, nullptr))
      throw file_error(file, "read", ::GetLastError());
    if (got == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (content.size() + got > max_bytes) throw too_large();
    content.append(buffer, got);
  }
  return content;
}

}  // namespace velmora::platform
