#include "browser/https_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <stdexcept>

#include "platform/proxy.h"
#include "text/number_text.h"
#include "webdriver/curl_easy.h"

namespace velmora::browser {
namespace {

constexpr int kMaxRedirects = 5;

const std::string kSetUpFailure = "cannot set up the HTTPS transfer";

// A set-up step that fails would leave a check out (of the certificate, the protocol, a limit), so
// the transfer is refused instead of made without it.
template <typename Value>
void set_option(CURL* curl, CURLoption option, Value value, const char* what) {
  webdriver::set_curl_option(curl, option, value, kSetUpFailure, what);
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string joined(const std::vector<std::string>& hosts) {
  std::string text;
  for (const std::string& host : hosts) {
    if (!text.empty()) text += ", ";
    text += host;
  }
  return text.empty() ? "none" : text;
}

std::string over_time(std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  if (seconds >= 60 && seconds % 60 == 0) {
    return "it took longer than the limit of " + std::to_string(seconds / 60) + " minutes";
  }
  return "it took longer than the limit of " + std::to_string(limit.count()) + " ms";
}

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct Transfer {
  CURL* curl = nullptr;
  const ChunkSink* sink = nullptr;
  std::uint64_t max_bytes = 0;
  std::uint64_t received = 0;
  const std::function<void()>* while_waiting = nullptr;
  std::exception_ptr failure;
};

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->while_waiting == nullptr || !*transfer->while_waiting) return 0;
  try {
    (*transfer->while_waiting)();
    return 0;
  } catch (...) {
    transfer->failure = std::current_exception();
    return 1;  // makes curl stop with an aborted-by-callback error
  }
}

// One entry of an allowed list: "host" or "host/path-prefix".
bool matches(const std::string& entry, const UrlParts& parts) {
  const size_t slash = entry.find('/');
  if (lower(entry.substr(0, slash)) != parts.host) return false;
  if (slash == std::string::npos) return true;
  // Escapes and backslashes could name, once decoded by the server, a path the prefix does not cover.
  if (parts.path.find_first_of("%\\") != std::string::npos) return false;
  return parts.path.compare(0, entry.size() - slash, entry, slash) == 0;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

size_t on_body(char* bytes, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  long status = 0;
  curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
  if (is_redirect(status)) return length;  // the body of a redirect is never kept
  try {
    if (transfer->received + length > transfer->max_bytes) {
      throw std::runtime_error("the download is larger than the limit of " +
                               text::mebibytes(transfer->max_bytes));
    }
    transfer->received += length;
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    std::optional<std::uint64_t> total;
    if (announced > 0) total = static_cast<std::uint64_t>(announced);
    for (size_t offset = 0; offset < length; offset += kChunkBytes) {
      (*transfer->sink)(std::string_view(bytes + offset, std::min(kChunkBytes, length - offset)), total);
    }
    return length;
  } catch (...) {
    transfer->failure = std::current_exception();
    return 0;  // makes curl stop with a write error
  }
}

}  // namespace

UrlParts url_parts(const std::string& url) {
  std::unique_ptr<CURLU, CurlUrlDeleter> handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    throw std::runtime_error("not a valid URL: " + url);
  }
  UrlParts parts;
  char* text = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_SCHEME, &text, 0) == CURLUE_OK) {
    parts.scheme = lower(text);
    curl_free(text);
  }
  if (curl_url_get(handle.get(), CURLUPART_USER, &text, 0) == CURLUE_OK) {
    parts.has_user = true;
    curl_free(text);
  }
  if (curl_url_get(handle.get(), CURLUPART_HOST, &text, 0) == CURLUE_OK) {
    parts.host = lower(text);
    curl_free(text);
  }
  if (curl_url_get(handle.get(), CURLUPART_PATH, &text, 0) == CURLUE_OK) {
    parts.path = text;
    curl_free(text);
  }
  if (parts.host.empty()) throw std::runtime_error("the URL names no host: " + url);
  return parts;
}

void require_allowed_url(const std::string& url, const std::vector<std::string>& allowed) {
  const UrlParts parts = url_parts(url);
  if (parts.scheme != "https") throw std::runtime_error("refused " + url + ": only HTTPS is allowed");
  // Nothing a maker links to carries credentials; a user part only serves to disguise the host.
  if (parts.has_user) throw std::runtime_error("refused " + url + ": a link with user information");
  if (std::any_of(allowed.begin(), allowed.end(),
                  [&](const std::string& entry) { return matches(entry, parts); })) {
    return;
  }
  const bool known_host = std::any_of(allowed.begin(), allowed.end(), [&](const std::string& entry) {
    return lower(entry.substr(0, entry.find('/'))) == parts.host;
  });
  if (known_host) {
    throw std::runtime_error("refused " + url + ": the path " + parts.path + " is not under one of " +
                             joined(allowed));
  }
  throw std::runtime_error("refused " + url + ": the host " + parts.host + " is not one of " +
                           joined(allowed));
}

namespace {

// The options every hop shares: redirects checked here, a verified certificate, the low-speed and size
// limits, and the body and progress handed to transfer.
void set_up(CURL* curl, const TransferLimits& limits, std::uint64_t max_bytes, char* error,
            Transfer& transfer) {
  set_option(curl, CURLOPT_FOLLOWLOCATION, 0L, "no automatic redirects");  // every hop is checked here
  set_option(curl, CURLOPT_SSL_VERIFYPEER, 1L, "certificate check");
  set_option(curl, CURLOPT_SSL_VERIFYHOST, 2L, "host name check");
  if (!limits.ca_file.empty()) {
    set_option(curl, CURLOPT_CAINFO, limits.ca_file.string().c_str(), "certificate authority");
  }
  set_option(curl, CURLOPT_LOW_SPEED_LIMIT, 1L, "low-speed limit");
  set_option(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count()),
             "low-speed limit");
  set_option(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes), "size limit");
  set_option(curl, CURLOPT_ERRORBUFFER, error, "error text");
  set_option(curl, CURLOPT_WRITEFUNCTION, on_body, "body");
  set_option(curl, CURLOPT_WRITEDATA, &transfer, "body");
  set_option(curl, CURLOPT_XFERINFOFUNCTION, on_progress, "progress");
  set_option(curl, CURLOPT_XFERINFODATA, &transfer, "progress");
  set_option(curl, CURLOPT_NOPROGRESS, 0L, "progress");
}

// The failure of one hop that curl reports, named by its URL.
[[noreturn]] void throw_hop_failure(CURLcode code, const char* error, const std::string& current,
                                    std::chrono::steady_clock::time_point deadline,
                                    std::chrono::milliseconds time_limit, std::uint64_t max_bytes) {
  if (code == CURLE_FILESIZE_EXCEEDED) {
    throw std::runtime_error("the download is larger than the limit of " + text::mebibytes(max_bytes));
  }
  // The connect and low-speed limits end with the same code, well before the overall deadline.
  if (code == CURLE_OPERATION_TIMEDOUT &&
      std::chrono::steady_clock::now() >= deadline - std::chrono::milliseconds(100)) {
    throw std::runtime_error("cannot download " + current + ": " + over_time(time_limit));
  }
  throw std::runtime_error("cannot download " + current + ": " +
                           (error[0] != '\0' ? std::string(error) : curl_easy_strerror(code)));
}

long transfer(const std::string& url, const std::vector<std::string>& hosts, const TransferLimits& limits,
              std::uint64_t max_bytes, std::chrono::milliseconds time_limit, const ChunkSink& sink) {
  const webdriver::CurlEasy handle =
      webdriver::open_curl({.protocols = "https", .connect_limit = limits.connect_timeout}, kSetUpFailure);
  CURL* curl = handle.get();
  Transfer transfer{curl, &sink, max_bytes, 0, &limits.while_waiting, nullptr};
  char error[CURL_ERROR_SIZE] = {};
  set_up(curl, limits, max_bytes, error, transfer);

  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  std::string current = url;
  for (int hop = 0;; ++hop) {
    require_allowed_url(current, hosts);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error("cannot download " + url + ": " + over_time(time_limit));
    if (auto proxy = platform::system_proxy_for(current)) {
      set_option(curl, CURLOPT_PROXY, proxy->c_str(), "the system's proxy");
    }
    set_option(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()), "time limit");
    set_option(curl, CURLOPT_URL, current.c_str(), "URL");
    error[0] = '\0';
    const CURLcode code = curl_easy_perform(curl);
    if (transfer.failure) std::rethrow_exception(transfer.failure);
    if (code != CURLE_OK) throw_hop_failure(code, error, current, deadline, time_limit, max_bytes);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (!is_redirect(status)) return status;
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    if (location == nullptr) return status;
    if (hop + 1 > kMaxRedirects) throw std::runtime_error("too many redirects from " + url);
    current = location;
  }
}

}  // namespace

long https_get(const std::string& url, const std::vector<std::string>& hosts, const TransferLimits& limits,
               const ChunkSink& sink) {
  return transfer(url, hosts, limits, limits.max_bytes, limits.archive_time, sink);
}

PageResponse fetch_page(const std::string& url, const std::vector<std::string>& hosts,
                        const TransferLimits& limits) {
  PageResponse page;
  page.status =
      transfer(url, hosts, limits, limits.max_page_bytes, limits.page_time,
               [&](std::string_view chunk, std::optional<std::uint64_t>) { page.body.append(chunk); });
  return page;
}

}  // namespace velmora::browser
