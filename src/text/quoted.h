// Showing an outside text (a setting, a page reading, a file name, a driver's reply) inside a one-line
// message.
#pragma once

#include <string>
#include <string_view>

namespace velmora::text {

// The text in double quotes, with quotes and backslashes escaped and control characters written as
// \xNN, so a message stays on one line; a text over 200 bytes is cut there (at a character boundary)
// and its length given.
std::string quoted(std::string_view text);

}  // namespace velmora::text
