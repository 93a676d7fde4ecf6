#include "webdriver/transport.h"

#include <algorithm>

#include "text/quoted.h"
#include "webdriver/errors.h"

namespace velmora::webdriver {
namespace {

std::size_t collect_body(char* bytes, std::size_t size, std::size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(bytes, size * count);
  return size * count;
}

std::string prefixed(std::string_view command, const std::string& text) {
  return std::string(command) + ": " + text;
}

CurlEasy open_driver_connection(const std::string& driver_url) {
  try {
    return open_curl({.protocols = "http", .loopback = true},
                     "cannot set up an HTTP connection to " + driver_url);
  } catch (const CurlSetupError& error) {
    throw TransportError(error.what());
  }
}

}  // namespace

Transport::Transport(std::string driver_url)
    : driver_url_(std::move(driver_url)), curl_(open_driver_connection(driver_url_)) {
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
  headers = curl_slist_append(headers, "Accept: application/json");
  headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip on larger bodies
  headers_ = headers;
  const std::string failure = "cannot set up an HTTP connection to " + driver_url_;
  try {
    set_curl_option(curl_.get(), CURLOPT_HTTPHEADER, headers, failure, "headers");
    set_curl_option(curl_.get(), CURLOPT_TCP_NODELAY, 1L, failure, "no delay");
    set_curl_option(curl_.get(), CURLOPT_WRITEFUNCTION, collect_body, failure, "body");
  } catch (const CurlSetupError& error) {
    curl_slist_free_all(headers);
    throw TransportError(error.what());
  }
}

Transport::~Transport() {
  curl_.reset();
  curl_slist_free_all(static_cast<curl_slist*>(headers_));
}

nlohmann::json Transport::execute(const Command& command, std::initializer_list<std::string_view> values,
                                  const nlohmann::json& body, std::chrono::milliseconds limit) {
  CURL* curl = curl_.get();
  const std::string url = driver_url_ + command_path(command, values);
  // Every POST carries a JSON object, "{}" when the command takes no parameters.
  const std::string text = body.is_object() ? body.dump() : std::string("{}");
  std::string reply;
  char error_text[CURL_ERROR_SIZE] = {};
  const std::string failure = prefixed(command.name, "cannot set up the request to " + driver_url_);
  try {
    set_curl_option(curl, CURLOPT_URL, url.c_str(), failure, "URL");
    set_curl_option(curl, CURLOPT_WRITEDATA, &reply, failure, "body");
    set_curl_option(curl, CURLOPT_ERRORBUFFER, error_text, failure, "error text");
    set_curl_option(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, limit.count())),
                    failure, "time limit");
    if (command.method == Method::post) {
      set_curl_option(curl, CURLOPT_POST, 1L, failure, "POST");
      set_curl_option(curl, CURLOPT_POSTFIELDS, text.data(), failure, "POST body");
      set_curl_option(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(text.size()), failure,
                      "POST body");
    } else {
      set_curl_option(curl, CURLOPT_HTTPGET, 1L, failure, "GET");
    }
  } catch (const CurlSetupError& error) {
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    throw TransportError(error.what());
  }
  ++requests_sent_;
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  if (result != CURLE_OK) {
    const std::string reason = error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
    if (result == CURLE_OPERATION_TIMEDOUT) {
      throw TransportError(prefixed(command.name, "no answer from the driver at " + driver_url_ + " within " +
                                                      std::to_string(limit.count()) + " ms"));
    }
    if (result == CURLE_COULDNT_CONNECT) {
      throw TransportError(
          prefixed(command.name, "cannot connect to the driver at " + driver_url_ + ": " + reason));
    }
    throw TransportError(
        prefixed(command.name, "the connection to the driver at " + driver_url_ + " failed: " + reason));
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return read_reply(command.name, status, reply);
}

nlohmann::json read_reply(std::string_view command, long http_status, const std::string& body) {
  nlohmann::json parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) {
    throw TransportError(prefixed(command, "the driver's reply (HTTP " + std::to_string(http_status) +
                                               ") is not JSON: " + text::quoted(body)));
  }
  if (!parsed.is_object() || !parsed.contains("value")) {
    throw TransportError(prefixed(command, "the driver's reply (HTTP " + std::to_string(http_status) +
                                               ") has no \"value\": " + text::quoted(body)));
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
  throw TransportError(prefixed(command, "the driver failed with HTTP " + std::to_string(http_status) +
                                             " and no W3C error: " + text::quoted(body)));
}

}  // namespace velmora::webdriver
