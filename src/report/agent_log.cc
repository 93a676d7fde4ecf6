#include "report/agent_log.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "platform/line_end.h"
#include "text/utc_time.h"

namespace velmora::report {
namespace {

std::filesystem::path numbered(const std::filesystem::path& file, int n) {
  std::filesystem::path kept = file;
  kept += "." + std::to_string(n);
  return kept;
}

}  // namespace

RotatingLog::RotatingLog(std::filesystem::path file, std::uintmax_t max_bytes, int kept_files)
    : file_(std::move(file)), max_bytes_(max_bytes), kept_files_(kept_files < 1 ? 1 : kept_files) {
  open();
}

RotatingLog::~RotatingLog() {
  if (out_ != nullptr) std::fclose(out_);
}

void RotatingLog::open() {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file_, error);
  size_ = error ? 0 : size;
#ifdef _WIN32
  out_ = _wfopen(file_.c_str(), L"ab");
#else
  out_ = std::fopen(file_.c_str(), "ab");
#endif
}

void RotatingLog::rotate() {
  if (out_ != nullptr) std::fclose(out_);
  out_ = nullptr;
  std::error_code ignored;
  // Windows renames onto no existing file: each older file goes first.
  std::filesystem::remove(kept_files_ > 1 ? numbered(file_, kept_files_ - 1) : file_, ignored);
  for (int n = kept_files_ - 1; n >= 1; --n) {
    const std::filesystem::path from = n == 1 ? file_ : numbered(file_, n - 1);
    std::filesystem::rename(from, numbered(file_, n), ignored);
  }
  std::filesystem::remove(file_, ignored);
  open();
}

void RotatingLog::write_line(std::string_view line) {
  const std::string text = text::utc_time_text(std::chrono::system_clock::now()) + " " + std::string(line) +
                           std::string(platform::kLineEnd);
  const std::lock_guard<std::mutex> lock(mutex_);
  if (size_ > 0 && size_ + text.size() > max_bytes_) rotate();
  if (out_ == nullptr) return;
  if (std::fwrite(text.data(), 1, text.size(), out_) == text.size()) size_ += text.size();
  std::fflush(out_);
}

TeeToLog::~TeeToLog() {
  if (!line_.empty()) log_.write_line(line_);
}

void TeeToLog::take(std::string_view text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const char c : text) {
    if (c == '\n') {
      if (!line_.empty() && line_.back() == '\r') line_.pop_back();
      log_.write_line(line_);
      line_.clear();
    } else {
      line_ += c;
    }
  }
}

TeeToLog::int_type TeeToLog::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  take(std::string_view(&ch, 1));
  return passed_to_->sputc(ch);
}

std::streamsize TeeToLog::xsputn(const char* s, std::streamsize n) {
  take(std::string_view(s, static_cast<std::size_t>(n)));
  return passed_to_->sputn(s, n);
}

int TeeToLog::sync() {
  return passed_to_->pubsync();
}

}  // namespace velmora::report
