// agent.log: the lines an agent with no console would have shown on standard error, kept in a few files of
// bounded size. When agent.log would grow past its size, it becomes agent.log.1 (agent.log.1 becomes
// agent.log.2, and the oldest goes), so the log never holds more than kept_files * max_bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>

namespace velmora::report {

inline constexpr std::string_view kLogFile = "agent.log";
inline constexpr std::uintmax_t kLogBytes = 1 << 20;
inline constexpr int kLogFiles = 3;  // agent.log, agent.log.1, agent.log.2

class RotatingLog {
 public:
  RotatingLog(std::filesystem::path file, std::uintmax_t max_bytes = kLogBytes, int kept_files = kLogFiles);
  RotatingLog(const RotatingLog&) = delete;
  RotatingLog& operator=(const RotatingLog&) = delete;
  ~RotatingLog();

  // Appends one line (a line end is added), with the UTC time in front. A log that cannot be written loses
  // the line and nothing else: the agent's work never waits on its log.
  void write_line(std::string_view line);

 private:
  std::filesystem::path file_;
  std::uintmax_t max_bytes_;
  int kept_files_;
  std::FILE* out_ = nullptr;
  std::uintmax_t size_ = 0;
  std::mutex mutex_;

  void open();
  void rotate();
};

// A stream buffer that passes everything to the one it wraps, and each whole line also to a log: set as
// std::cerr's buffer, every line of standard error goes to the log as well.
class TeeToLog : public std::streambuf {
 public:
  TeeToLog(std::streambuf* passed_to, RotatingLog& log) : passed_to_(passed_to), log_(log) {}
  TeeToLog(const TeeToLog&) = delete;
  TeeToLog& operator=(const TeeToLog&) = delete;
  ~TeeToLog() override;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  std::streambuf* passed_to_;
  RotatingLog& log_;
  std::string line_;
  std::mutex mutex_;

  void take(std::string_view text);
};

}  // namespace velmora::report
