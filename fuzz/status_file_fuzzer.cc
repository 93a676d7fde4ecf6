// Fuzzes the status file shared with the controller, through its pure rules and the real file: a status
// write changes only the TRADE_STATUS lines, gives the controller's other lines back unchanged, and the
// readers then see exactly the status written.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "coordination/status_file.h"
#include "coordination/status_lines.h"
#include "coordination/status_text.h"
#include "fuzz_check.h"
#include "platform/atomic_file.h"
#include "platform/line_end.h"

namespace {

using velmora::fuzz::require;
namespace coordination = velmora::coordination;
namespace fs = std::filesystem;

const std::array<std::string_view, 8> kStatuses{
    {"idle", "resume", "pause", "hold_pause", "stop", "active", "none", "Pause"}};

bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_white(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_white(s.back())) s.remove_suffix(1);
  return s;
}

// The writer's test: the text before the first ':' (all of it without one), trimmed.
bool is_status_line(std::string_view line) {
  return trimmed(line.substr(0, line.find(':'))) == "TRADE_STATUS";
}

// A status the readers can see once written: one piece after the key, nothing trimmed off it.
bool readable_status(std::string_view status) {
  return !status.empty() && trimmed(status) == status && status.find(": ") == std::string_view::npos;
}

// A status as the agent might write it: from the vocabulary, or any text without a line end.
std::string pick_status(FuzzedDataProvider& input) {
  if (input.ConsumeBool())
    return std::string(kStatuses[input.ConsumeIntegralInRange<std::size_t>(0, kStatuses.size() - 1)]);
  std::string status = input.ConsumeRandomLengthString(24);
  for (char& c : status) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return status;
}

void check_rewrite(std::string_view content, std::string_view status, std::string_view rewritten) {
  const auto before = coordination::split_status_lines(content);
  const auto after = coordination::split_status_lines(rewritten);
  require(before.size() == after.size(), "a status write added or dropped a line");
  bool any_status_line = false;
  const std::string status_line = "TRADE_STATUS: " + std::string(status);
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (is_status_line(before[i].text)) {
      any_status_line = true;
      require(after[i].text == status_line && after[i].ended, "a TRADE_STATUS line was not rewritten");
    } else {
      require(after[i].text == before[i].text, "a controller line came back changed");
      require(after[i].ended == before[i].ended, "a controller line gained or lost its line end");
    }
  }
  require(coordination::with_trade_status(rewritten, status, "\n") == rewritten,
          "a second write changed the file");
  if (readable_status(status)) {
    require(coordination::says_trade_status(rewritten, status) == any_status_line,
            "the readers do not see the status just written");
  }
  // The readers trim the line, so white space after the status is not part of what they see.
  std::string_view seen_status = status;
  while (!seen_status.empty() && is_white(seen_status.back())) seen_status.remove_suffix(1);
  for (const std::string_view other : kStatuses) {
    if (other != seen_status) {
      require(!coordination::says_trade_status(rewritten, other),
              "a status other than the one written is seen");
    }
  }
  // Whatever the readers take for a TRADE_STATUS line, the writer rewrites.
  if (coordination::says_trade_status(content, "pause") ||
      coordination::says_trade_status(content, "resume")) {
    require(any_status_line, "the readers see a line the writer would not rewrite");
  }
}

// A real agent waits for a controller's write caught half-way; here no one else writes, so a file without
// a TRADE_STATUS line is taken as it is at once and the target runs at full speed.
constexpr std::chrono::milliseconds kNoPatience{0};

const fs::path& scratch_folder() {
  static const fs::path folder = [] {
    fs::path made = fs::temp_directory_path() / ("velmora-fuzz-status-" + std::to_string(::getpid()));
    fs::create_directories(made);
    return made;
  }();
  return folder;
}

// What the file must hold after a status write: UTF-16 is refused and left as it is, a UTF-8 byte-order mark
// is kept before the rewritten text, and a text with no TRADE_STATUS line is never written back.
std::optional<std::string> expected_after_write(std::string_view content, std::string_view status) {
  const coordination::StatusText text = coordination::inspect_status_text(content);
  if (text.encoding != coordination::TextEncoding::utf8) return std::nullopt;
  if (!coordination::has_trade_status_line(text.body)) return std::string(content);
  return std::string(text.byte_order_mark ? coordination::kUtf8ByteOrderMark : "") +
         coordination::with_trade_status(text.body, status, velmora::platform::kLineEnd);
}

void check_real_file(std::string_view content, std::string_view status) {
  const fs::path file = scratch_folder() / "default_values.txt";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  const std::optional<std::string> expected = expected_after_write(content, status);
  try {
    coordination::update_trade_status(status, file, kNoPatience);
    require(expected.has_value(), "a UTF-16 status file was written");
  } catch (const std::runtime_error& error) {
    require(!expected, "a status write failed on a UTF-8 file");
    require(std::string_view(error.what()).find(file.string()) != std::string_view::npos,
            "the refusal does not name the status file");
  }
  const std::string held = velmora::platform::read_file(file);
  require(held == expected.value_or(std::string(content)), "the file holds other bytes than the rewrite");
  if (expected) {
    const std::string body = coordination::inspect_status_text(held).body;
    require(
        coordination::resume_requested(file, kNoPatience) == coordination::says_trade_status(body, "resume"),
        "resume_requested disagrees with the file");
    if (coordination::has_trade_status_line(body)) {
      require(
          coordination::pause_requested(file, kNoPatience) == coordination::says_trade_status(body, "pause"),
          "pause_requested disagrees with the file");
    }
  }

  // The controller owns the file: a missing one is an error naming it, and is never created.
  fs::remove(file);
  try {
    coordination::update_trade_status(status, file, kNoPatience);
    velmora::fuzz::fail("a write to a missing status file succeeded");
  } catch (const std::runtime_error& error) {
    require(std::string_view(error.what()).find(file.string()) != std::string_view::npos,
            "the error does not name the status file");
  }
  require(!fs::exists(file), "a write created the missing status file");
  try {
    coordination::resume_requested(file, kNoPatience);
    velmora::fuzz::fail("a missing status file read as an answer");
  } catch (const std::runtime_error& error) {
    require(std::string_view(error.what()).find(file.string()) != std::string_view::npos,
            "the resume check's error does not name the status file");
  }
  require(fs::is_empty(scratch_folder()), "a write left a temporary file behind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider input(bytes, size);
  const std::string status = pick_status(input);
  const std::string content = input.ConsumeRemainingBytesAsString();

  const std::string rewritten = coordination::with_trade_status(content, status, velmora::platform::kLineEnd);
  check_rewrite(content, status, rewritten);
  check_real_file(content, status);
  return 0;
}
