// Fuzzes the opening and reading of a record file that is not what the agent wrote (damaged, truncated,
// another program's database): any bytes give a record that reads, or a refusal by name, never a crash
// and never a session whose values no session can have written.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "fuzz_check.h"
#include "session/journal_db.h"
#include "session/resume.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmora::fuzz::require;
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("velmora-record-fuzz-" + std::to_string(getpid()) + ".db");
  std::filesystem::remove(file);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    velmora::session::JournalDb db(file, velmora::session::JournalDb::Mode::read_only);
    const velmora::session::LastSession last = velmora::session::read_last_session(db);
    if (last.point) {
      const velmora::session::Books& books = last.point->books;
      require(std::isfinite(books.current_balance) && books.current_balance >= 0,
              "a balance a session can have");
      require(books.num_losses <= last.point->last_cycle, "no more losses than trades");
    }
  } catch (const std::runtime_error& e) {
    require(std::string(e.what()).find(file.string()) != std::string::npos ||
                std::string(e.what()).find("row ") == 0,
            "a refusal names the file or the row");
  }
  return 0;
}
