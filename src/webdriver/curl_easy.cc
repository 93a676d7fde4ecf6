#include "webdriver/curl_easy.h"

namespace velmora::webdriver {
namespace {

CURLcode start_curl_once() {
  // curl_global_init is not thread-safe on every build of libcurl; a function-local static runs it once.
  static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
  return started;
}

}  // namespace

void check_curl_option(CURLcode code, const std::string& failure_prefix, std::string_view what) {
  if (code == CURLE_OK) return;
  throw CurlSetupError(failure_prefix + " (" + std::string(what) + "): " + curl_easy_strerror(code));
}

CurlEasy open_curl(const CurlSetup& setup, const std::string& failure_prefix) {
  check_curl_option(start_curl_once(), failure_prefix, "libcurl start");
  CurlEasy handle(curl_easy_init());
  if (!handle) throw CurlSetupError(failure_prefix + " (handle): libcurl has no handle to give");
  CURL* curl = handle.get();
  set_curl_option(curl, CURLOPT_PROTOCOLS_STR, setup.protocols, failure_prefix, "protocols");
  // The agent runs threads; a timeout signal would land in any of them.
  set_curl_option(curl, CURLOPT_NOSIGNAL, 1L, failure_prefix, "no signals");
  if (setup.loopback) set_curl_option(curl, CURLOPT_NOPROXY, "*", failure_prefix, "no proxy");
  if (setup.connect_limit.count() > 0) {
    set_curl_option(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(setup.connect_limit.count()),
                    failure_prefix, "connect time limit");
  }
  return handle;
}

}  // namespace velmora::webdriver
