// velmora-ladder: prints the stake ladder that the agent would climb with the settings in this
// environment, so an operator can see how far the trade capital reaches before starting a session.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "session/ladder_preview.h"

int main() {
  return velmora::session::run_ladder(velmora::session::environment_from(environ), std::cout, std::cerr);
}
