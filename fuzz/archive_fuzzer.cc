// Fuzzes the unpacking of downloaded driver archives: entry names straight into the name check, and
// whole archives, raw bytes or built from fuzzed entries, into a target folder inside a jail. Nothing may
// ever appear in the jail outside the target, and an accepted name always stays below its folder.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "browser/archive.h"
#include "fuzz_check.h"

namespace {

namespace fs = std::filesystem;
using velmora::fuzz::require;

// Names that archives have used to escape their folder, mixed in with arbitrary ones.
const std::array<std::string_view, 20> kTrickyNames{{"../x",
                                                     "/abs",
                                                     "C:\\x",
                                                     "a\\..\\b",
                                                     "a/../../b",
                                                     "./a",
                                                     "a/./b",
                                                     "a//b",
                                                     "chromedriver-linux64/",
                                                     "chromedriver-linux64/chromedriver",
                                                     "chromedriver-linux64/../chromedriver",
                                                     "a/",
                                                     "a",
                                                     "a/b",
                                                     "A/B",
                                                     "CON",
                                                     "a/nul.txt",
                                                     "x.",
                                                     "x /y",
                                                     "com1.log"}};

bool is_one_line(std::string_view message) {
  for (const char c : message) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

const fs::path& jail() {
  static const fs::path folder =
      fs::temp_directory_path() / ("velmora-fuzz-archive-" + std::to_string(::getpid())) / "jail";
  return folder;
}

void check_name(std::string_view name) {
  fs::path path;
  try {
    path = velmora::browser::checked_entry_path(name);
  } catch (const std::runtime_error& error) {
    const std::string_view message = error.what();
    require(message.find("refused: ") != std::string_view::npos, "a refusal without a reason");
    require(is_one_line(message), "a refusal is not one printable line");
    return;
  }
  require(!path.empty() && path.is_relative() && !path.has_root_name() && !path.has_root_directory(),
          "an accepted entry name is not a relative path");
  for (const fs::path& part : path) {
    require(!part.empty() && part != "." && part != "..",
            "an accepted entry name holds an empty, . or .. part");
    const std::string text = part.string();
    require(text.back() != '.' && text.back() != ' ', "an accepted entry name part ends in a dot or a space");
  }
  const fs::path root = "/target/folder";
  const fs::path landed = (root / path).lexically_normal();
  const fs::path back = landed.lexically_relative(root);
  require(!back.empty() && *back.begin() != "..", "an accepted entry name lands outside its folder");
}

struct Built {
  std::string name;
  std::string content;
  std::uint32_t unix_mode;
};

// Writes an archive of fuzzed entries with libzip itself, so the fuzzer reaches the checks behind the
// archive's own integrity tests.
bool build_archive(FuzzedDataProvider& input, const fs::path& file) {
  int code = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archive == nullptr) return false;
  const int count = input.ConsumeIntegralInRange(0, 6);
  std::vector<Built> entries;
  for (int i = 0; i < count; ++i) {
    Built entry;
    entry.name =
        input.ConsumeBool()
            ? std::string(kTrickyNames[input.ConsumeIntegralInRange<std::size_t>(0, kTrickyNames.size() - 1)])
            : input.ConsumeRandomLengthString(32);
    entry.content = input.ConsumeRandomLengthString(64);
    const std::array<std::uint32_t, 5> kModes{{0100644, 0100755, 0040755, 0120777, 0010644}};
    entry.unix_mode = kModes[input.ConsumeIntegralInRange<std::size_t>(0, kModes.size() - 1)];
    entries.push_back(std::move(entry));
  }
  for (const Built& entry : entries) {
    zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    if (source == nullptr) continue;
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
    if (index < 0) {
      zip_source_free(source);
      continue;
    }
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     entry.unix_mode << 16);
  }
  if (zip_close(archive) == 0) return true;
  zip_discard(archive);
  return false;
}

// The extractor's own temporary files: ".NAME.<16 hex digits>.unpacking" (or ".replaced"); an archive
// may well hold files of other names ending so.
bool is_temporary_name(const std::string& name) {
  for (const std::string_view kind : {".unpacking", ".replaced"}) {
    if (name.size() < kind.size() + 19 || name.front() != '.' ||
        name.compare(name.size() - kind.size(), kind.size(), kind) != 0) {
      continue;
    }
    const std::string token = name.substr(name.size() - kind.size() - 16, 16);
    const bool hex = token.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (hex && name[name.size() - kind.size() - 17] == '.') return true;
  }
  return false;
}

// Everything in the jail after an extraction: the archive, the folders above the target, and the target's
// own content, which holds no symbolic link.
void check_jail(const fs::path& archive, const fs::path& target) {
  const std::set<fs::path> allowed{archive, jail() / "d1", jail() / "d1" / "d2", target};
  for (auto it = fs::recursive_directory_iterator(jail()); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    if (allowed.contains(path)) continue;
    const fs::path inside = path.lexically_relative(target);
    require(!inside.empty() && *inside.begin() != "..", "the archive wrote outside its target folder");
    require(!it->is_symlink(), "the archive left a symbolic link");
    require(!is_temporary_name(path.filename().string()), "the extraction left a temporary file of its own");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider input(bytes, size);
  const int mode = input.ConsumeIntegralInRange(0, 2);
  if (mode == 0) {
    check_name(input.ConsumeRemainingBytesAsString());
    return 0;
  }

  std::error_code ignored;
  fs::remove_all(jail(), ignored);
  const fs::path target = jail() / "d1" / "d2" / "target";
  fs::create_directories(target.parent_path());
  const fs::path archive = jail() / "archive.zip";
  velmora::browser::ExtractionLimits limits;
  limits.max_entries = input.ConsumeIntegralInRange<std::size_t>(1, 16);
  limits.max_bytes = input.ConsumeIntegralInRange<std::uint64_t>(0, 4096);
  const std::string top_folder = input.ConsumeBool() ? "chromedriver-linux64" : "";
  if (mode == 1) {
    const std::string raw = input.ConsumeRemainingBytesAsString();
    std::ofstream(archive, std::ios::binary).write(raw.data(), static_cast<std::streamsize>(raw.size()));
  } else if (!build_archive(input, archive)) {
    return 0;
  }

  try {
    velmora::browser::extract_archive(archive, target, limits, top_folder);
  } catch (const std::exception& error) {
    const std::string_view message = error.what();
    require(!message.empty() && is_one_line(message), "an extraction failed without a one-line reason");
  }
  check_jail(archive, target);
  return 0;
}
