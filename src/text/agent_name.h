// The name the agent's console lines start with, so an operator reading a log can tell its lines apart.
#pragma once

#include <string_view>

namespace velmora::text {

inline constexpr std::string_view kAgentName = "velmora-agent";

}  // namespace velmora::text
