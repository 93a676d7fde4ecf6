// The HTTP side of the WebDriver client: one keep-alive connection to the driver, one request per
// command of the command table, each with a time limit, and the one place where a reply turns into a
// value or an exception.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "webdriver/commands.h"
#include "webdriver/curl_easy.h"

namespace velmora::webdriver {

class Transport {
 public:
  // driver_url: "http://127.0.0.1:PORT", without a trailing slash.
  explicit Transport(std::string driver_url);
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;
  ~Transport();

  // Sends command with its path filled by values (see command_path); a POST carries body, "{}" when
  // body is not an object, a GET nothing. Returns the reply's "value"; throws the mapped W3C error type,
  // or a TransportError naming the command when no W3C reply came back.
  nlohmann::json execute(const Command& command, std::initializer_list<std::string_view> values,
                         const nlohmann::json& body, std::chrono::milliseconds limit);
  nlohmann::json execute(const Command& command, std::initializer_list<std::string_view> values,
                         std::chrono::milliseconds limit) {
    return execute(command, values, nlohmann::json::object(), limit);
  }

  const std::string& driver_url() const { return driver_url_; }
  // How many requests have been sent so far (waits are meant to send next to none).
  std::uint64_t requests_sent() const { return requests_sent_; }

 private:
  std::string driver_url_;
  CurlEasy curl_;            // reused so that the connection stays open
  void* headers_ = nullptr;  // curl_slist*
  std::uint64_t requests_sent_ = 0;
};

// Turns a driver reply into the command's value: a W3C error throws its mapped type; a body that is not
// JSON, lacks "value" or fails without a W3C error throws a TransportError; command names the request.
nlohmann::json read_reply(std::string_view command, long http_status, const std::string& body);

}  // namespace velmora::webdriver
