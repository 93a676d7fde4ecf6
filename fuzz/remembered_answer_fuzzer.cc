// Fuzzes the reader of the remembered trade-capital answer with arbitrary file content: it never throws,
// gives what a JSON parse gives (false for anything that is not JSON), and what it writes back reads the
// same again.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "windows/remembered_answer.h"

namespace {

namespace fs = std::filesystem;
using velmora::fuzz::require;

const fs::path& answer_file() {
  static const fs::path file = [] {
    const fs::path folder = fs::temp_directory_path() / ("velmora-fuzz-answer-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder / "stake_dialog_result.json";
  }();
  return file;
}

// Infinite numbers (from "1e999") are written as null, so they cannot come back as they were.
bool all_finite(const nlohmann::json& value) {
  if (value.is_number_float()) return std::isfinite(value.get<double>());
  if (value.is_array() || value.is_object()) {
    for (const auto& item : value) {
      if (!all_finite(item)) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(bytes), size);
  {
    std::ofstream out(answer_file(), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }

  std::ostringstream warnings;
  nlohmann::json answer;
  try {
    answer = velmora::windows::read_file(warnings, answer_file());
  } catch (...) {
    velmora::fuzz::fail("reading the remembered answer threw");
  }
  require(warnings.str().empty(), "a readable file gave a warning");
  nlohmann::json expected = nlohmann::json::parse(content, nullptr, false);
  if (expected.is_discarded()) expected = false;
  require(answer == expected || (!all_finite(expected) && !all_finite(answer)),
          "the answer differs from the file's JSON");
  const bool remembered = velmora::windows::is_remembered(answer);

  if (all_finite(answer)) {
    velmora::windows::write_file(answer, answer_file());
    const nlohmann::json again = velmora::windows::read_file(warnings, answer_file());
    require(again == answer, "a written answer reads back differently");
    require(velmora::windows::is_remembered(again) == remembered,
            "a written answer is remembered differently");
  }
  return 0;
}
