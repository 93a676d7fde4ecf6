#include "browser/archive.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "browser/file_name_case.h"
#include "platform/file_checks.h"
#include "text/quoted.h"

namespace velmora::browser {
namespace fs = std::filesystem;
namespace {

constexpr std::uint32_t kFileTypeMask = 0170000;
constexpr std::uint32_t kRegularFile = 0100000;
constexpr std::uint32_t kDirectory = 0040000;
constexpr std::uint32_t kAnyExecute = 0111;

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

struct Entry {
  zip_uint64_t index = 0;
  std::string name;
  fs::path path;  // checked, relative
  bool directory = false;
  bool executable = false;
};

std::unique_ptr<zip_t, ArchiveCloser> open_archive(const fs::path& archive) {
  int code = 0;
  zip_t* handle = zip_open(archive.string().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (handle == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw std::runtime_error("cannot open " + archive.filename().string() + " as a ZIP archive: " + reason);
  }
  return std::unique_ptr<zip_t, ArchiveCloser>(handle);
}

std::string folded(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return folded_file_name(std::string(text.begin(), text.end()));
}

// Windows opens the device, not a file, for these names in any folder and with any extension.
bool is_device_name(std::string_view part) {
  std::string base(part.substr(0, part.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
      base == "CONOUT$") {
    return true;
  }
  if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) return false;
  const std::string digit = base.substr(3);
  // The superscript digits count as well: "COM\u00b9" is a port too.
  return (digit.size() == 1 && std::isdigit(static_cast<unsigned char>(digit[0]))) || digit == "\xC2\xB9" ||
         digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

std::string random_token() {
  static const std::uint64_t seed = [] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }();
  static std::atomic<std::uint64_t> counter{0};
  std::mt19937_64 mix(seed + counter.fetch_add(1));
  constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (std::uint64_t value = mix(), i = 0; i < 16; ++i, value >>= 4) token += kHex[value & 0xf];
  return token;
}

// Reads the table of entries and refuses the archive on the first entry that fails a check.
std::vector<Entry> checked_entries(zip_t* archive, const ExtractionLimits& limits,
                                   std::string_view top_folder) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0 || static_cast<zip_uint64_t>(count) > limits.max_entries) {
    throw std::runtime_error("the archive holds " + std::to_string(count) + " entries, more than the " +
                             std::to_string(limits.max_entries) + " allowed");
  }
  std::vector<Entry> entries;
  // Keyed by the case-folded path: names differing only in case are one file on Windows.
  std::set<std::string> files;
  std::set<std::string> folders;
  std::uint64_t announced = 0;
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
      throw std::runtime_error("cannot read entry " + std::to_string(index) + " of the archive");
    }
    Entry entry;
    entry.index = index;
    entry.name = stat.name;
    entry.path = checked_entry_path(entry.name);
    entry.directory = entry.name.back() == '/';
    if (!top_folder.empty() && (*entry.path.begin() != fs::path(top_folder) ||
                                (!entry.directory && entry.path == fs::path(top_folder)))) {
      throw std::runtime_error("the archive entry " + text::quoted(entry.name) + " lies outside its folder " +
                               text::quoted(top_folder));
    }
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
      const std::uint32_t mode = attributes >> 16;
      const std::uint32_t type = mode & kFileTypeMask;
      if (type != 0 && type != kRegularFile && type != kDirectory) {
        throw std::runtime_error("the archive entry " + text::quoted(entry.name) +
                                 " is a symbolic link or special file, which is not unpacked");
      }
      if (type == kDirectory) entry.directory = true;
      entry.executable = (mode & kAnyExecute) != 0;
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
      throw std::runtime_error("the archive entry " + text::quoted(entry.name) + " is encrypted");
    }
    if (!entry.directory) {
      if ((stat.valid & ZIP_STAT_SIZE) == 0) {
        throw std::runtime_error("the archive entry " + text::quoted(entry.name) + " has no size");
      }
      if (stat.size > limits.max_bytes || announced + stat.size > limits.max_bytes) {
        throw std::runtime_error("the archive unpacks to more than the limit of " +
                                 std::to_string(limits.max_bytes) + " bytes");
      }
      announced += stat.size;
    }
    const std::string key = folded(entry.path);
    const bool fresh = entry.directory ? !files.contains(key) && folders.insert(key).second
                                       : !folders.contains(key) && files.insert(key).second;
    if (!fresh) {
      throw std::runtime_error("the archive holds " + text::quoted(entry.name) +
                               " twice (names differing only in case count as one)");
    }
    for (fs::path parent = entry.path.parent_path(); !parent.empty(); parent = parent.parent_path()) {
      if (files.contains(folded(parent)))
        throw std::runtime_error("the archive holds " + text::quoted(parent.string()) +
                                 " both as a file and as a folder");
      folders.insert(folded(parent));
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Whether path, made absolute and normal, lies strictly inside folder (also absolute and normal).
bool lies_inside(const fs::path& path, const fs::path& folder) {
  auto inner = path.begin();
  for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner) {
    if (outer->empty()) continue;  // the trailing "" of a folder written with a final separator
    if (inner == path.end() || *inner != *outer) return false;
  }
  return inner != path.end();
}

// Creates the folders from root down to folder, refusing any that exists as a symbolic link, so no
// write can be diverted out of root through a link that was already there.
void create_folders_inside(const fs::path& root, const fs::path& relative) {
  fs::path current = root;
  for (const fs::path& part : relative) {
    current /= part;
    const fs::file_status status = fs::symlink_status(current);
    if (fs::is_symlink(status) || platform::is_link_or_reparse_point(current)) {
      throw std::runtime_error(current.string() + " is a symbolic link; nothing is unpacked through it");
    }
    if (!fs::exists(status)) {
      fs::create_directory(current);
    } else if (!fs::is_directory(status)) {
      throw std::runtime_error(current.string() + " exists and is not a folder");
    }
  }
}

void copy_entry(zip_t* archive, const Entry& entry, const fs::path& partial, std::uint64_t& budget) {
  std::unique_ptr<zip_file_t, EntryCloser> source(zip_fopen_index(archive, entry.index, 0));
  if (!source) {
    throw std::runtime_error("cannot read the archive entry " + text::quoted(entry.name) + ": " +
                             zip_strerror(archive));
  }
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + partial.string());
  char buffer[64 * 1024];
  for (;;) {
    const zip_int64_t read = zip_fread(source.get(), buffer, sizeof buffer);
    if (read < 0) {
      throw std::runtime_error("the archive entry " + text::quoted(entry.name) +
                               " is damaged: " + zip_file_strerror(source.get()));
    }
    if (read == 0) break;
    if (static_cast<std::uint64_t>(read) > budget) {
      throw std::runtime_error("the archive unpacks to more than it announced");
    }
    budget -= static_cast<std::uint64_t>(read);
    out.write(buffer, read);
  }
  out.close();
  if (!out) throw std::runtime_error("cannot write " + partial.string());
  // A crash after the rename must not leave a driver of the right name with missing content.
  platform::flush_to_disk(partial);
}

void write_entry(zip_t* archive, const Entry& entry, const fs::path& destination, std::uint64_t& budget) {
  const fs::path partial = destination.parent_path() / temporary_name(destination.filename(), "unpacking");
  try {
    copy_entry(archive, entry, partial, budget);
    fs::permissions(partial, entry.executable
                                 ? fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec
                                 : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                       fs::perms::others_read);
    if (fs::is_directory(fs::symlink_status(destination)) &&
        !platform::is_link_or_reparse_point(destination)) {
      throw std::runtime_error(destination.string() + " is a folder; the file of that name is not unpacked");
    }
    replace_moving_aside(partial, destination);
  } catch (...) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    throw;
  }
}

}  // namespace

fs::path checked_entry_path(std::string_view name) {
  const auto refuse = [&](const char* why) {
    throw std::runtime_error("the archive entry " + text::quoted(name) + " is refused: " + why);
  };
  if (name.empty()) refuse("it has no name");
  for (const char c : name) {
    if (c == '\0') refuse("its name holds a NUL character");
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) refuse("its name holds a control character");
    if (c == '\\') refuse("its name holds a backslash");
    if (c == ':') refuse("its name holds a colon or drive letter");
  }
  if (name.front() == '/') refuse("it is an absolute path");
  std::string_view rest = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
  fs::path path;
  while (true) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty()) refuse("its name holds an empty part");
    if (part == "." || part == "..") refuse("its name holds \".\" or \"..\"");
    if (part.back() == '.' || part.back() == ' ') refuse("a part of its name ends in a dot or a space");
    if (is_device_name(part)) refuse("a part of its name is a Windows device name");
    path /= fs::u8path(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return path;
}

void extract_archive(const fs::path& archive, const fs::path& target, const ExtractionLimits& limits,
                     std::string_view top_folder, std::string_view required_file) {
  const auto handle = open_archive(archive);
  std::vector<Entry> entries = checked_entries(handle.get(), limits, top_folder);
  if (!required_file.empty()) {
    const std::string wanted = folded(fs::u8path(required_file));
    const auto is_required = [&](const Entry& entry) { return folded(entry.path) == wanted; };
    const auto found = std::find_if(entries.begin(), entries.end(), is_required);
    if (found == entries.end() || found->directory) {
      throw std::runtime_error("the archive holds no file " + text::quoted(required_file) +
                               (found == entries.end() ? "" : " (only a folder of that name)") +
                               "; nothing was unpacked");
    }
    std::stable_partition(entries.begin(), entries.end(),
                          [&](const Entry& entry) { return !is_required(entry); });
  }
  fs::create_directories(target);
  const fs::path root = fs::absolute(target).lexically_normal();
  for (const Entry& entry : entries) {
    if (!lies_inside((root / entry.path).lexically_normal(), root)) {
      throw std::runtime_error("the archive entry " + text::quoted(entry.name) + " would land outside " +
                               root.string());
    }
  }
  std::uint64_t budget = limits.max_bytes;
  for (const Entry& entry : entries) {
    if (entry.directory) {
      create_folders_inside(root, entry.path);
    } else {
      create_folders_inside(root, entry.path.parent_path());
      const fs::path destination = root / entry.path;
      write_entry(handle.get(), entry, destination, budget);
    }
  }
}

fs::path temporary_name(const fs::path& name, std::string_view kind) {
  fs::path temporary(".");
  temporary += name.filename();
  temporary += fs::u8path("." + random_token() + "." + std::string(kind));
  return temporary;
}

void replace_moving_aside(const fs::path& from, const fs::path& to) {
  std::error_code missing;
  const fs::file_status existing = fs::symlink_status(to, missing);
  if (!fs::exists(existing) && !fs::is_symlink(existing)) {
    fs::rename(from, to);
    return;
  }
  const fs::path aside = to.parent_path() / temporary_name(to.filename(), "replaced");
  fs::rename(to, aside);
  try {
    fs::rename(from, to);
  } catch (...) {
    std::error_code ignored;
    fs::rename(aside, to, ignored);  // the old file back in its place
    throw;
  }
  std::error_code in_use;  // a running program stays until a later start clears it
  fs::remove(aside, in_use);
}

void remove_leftovers(const fs::path& folder, std::initializer_list<std::string_view> kinds) {
  std::error_code error;
  std::vector<fs::path> found;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
    const std::u8string name = it->path().filename().u8string();
    if (name.empty() || name.front() != u8'.') continue;
    for (const std::string_view kind : kinds) {
      std::u8string suffix = u8".";
      suffix.append(kind.begin(), kind.end());
      if (name.size() > suffix.size() + 17 &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        found.push_back(it->path());
      }
    }
  }
  for (const fs::path& file : found) {
    std::error_code in_use;
    fs::remove(file, in_use);
  }
}

}  // namespace velmora::browser
