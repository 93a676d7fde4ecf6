// velmora-check: started like the agent (same working folder, same environment) or by hand in a console,
// it runs every check of the agent's start-up without trading and says whether the agent is ready.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "check/checks.h"

extern char** environ;

namespace {

velmora::Environment process_environment() {
  velmora::Environment env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t eq = text.find('=');
    // Windows keeps per-drive folders in entries whose name starts with "=".
    if (eq == std::string_view::npos || eq == 0) continue;
    env.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return env;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return velmora::check::run_check(process_environment(), args, std::filesystem::current_path(), std::cout,
                                   std::cerr);
}
