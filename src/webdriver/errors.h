// WebDriver failures as exceptions: one type per W3C error kind the agent tells apart, a general error
// carrying the raw W3C error string and message for every other kind, and a transport error for a
// request the driver never answered in W3C form (no connection, no answer in time, a broken reply).
#pragma once

#include <stdexcept>
#include <string>

namespace velmora::webdriver {

class WebDriverError : public std::runtime_error {
 public:
  // Tags a text that is already the whole description, for a failure told again with its context.
  struct Verbatim {};

  WebDriverError(std::string code, const std::string& message)
      : std::runtime_error(describe(code, message)), code_(std::move(code)) {}
  WebDriverError(std::string code, const std::string& text, Verbatim)
      : std::runtime_error(text), code_(std::move(code)) {}
  // The W3C error string ("no such window", "chrome not reachable", ...); empty when the driver gave none.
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

// The request failed below the W3C layer: the driver could not be reached, did not answer within the
// limit, or answered with something that is not a W3C reply. code() is empty.
class TransportError : public WebDriverError {
 public:
  explicit TransportError(const std::string& message) : WebDriverError("", message) {}
};

// Throws the exception type that the W3C error string maps to.
[[noreturn]] void throw_w3c_error(const std::string& code, const std::string& message);

// Throws a failure of the same kind and code as failure whose text is context, ": " and failure's text,
// so that what the driver said reaches the operator with the step and the element it was about.
[[noreturn]] void rethrow_in_context(const WebDriverError& failure, const std::string& context);

}  // namespace velmora::webdriver
