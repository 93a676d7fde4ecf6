// A caught failure as the text a message shows: what the exception says, whatever type was thrown.
#pragma once

#include <exception>
#include <string>

namespace velmora::text {

// The failure's what(), or "an unknown failure" for something that is not a std::exception. The text
// is given as it is, line breaks included; text::one_line folds it for a one-line message.
std::string describe(const std::exception_ptr& failure);

}  // namespace velmora::text
