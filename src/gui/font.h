// Font descriptions for Tk widgets, from a family text and a point size.
#pragma once

#include <string>
#include <string_view>

namespace velmora::gui {

// A Tk font description {family size ?bold?}. Tk takes a family text such as "yu gothic ui bold" as one
// family name and, where that family is missing, falls back to a regular face; so a family text that
// names a bold variant also asks for weight bold, and the text stays bold wherever it is shown.
std::string font_description(std::string_view family, int size);

}  // namespace velmora::gui
