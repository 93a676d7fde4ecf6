// How page operations report: the message texts of the operations of module_functions, and the
// page-failure stop that ends the session when an element it needs cannot be reached.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "session/operator.h"

namespace velmora::page {

inline constexpr std::string_view module_name = "module_functions";

// "module_functions <operation>(): <message>".
std::string module_message(std::string_view operation, std::string_view message);

// Runs just before the page-failure box with the console text, while the page still shows what went
// wrong: where the page's evidence is saved. It must not throw; what it throws is ignored.
using PageFailureHook = std::function<void(const std::string& reason)>;

// Installs a hook that page_failure_stop runs for as long as this object lives, and restores the one
// before it after. The page operations reach the stop from deep inside and do not carry the hook, and
// the agent has one thread and one page, so the hook is the process's.
class PageFailureHookScope {
 public:
  explicit PageFailureHookScope(PageFailureHook hook);
  PageFailureHookScope(const PageFailureHookScope&) = delete;
  PageFailureHookScope& operator=(const PageFailureHookScope&) = delete;
  ~PageFailureHookScope();

 private:
  PageFailureHook previous_;
};

// Prints console_text as one line, runs the installed hook, shows the "Error" box with box_text until the
// operator closes it, then writes "stop" to the status file and ends the session in the orderly way
// (OrderlyEnd, status 0).
[[noreturn]] void page_failure_stop(Operator& op, std::ostream& console, const std::string& console_text,
                                    const std::string& box_text);

}  // namespace velmora::page
