// Fetching pages and archives from the browser makers over HTTPS only: certificates and host names
// always verified, redirects followed only to HTTPS on the allowed hosts, time and size limits.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::browser {

inline constexpr std::uint64_t kMaxDownloadBytes = 64ull * 1024 * 1024;
inline constexpr std::size_t kChunkBytes = 1024;

struct TransferLimits {
  std::filesystem::path ca_file;  // empty: the system's trust store
  std::uint64_t max_bytes = kMaxDownloadBytes;
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::seconds low_speed_time{30};  // abort after this long below 1 byte per second
};

// The parts of a URL the checks look at; host in lower case.
struct UrlParts {
  std::string scheme;
  std::string host;
  bool has_user = false;  // "user@" or "user:password@" before the host
};
// Throws std::runtime_error naming the URL when it cannot be parsed.
UrlParts url_parts(const std::string& url);

// Throws std::runtime_error saying why when url is not HTTPS, carries user information, or its host
// is not one of hosts.
void require_allowed_url(const std::string& url, const std::vector<std::string>& hosts);

// Called for every piece of the body, at most kChunkBytes long, in arrival order; total is the
// announced content length when the response has one.
using ChunkSink = std::function<void(std::string_view chunk, std::optional<std::uint64_t> total)>;

// GET url and stream the final response's body to sink; returns the final status code. Throws
// std::runtime_error on transport failures, refused URLs or redirects, and bodies over the cap. An
// exception thrown by sink stops the transfer and is rethrown.
long https_get(const std::string& url, const std::vector<std::string>& hosts, const TransferLimits& limits,
               const ChunkSink& sink);

struct PageResponse {
  long status = 0;
  std::string body;
};
PageResponse fetch_page(const std::string& url, const std::vector<std::string>& hosts,
                        const TransferLimits& limits);

}  // namespace velmora::browser
