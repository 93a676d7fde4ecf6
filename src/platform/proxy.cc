#include "platform/proxy.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace velmora::platform {
namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Wildcard match of "*" only; a plain recursion is enough for the few characters of a host.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    for (size_t skip = 0; skip <= text.size(); ++skip) {
      if (wildcard_match(pattern.substr(1), text.substr(skip))) return true;
    }
    return false;
  }
  return !text.empty() && pattern.front() == text.front() &&
         wildcard_match(pattern.substr(1), text.substr(1));
}

}  // namespace

bool bypasses_proxy(const std::string& list, const std::string& host) {
  const std::string wanted = lower(host);
  size_t start = 0;
  while (start < list.size()) {
    const size_t end = std::min(list.find_first_of("; \t\r\n", start), list.size());
    const std::string entry = lower(list.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;
    if (entry == "<local>") {
      if (!wanted.empty() && wanted.find('.') == std::string::npos) return true;
      continue;
    }
    if (wildcard_match(entry, wanted)) return true;
  }
  return false;
}

std::optional<std::string> proxy_in_list(const std::string& list, const std::string& scheme) {
  std::optional<std::string> fallback;
  size_t start = 0;
  while (start < list.size()) {
    const size_t end = std::min(list.find_first_of("; \t\r\n", start), list.size());
    std::string entry = list.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    const size_t equals = entry.find('=');
    if (equals != std::string::npos) {
      std::string name = entry.substr(0, equals);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (name != scheme) continue;
      entry = entry.substr(equals + 1);
    } else if (fallback) {
      continue;
    }
    if (entry.empty()) continue;
    // A proxy written with its own scheme ("http://host:port") keeps it; the rest are HTTP proxies.
    if (entry.find("://") == std::string::npos) entry.insert(0, "http://");
    if (equals != std::string::npos) return entry;
    fallback = entry;
  }
  return fallback;
}

}  // namespace velmora::platform
