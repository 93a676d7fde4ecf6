// Names as the Windows file system compares them: two names that differ only in case, by its own
// upper-casing of every UTF-16 unit (not ASCII only: "\u00c4.txt" and "\u00e4.txt" are one file there).
#pragma once

#include <string>
#include <string_view>

namespace velmora::browser {

// The UTF-8 name with every character of the Basic Multilingual Plane upper-cased by its simple
// (one-to-one) Unicode mapping, as the file system's upcase table does; characters outside that plane,
// and bytes that are no UTF-8, are kept as they are. Two names are one file name when their folds are
// equal.
std::string folded_file_name(std::string_view name);

}  // namespace velmora::browser
