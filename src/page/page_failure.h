// How page operations report: the message texts of the operations of module_functions, and the
// page-failure stop that ends the session when an element it needs cannot be reached.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "session/operator.h"

namespace velmora::page {

inline constexpr std::string_view module_name = "module_functions";

// "module_functions <operation>(): <message>".
std::string module_message(std::string_view operation, std::string_view message);

// Prints console_text as one line and throws PageFailure with both texts; the session decides the rest
// (the page's evidence, the "Error" box with box_text, "stop", an orderly end). The operator is the one
// the operation was handed; the stop itself shows nothing.
[[noreturn]] void page_failure_stop(Operator& op, std::ostream& console, const std::string& console_text,
                                    const std::string& box_text);

}  // namespace velmora::page
