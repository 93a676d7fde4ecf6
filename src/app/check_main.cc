// velmora-check: started like the agent (same working folder, same environment) or by hand in a console,
// it runs every check of the agent's start-up without trading and says whether the agent is ready.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "check/checks.h"

extern char** environ;

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return velmora::check::run_check(velmora::session::environment_from(environ), args,
                                   std::filesystem::current_path(), std::cout, std::cerr);
}
