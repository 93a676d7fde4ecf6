#include "webdriver/errors.h"

#include <array>
#include <string_view>

namespace velmora::webdriver {
namespace {

enum class Kind { timeout, no_such_element, stale_element, click_intercepted };

struct ErrorRow {
  std::string_view code;
  Kind kind;
};

// The W3C error strings the agent tells apart; every other string (also "script timeout") stays a
// general WebDriverError with its raw code.
constexpr std::array<ErrorRow, 4> kErrorTable{{
    {"timeout", Kind::timeout},
    {"no such element", Kind::no_such_element},
    {"stale element reference", Kind::stale_element},
    {"element click intercepted", Kind::click_intercepted},
}};

// chromedriver answers with this instead of "stale element reference" when the element's document was
// replaced under a command (a reload): the element is gone exactly as a stale one is, and found again the
// same way.
constexpr std::string_view kNodeOfAnotherDocument = "Node with given id does not belong to the document";

bool is_stale_node(const std::string& code, const std::string& message) {
  return code == "unknown error" && message.find("unhandled inspector error") != std::string::npos &&
         message.find(kNodeOfAnotherDocument) != std::string::npos;
}

}  // namespace

void throw_w3c_error(const std::string& code, const std::string& message) {
  if (is_stale_node(code, message)) throw StaleElementError(code, message);
  for (const ErrorRow& row : kErrorTable) {
    if (row.code != code) continue;
    switch (row.kind) {
      case Kind::timeout:
        throw TimeoutError(code, message);
      case Kind::no_such_element:
        throw NoSuchElementError(code, message);
      case Kind::stale_element:
        throw StaleElementError(code, message);
      case Kind::click_intercepted:
        throw ClickInterceptedError(code, message);
    }
  }
  throw WebDriverError(code, message);
}

void rethrow_in_context(const WebDriverError& failure, const std::string& context) {
  const std::string text = context + ": " + failure.what();
  const WebDriverError::Verbatim verbatim;
  if (dynamic_cast<const TimeoutError*>(&failure)) throw TimeoutError(failure.code(), text, verbatim);
  if (dynamic_cast<const NoSuchElementError*>(&failure))
    throw NoSuchElementError(failure.code(), text, verbatim);
  if (dynamic_cast<const StaleElementError*>(&failure))
    throw StaleElementError(failure.code(), text, verbatim);
  if (dynamic_cast<const ClickInterceptedError*>(&failure))
    throw ClickInterceptedError(failure.code(), text, verbatim);
  if (dynamic_cast<const TransportError*>(&failure)) throw TransportError(text);
  throw WebDriverError(failure.code(), text, verbatim);
}

}  // namespace velmora::webdriver
