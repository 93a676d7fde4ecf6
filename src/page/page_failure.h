// How page operations report: the message texts of the operations of module_functions, and the
// page-failure stop that ends the session when an element it needs cannot be reached.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "webdriver/errors.h"

namespace velmora::page {

inline constexpr std::string_view module_name = "module_functions";

// "module_functions <operation>(): <message>".
std::string module_message(std::string_view operation, std::string_view message);

// Prints console_text as one line and throws PageFailure with both texts; the session decides the rest
// (the page's evidence, the "Error" box with box_text, "stop", an orderly end); the stop itself shows
// nothing.
[[noreturn]] void page_failure_stop(std::ostream& console, const std::string& console_text,
                                    const std::string& box_text);

// How often a step finds its elements again after the page replaced them (a reload, a re-render).
inline constexpr int kStaleRetries = 3;

// Runs step, which must find its elements itself, again when they went stale under it, up to
// stale_retries more times (0 for a step that must not be repeated); a driver failure that is left is thrown
// again as the same kind, its text led by "module_functions <operation>(): <what>", which names the step and
// the element.
template <typename Step>
auto named_step(std::string_view operation, std::string_view what, Step&& step,
                int stale_retries = kStaleRetries) -> decltype(step()) {
  for (int retry = 0;; ++retry) {
    try {
      return step();
    } catch (const webdriver::StaleElementError& failure) {
      if (retry < stale_retries) continue;
      webdriver::rethrow_in_context(failure, module_message(operation, what));
    } catch (const webdriver::WebDriverError& failure) {
      webdriver::rethrow_in_context(failure, module_message(operation, what));
    }
  }
}

}  // namespace velmora::page
