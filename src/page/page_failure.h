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

// Prints console_text as one line, shows the "Error" box with box_text until the operator closes it, then
// writes "stop" to the status file and ends the session in the orderly way (OrderlyEnd, status 0).
[[noreturn]] void page_failure_stop(Operator& op, std::ostream& console, const std::string& console_text,
                                    const std::string& box_text);

}  // namespace velmora::page
