// WebDriver failures as exceptions: one type per W3C error kind the agent tells apart, and a general
// error carrying the raw W3C error string and message for every other kind.
#pragma once

#include <stdexcept>
#include <string>

namespace velmora::webdriver {

class WebDriverError : public std::runtime_error {
 public:
  WebDriverError(std::string code, const std::string& message)
      : std::runtime_error(describe(code, message)), code_(std::move(code)) {}
  // The W3C error string ("no such window", "chrome not reachable", ...); empty for transport faults.
  const std::string& code() const { return code_; }

 private:
  // chromedriver often starts its message with the error string already; say it once.
  static std::string describe(const std::string& code, const std::string& message) {
    if (code.empty() || message.rfind(code, 0) == 0) return message;
    return code + ": " + message;
  }

  std::string code_;
};

class TimeoutError : public WebDriverError {
  using WebDriverError::WebDriverError;
};
class NoSuchElementError : public WebDriverError {
  using WebDriverError::WebDriverError;
};
class StaleElementError : public WebDriverError {
  using WebDriverError::WebDriverError;
};
class ClickInterceptedError : public WebDriverError {
  using WebDriverError::WebDriverError;
};

// Throws the exception type that the W3C error string maps to.
[[noreturn]] void throw_w3c_error(const std::string& code, const std::string& message);

}  // namespace velmora::webdriver
