// The one libcurl set-up of the agent's HTTP clients (the WebDriver transport, the HTTPS downloads, the
// debugger's version request): the library started once, no signals, only the protocols named, no proxy
// for a peer on this machine, and option calls that fail closed.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::webdriver {

struct CurlEasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlSetup {
  const char* protocols = "https";             // CURLOPT_PROTOCOLS_STR: "http" or "https"
  bool loopback = false;                       // the peer is on this machine: never through a proxy
  std::chrono::milliseconds connect_limit{0};  // 0 leaves libcurl's own
};

// Thrown when libcurl cannot start, hand out a handle or take an option.
class CurlSetupError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A refused option would leave a check or a limit out, so the request is refused instead of made without
// it. The message reads "<failure_prefix> (<what>): <libcurl's reason>".
void check_curl_option(CURLcode code, const std::string& failure_prefix, std::string_view what);

template <typename Value>
void set_curl_option(CURL* curl, CURLoption option, Value value, const std::string& failure_prefix,
                     std::string_view what) {
  check_curl_option(curl_easy_setopt(curl, option, value), failure_prefix, what);
}

// A handle with setup's options set; CurlSetupError naming failure_prefix when any step fails.
CurlEasy open_curl(const CurlSetup& setup, const std::string& failure_prefix);

}  // namespace velmora::webdriver
