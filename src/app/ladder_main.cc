// velmora-ladder: prints the stake ladder that the agent would climb with the settings in this
// environment, so an operator can see how far the trade capital reaches before starting a session.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "session/ladder_preview.h"

int main() {
  velmora::Environment env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    // Windows keeps per-drive folders in entries whose name starts with "=".
    if (equals == std::string::npos || equals == 0) continue;
    env.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  return velmora::run_ladder(env, std::cout, std::cerr);
}
