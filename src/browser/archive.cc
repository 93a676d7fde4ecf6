#include "browser/archive.h"

#include <zip.h>

#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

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

// Control characters and NUL are written as \xNN, so a hostile name can neither cut the message
// short nor spread it over several lines.
std::string in_quotes(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      constexpr char kHex[] = "0123456789abcdef";
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0xf];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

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

// Reads the table of entries and refuses the archive on the first entry that fails a check.
std::vector<Entry> checked_entries(zip_t* archive, const ExtractionLimits& limits,
                                   std::string_view top_folder) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0 || static_cast<zip_uint64_t>(count) > limits.max_entries) {
    throw std::runtime_error("the archive holds " + std::to_string(count) + " entries, more than the " +
                             std::to_string(limits.max_entries) + " allowed");
  }
  std::vector<Entry> entries;
  std::set<fs::path> files;
  std::set<fs::path> folders;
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
      throw std::runtime_error("the archive entry " + in_quotes(entry.name) + " lies outside its folder " +
                               in_quotes(top_folder));
    }
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
      const std::uint32_t mode = attributes >> 16;
      const std::uint32_t type = mode & kFileTypeMask;
      if (type != 0 && type != kRegularFile && type != kDirectory) {
        throw std::runtime_error("the archive entry " + in_quotes(entry.name) +
                                 " is a symbolic link or special file, which is not unpacked");
      }
      if (type == kDirectory) entry.directory = true;
      entry.executable = (mode & kAnyExecute) != 0;
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
      throw std::runtime_error("the archive entry " + in_quotes(entry.name) + " is encrypted");
    }
    if (!entry.directory) {
      if ((stat.valid & ZIP_STAT_SIZE) == 0) {
        throw std::runtime_error("the archive entry " + in_quotes(entry.name) + " has no size");
      }
      if (stat.size > limits.max_bytes || announced + stat.size > limits.max_bytes) {
        throw std::runtime_error("the archive unpacks to more than the limit of " +
                                 std::to_string(limits.max_bytes) + " bytes");
      }
      announced += stat.size;
    }
    const bool fresh = entry.directory ? !files.contains(entry.path) && folders.insert(entry.path).second
                                       : !folders.contains(entry.path) && files.insert(entry.path).second;
    if (!fresh) throw std::runtime_error("the archive holds " + in_quotes(entry.name) + " twice");
    for (fs::path parent = entry.path.parent_path(); !parent.empty(); parent = parent.parent_path()) {
      if (files.contains(parent))
        throw std::runtime_error("the archive holds " + in_quotes(parent.string()) +
                                 " both as a file and as a folder");
      folders.insert(parent);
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
    if (fs::is_symlink(status)) {
      throw std::runtime_error(current.string() + " is a symbolic link; nothing is unpacked through it");
    }
    if (!fs::exists(status)) {
      fs::create_directory(current);
    } else if (!fs::is_directory(status)) {
      throw std::runtime_error(current.string() + " exists and is not a folder");
    }
  }
}

void write_entry(zip_t* archive, const Entry& entry, const fs::path& destination, std::uint64_t& budget) {
  std::unique_ptr<zip_file_t, EntryCloser> source(zip_fopen_index(archive, entry.index, 0));
  if (!source) {
    throw std::runtime_error("cannot read the archive entry " + in_quotes(entry.name) + ": " +
                             zip_strerror(archive));
  }
  const fs::path partial = destination.parent_path() / ("." + destination.filename().string() + ".unpacking");
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + partial.string());
    char buffer[64 * 1024];
    for (;;) {
      const zip_int64_t read = zip_fread(source.get(), buffer, sizeof buffer);
      if (read < 0) {
        out.close();
        fs::remove(partial);
        throw std::runtime_error("the archive entry " + in_quotes(entry.name) +
                                 " is damaged: " + zip_file_strerror(source.get()));
      }
      if (read == 0) break;
      if (static_cast<std::uint64_t>(read) > budget) {
        out.close();
        fs::remove(partial);
        throw std::runtime_error("the archive unpacks to more than it announced");
      }
      budget -= static_cast<std::uint64_t>(read);
      out.write(buffer, read);
    }
    out.close();
    if (!out) throw std::runtime_error("cannot write " + partial.string());
  }
  fs::permissions(partial, entry.executable
                               ? fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec
                               : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                     fs::perms::others_read);
  if (fs::is_directory(fs::symlink_status(destination))) {
    fs::remove(partial);
    throw std::runtime_error(destination.string() + " is a folder; the file of that name is not unpacked");
  }
  fs::rename(partial, destination);  // replaces a file (or a link itself) of that name
}

}  // namespace

fs::path checked_entry_path(std::string_view name) {
  const auto refuse = [&](const char* why) {
    throw std::runtime_error("the archive entry " + in_quotes(name) + " is refused: " + why);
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
    path /= fs::u8path(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return path;
}

void extract_archive(const fs::path& archive, const fs::path& target, const ExtractionLimits& limits,
                     std::string_view top_folder) {
  const auto handle = open_archive(archive);
  const std::vector<Entry> entries = checked_entries(handle.get(), limits, top_folder);
  fs::create_directories(target);
  const fs::path root = fs::absolute(target).lexically_normal();
  for (const Entry& entry : entries) {
    if (!lies_inside((root / entry.path).lexically_normal(), root)) {
      throw std::runtime_error("the archive entry " + in_quotes(entry.name) + " would land outside " +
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

}  // namespace velmora::browser
