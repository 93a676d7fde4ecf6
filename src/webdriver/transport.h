// The HTTP side of the WebDriver client: one keep-alive connection to the driver, one request per
// command, each with a time limit, and the one place where a reply turns into a value or an exception.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace velmora::webdriver {

class Transport {
 public:
  // driver_url: "http://127.0.0.1:PORT", without a trailing slash.
  explicit Transport(std::string driver_url);
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;
  ~Transport();

  // command names the request in error messages ("Find Element"); path starts with "/".
  // Returns the reply's "value"; throws the mapped W3C error type or a WebDriverError.
  nlohmann::json get(std::string_view command, const std::string& path, std::chrono::milliseconds limit);
  nlohmann::json post(std::string_view command, const std::string& path, const nlohmann::json& body,
                      std::chrono::milliseconds limit);

  const std::string& driver_url() const { return driver_url_; }
  // How many requests have been sent so far (waits are meant to send next to none).
  std::uint64_t requests_sent() const { return requests_sent_; }

 private:
  nlohmann::json exchange(std::string_view command, const std::string& path, const std::string* body,
                          std::chrono::milliseconds limit);

  std::string driver_url_;
  void* curl_ = nullptr;     // CURL*, reused so that the connection stays open
  void* headers_ = nullptr;  // curl_slist*
  std::uint64_t requests_sent_ = 0;
};

// Turns a driver reply into the command's value: a body that is not JSON, lacks "value" or carries a
// W3C error throws; command names the request in the message.
nlohmann::json read_reply(std::string_view command, long http_status, const std::string& body);

}  // namespace velmora::webdriver
