// Whether the agent's standard error reaches a person at a terminal or console, rather than a pipe or a
// file that may be read late or never.
#pragma once

namespace velmora::platform {

bool standard_error_is_console();

}  // namespace velmora::platform
