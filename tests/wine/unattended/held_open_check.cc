// A controller's reader that keeps the status file open without delete sharing, as most readers on
// Windows open files: the agent's rename is refused meanwhile. A short hold is waited out, each retry
// rebuilding from what the file then holds; a long one ends in an in-place rewrite, said once.
// Exit status 0 when both go as they should, 1 otherwise.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "coordination/status_file.h"

namespace {

namespace fs = std::filesystem;

std::string content_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Holds the file open for the given time; halfway through, the controller adds a line in place.
void hold(const fs::path& file, DWORD milliseconds, bool add_line) {
  HANDLE reader = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ::Sleep(milliseconds / 2);
  if (add_line)
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "TRADE_STATUS: pause\r\nADDED: 1\r\n";
  ::Sleep(milliseconds / 2);
  ::CloseHandle(reader);
}

}  // namespace

int main() {
  const fs::path folder =
      fs::temp_directory_path() / ("velmora-held-" + std::to_string(::GetCurrentProcessId()));
  fs::create_directories(folder);
  fs::current_path(folder);
  std::vector<std::string> said;
  int failures = 0;
  const auto expect = [&failures](bool good, const std::string& what) {
    std::cout << (good ? "ok   " : "FAIL ") << what << "\n";
    if (!good) ++failures;
  };
  {
    velmora::coordination::StatusNoticeScope notices(
        [&said](const std::string& line) { said.push_back(line); });

    std::ofstream(velmora::coordination::kStatusFile, std::ios::binary) << "TRADE_STATUS: resume\r\n";
    std::thread short_hold(hold, velmora::coordination::kStatusFile, 800, true);
    ::Sleep(50);
    velmora::coordination::update_trade_status("idle");
    short_hold.join();
    const std::string after_short = content_of(velmora::coordination::kStatusFile);
    expect(after_short == "TRADE_STATUS: idle\r\nADDED: 1\r\n",
           "a short hold: the retry rebuilt from the controller's newer content: " + after_short);
    expect(said.empty(), "a short hold: nothing said");

    for (const char* status : {"stop", "none"}) {
      std::thread long_hold(hold, velmora::coordination::kStatusFile, 3000, false);
      ::Sleep(50);
      velmora::coordination::update_trade_status(status);
      long_hold.join();
      const std::string after_long = content_of(velmora::coordination::kStatusFile);
      expect(after_long.find(std::string("TRADE_STATUS: ") + status + "\r\n") == 0,
             std::string("a long hold: \"") + status + "\" written in place: " + after_long);
    }
    expect(said.size() == 1 && said[0].find("rewritten in place") != std::string::npos,
           "a long hold: said once (" + std::to_string(said.size()) + " notices)" +
               (said.empty() ? "" : ": " + said[0]));
  }
  fs::current_path(fs::temp_directory_path());
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return failures == 0 ? 0 : 1;
}
