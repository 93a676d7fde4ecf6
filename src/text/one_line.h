// Keeping a text on one line: the agent's console and evidence lines take texts from drivers and the
// environment that may carry line breaks of their own.
#pragma once

#include <string>

namespace velmora::text {

// The text with each carriage return and each line feed replaced by one blank.
std::string one_line(std::string text);

}  // namespace velmora::text
