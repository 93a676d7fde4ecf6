#include "browser/https_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace velmora::browser {
namespace {

constexpr int kMaxRedirects = 5;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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

std::string mebibytes(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct Transfer {
  CURL* curl = nullptr;
  const ChunkSink* sink = nullptr;
  std::uint64_t max_bytes = 0;
  std::uint64_t received = 0;
  std::exception_ptr failure;
};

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
      throw std::runtime_error("the download is larger than the limit of " + mebibytes(transfer->max_bytes));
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
  if (parts.host.empty()) throw std::runtime_error("the URL names no host: " + url);
  return parts;
}

void require_allowed_url(const std::string& url, const std::vector<std::string>& hosts) {
  const UrlParts parts = url_parts(url);
  if (parts.scheme != "https") throw std::runtime_error("refused " + url + ": only HTTPS is allowed");
  // Nothing a maker links to carries credentials; a user part only serves to disguise the host.
  if (parts.has_user) throw std::runtime_error("refused " + url + ": a link with user information");
  const bool allowed = std::any_of(hosts.begin(), hosts.end(),
                                   [&](const std::string& host) { return lower(host) == parts.host; });
  if (!allowed) {
    throw std::runtime_error("refused " + url + ": the host " + parts.host + " is not one of " +
                             joined(hosts));
  }
}

long https_get(const std::string& url, const std::vector<std::string>& hosts, const TransferLimits& limits,
               const ChunkSink& sink) {
  init_curl_once();
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) throw std::runtime_error("cannot set up an HTTPS transfer for " + url);
  CURL* curl = handle.get();
  Transfer transfer{curl, &sink, limits.max_bytes, 0, nullptr};
  char error[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // every hop is checked here instead
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!limits.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, limits.ca_file.string().c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count()));
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

  std::string current = url;
  for (int hop = 0;; ++hop) {
    require_allowed_url(current, hosts);
    curl_easy_setopt(curl, CURLOPT_URL, current.c_str());
    error[0] = '\0';
    const CURLcode code = curl_easy_perform(curl);
    if (transfer.failure) std::rethrow_exception(transfer.failure);
    if (code != CURLE_OK) {
      if (code == CURLE_FILESIZE_EXCEEDED) {
        throw std::runtime_error("the download is larger than the limit of " + mebibytes(limits.max_bytes));
      }
      throw std::runtime_error("cannot download " + current + ": " +
                               (error[0] != '\0' ? std::string(error) : curl_easy_strerror(code)));
    }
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

PageResponse fetch_page(const std::string& url, const std::vector<std::string>& hosts,
                        const TransferLimits& limits) {
  PageResponse page;
  page.status = https_get(url, hosts, limits, [&](std::string_view chunk, std::optional<std::uint64_t>) {
    page.body.append(chunk);
  });
  return page;
}

}  // namespace velmora::browser
