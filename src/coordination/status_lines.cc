#include "coordination/status_lines.h"

#include "text/trim.h"

namespace velmora::coordination {
namespace {

bool is_trade_status_line_for_writing(std::string_view line) {
  const auto colon = line.find(':');
  return text::trim(line.substr(0, colon)) == kTradeStatusKey;
}

}  // namespace

std::vector<StatusLine> split_status_lines(std::string_view content) {
  std::vector<StatusLine> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < content.size(); ++i) {
    const char c = content[i];
    if (c != '\n' && c != '\r') continue;
    lines.push_back({content.substr(start, i - start), true});
    if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < content.size()) lines.push_back({content.substr(start), false});
  return lines;
}

std::string with_trade_status(std::string_view content, std::string_view status, std::string_view line_end) {
  std::string rewritten;
  rewritten.reserve(content.size() + status.size() + 16);
  for (const StatusLine& line : split_status_lines(content)) {
    if (is_trade_status_line_for_writing(line.text)) {
      rewritten.append(kTradeStatusKey).append(": ").append(status).append(line_end);
      continue;
    }
    rewritten.append(line.text);
    if (line.ended) rewritten.append(line_end);
  }
  return rewritten;
}

bool has_trade_status_line(std::string_view content) {
  for (const StatusLine& line : split_status_lines(content)) {
    if (is_trade_status_line_for_writing(line.text)) return true;
  }
  return false;
}

std::optional<std::string> trade_status_value(std::string_view content) {
  for (const StatusLine& line : split_status_lines(content)) {
    if (!is_trade_status_line_for_writing(line.text)) continue;
    const auto colon = line.text.find(':');
    return colon == std::string_view::npos ? "" : std::string(text::trim(line.text.substr(colon + 1)));
  }
  return std::nullopt;
}

bool says_trade_status(std::string_view content, std::string_view status) {
  constexpr std::string_view kSeparator = ": ";
  for (const StatusLine& line : split_status_lines(content)) {
    const std::string_view entry = text::trim(line.text);
    const auto separator = entry.find(kSeparator);
    if (separator == std::string_view::npos) continue;
    const std::string_view key = entry.substr(0, separator);
    const std::string_view value = entry.substr(separator + kSeparator.size());
    if (value.find(kSeparator) != std::string_view::npos) continue;  // three pieces or more
    if (key == kTradeStatusKey && value == status) return true;
  }
  return false;
}

}  // namespace velmora::coordination
