#include "gui/font.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "gui/tk_app.h"

namespace velmora::gui {
namespace {

bool names_bold_variant(std::string_view family) {
  std::string lower(family);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  constexpr std::string_view kBold = " bold";
  return lower.size() >= kBold.size() && lower.compare(lower.size() - kBold.size(), kBold.size(), kBold) == 0;
}

}  // namespace

std::string font_description(std::string_view family, int size) {
  std::vector<std::string> words{std::string(family), std::to_string(size)};
  if (names_bold_variant(family)) {
    words.emplace_back("bold");
  }
  return tcl_list(words);
}

}  // namespace velmora::gui
