#include "gui/placement.h"

namespace velmora::gui {

std::string geometry_text(int width, int height, int x, int y) {
  return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
         std::to_string(y);
}

std::string upper_middle_geometry(int screen_width, int screen_height, int width, int height) {
  return geometry_text(width, height, screen_width / 2 - width / 2, screen_height / 3 - height / 4);
}

}  // namespace velmora::gui
