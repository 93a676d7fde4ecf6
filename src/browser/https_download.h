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
inline constexpr std::uint64_t kMaxPageBytes = 2ull * 1024 * 1024;
inline constexpr std::size_t kChunkBytes = 1024;

struct TransferLimits {
  std::filesystem::path ca_file;                 // empty: the system's trust store
  std::uint64_t max_bytes = kMaxDownloadBytes;   // an archive
  std::uint64_t max_page_bytes = kMaxPageBytes;  // a page or a version list
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::seconds low_speed_time{30};  // abort after this long below 1 byte per second
  // Each transfer as a whole, redirects included: a server trickling one byte a second passes the
  // low-speed check for ever.
  std::chrono::milliseconds archive_time{std::chrono::minutes(10)};
  std::chrono::milliseconds page_time{std::chrono::minutes(2)};
  // How long to wait for another agent of the same user that is downloading or installing a driver
  // into the same folder: longer than its archive transfer may take.
  std::chrono::milliseconds lock_wait{std::chrono::minutes(12)};
  // Called at least about once a second while a transfer runs, waiting or receiving, so that
  // a window on the same thread can go on processing the system's messages. What it throws ends the
  // transfer and is rethrown.
  std::function<void()> while_waiting;
};

// The parts of a URL the checks look at; host in lower case.
struct UrlParts {
  std::string scheme;
  std::string host;
  std::string path;       // "/" and on, without query or fragment, dot segments resolved
  bool has_user = false;  // "user@" or "user:password@" before the host
};
// Throws std::runtime_error naming the URL when it cannot be parsed.
UrlParts url_parts(const std::string& url);

// An entry of an allowed list is a host ("msedgedriver.microsoft.com") or a host with the path
// prefix that URLs on it must start with ("storage.googleapis.com/chrome-for-testing-public/"). The
// prefix is compared with the URL's path as written, so an encoded or dotted path cannot slip past it.
// Throws std::runtime_error saying why when url is not HTTPS, carries user information, or matches no
// entry of allowed.
void require_allowed_url(const std::string& url, const std::vector<std::string>& allowed);

// Called for every piece of the body, at most kChunkBytes long, in arrival order; total is the
// announced content length when the response has one.
using ChunkSink = std::function<void(std::string_view chunk, std::optional<std::uint64_t> total)>;

// GET url and stream the final response's body to sink; returns the final status code. Throws
// std::runtime_error on transport failures, refused URLs or redirects, bodies over max_bytes and
// transfers longer than archive_time. An exception thrown by sink stops the transfer and is rethrown.
long https_get(const std::string& url, const std::vector<std::string>& hosts, const TransferLimits& limits,
               const ChunkSink& sink);

// Like https_get, collecting the body, under max_page_bytes and page_time.
struct PageResponse {
  long status = 0;
  std::string body;
};
PageResponse fetch_page(const std::string& url, const std::vector<std::string>& hosts,
                        const TransferLimits& limits);

}  // namespace velmora::browser
