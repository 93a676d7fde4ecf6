// What a resuming start costs over a long history: opens the record of a working folder as the agent
// does (importing an earlier agent's CSV journal the first time), reads the last session, and prints the
// time each step took and the process's peak resident memory, one JSON object.
//
// Usage: velmora-record-bench FOLDER
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "session/trade_journal.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: velmora-record-bench FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::ostringstream said;
  const auto began = std::chrono::steady_clock::now();
  velmora::session::TradeJournal journal(folder, std::chrono::system_clock::now(), "", said, false);
  journal.open(true);
  const auto opened = std::chrono::steady_clock::now();
  const velmora::session::LastSession last = journal.last_session();
  const auto read = std::chrono::steady_clock::now();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](auto from, auto to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
  };
  std::cout << "{\"open_ms\": " << ms(began, opened) << ", \"last_session_ms\": " << ms(opened, read)
            << ", \"peak_rss_kb\": " << usage.ru_maxrss << ", \"session\": \"" << last.session_id
            << "\", \"last_cycle\": " << last.last_cycle
            << ", \"resumable\": " << (last.point ? "true" : "false") << "}\n";
  return 0;
}
