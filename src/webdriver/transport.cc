#include "webdriver/transport.h"

#include <curl/curl.h>

#include <mutex>
#include <stdexcept>

#include "webdriver/errors.h"

namespace velmora::webdriver {
namespace {

CURL* as_curl(void* handle) {
  return static_cast<CURL*>(handle);
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t collect_body(char* bytes, std::size_t size, std::size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(bytes, size * count);
  return size * count;
}

std::string excerpt(const std::string& body) {
  constexpr std::size_t kShown = 200;
  if (body.empty()) return "(empty)";
  return body.size() <= kShown ? body : body.substr(0, kShown) + "...";
}

std::string prefixed(std::string_view command, const std::string& text) {
  return std::string(command) + ": " + text;
}

}  // namespace

Transport::Transport(std::string driver_url) : driver_url_(std::move(driver_url)) {
  init_curl_once();
  curl_ = curl_easy_init();
  if (curl_ == nullptr) throw WebDriverError("", "cannot set up an HTTP connection to " + driver_url_);
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
  headers = curl_slist_append(headers, "Accept: application/json");
  headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip on larger bodies
  headers_ = headers;
  CURL* curl = as_curl(curl_);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");  // the driver is on this machine
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
}

Transport::~Transport() {
  curl_easy_cleanup(as_curl(curl_));
  curl_slist_free_all(static_cast<curl_slist*>(headers_));
}

nlohmann::json Transport::get(std::string_view command, const std::string& path,
                              std::chrono::milliseconds limit) {
  return exchange(command, path, nullptr, limit);
}

nlohmann::json Transport::post(std::string_view command, const std::string& path, const nlohmann::json& body,
                               std::chrono::milliseconds limit) {
  // Every POST carries a JSON object, "{}" when the command takes no parameters.
  const std::string text = body.is_object() ? body.dump() : std::string("{}");
  return exchange(command, path, &text, limit);
}

nlohmann::json Transport::exchange(std::string_view command, const std::string& path, const std::string* body,
                                   std::chrono::milliseconds limit) {
  CURL* curl = as_curl(curl_);
  const std::string url = driver_url_ + path;
  std::string reply;
  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, limit.count())));
  if (body != nullptr) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  ++requests_sent_;
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  if (result != CURLE_OK) {
    const std::string reason = error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
    if (result == CURLE_OPERATION_TIMEDOUT) {
      throw WebDriverError("", prefixed(command, "no answer from the driver at " + driver_url_ + " within " +
                                                     std::to_string(limit.count()) + " ms"));
    }
    if (result == CURLE_COULDNT_CONNECT) {
      throw WebDriverError(
          "", prefixed(command, "cannot connect to the driver at " + driver_url_ + ": " + reason));
    }
    throw WebDriverError(
        "", prefixed(command, "the connection to the driver at " + driver_url_ + " failed: " + reason));
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return read_reply(command, status, reply);
}

nlohmann::json read_reply(std::string_view command, long http_status, const std::string& body) {
  nlohmann::json parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) {
    throw WebDriverError("", prefixed(command, "the driver's reply (HTTP " + std::to_string(http_status) +
                                                   ") is not JSON: " + excerpt(body)));
  }
  if (!parsed.is_object() || !parsed.contains("value")) {
    throw WebDriverError("", prefixed(command, "the driver's reply (HTTP " + std::to_string(http_status) +
                                                   ") has no \"value\": " + excerpt(body)));
  }
  nlohmann::json& value = parsed["value"];
  const bool success = http_status >= 200 && http_status < 300;
  // A successful value may itself hold an "error" key (a script's result), so only failures are read so.
  if (success) return std::move(value);
  if (value.is_object() && value.contains("error") && value["error"].is_string()) {
    const nlohmann::json& text = value.contains("message") ? value["message"] : nlohmann::json();
    const std::string message = text.is_string() ? text.get<std::string>() : text.dump();
    throw_w3c_error(value["error"].get<std::string>(), message);
  }
  throw WebDriverError("", prefixed(command, "the driver failed with HTTP " + std::to_string(http_status) +
                                                 " and no W3C error: " + excerpt(body)));
}

}  // namespace velmora::webdriver
