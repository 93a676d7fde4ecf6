#include "webdriver/commands.h"

#include <cctype>
#include <stdexcept>

namespace velmora::webdriver {
namespace {

// Ids and names go into the path as single segments: everything outside the unreserved set is encoded.
std::string escaped(std::string_view segment) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : segment) {
    if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::invalid_argument mismatch(const Command& command, std::size_t given) {
  return std::invalid_argument(std::string(command.name) + ": the path " + std::string(command.path) +
                               " does not take " + std::to_string(given) + " value(s)");
}

}  // namespace

std::string command_path(const Command& command, std::initializer_list<std::string_view> values) {
  std::string path;
  const std::string_view pattern = command.path;
  auto value = values.begin();
  std::size_t at = 0;
  while (at < pattern.size()) {
    const std::size_t open = pattern.find('{', at);
    if (open == std::string_view::npos) {
      path.append(pattern.substr(at));
      break;
    }
    const std::size_t close = pattern.find('}', open);
    if (close == std::string_view::npos || value == values.end()) throw mismatch(command, values.size());
    path.append(pattern.substr(at, open - at));
    path.append(escaped(*value++));
    at = close + 1;
  }
  if (value != values.end()) throw mismatch(command, values.size());
  return path;
}

}  // namespace velmora::webdriver
