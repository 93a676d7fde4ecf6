// Where the agent's windows stand on the screen, as the text Tk's "wm geometry" takes.
#pragma once

#include <string>

namespace velmora::gui {

// "<width>x<height>+<x>+<y>".
std::string geometry_text(int width, int height, int x, int y);

// A window of the given size centred across the screen with its top a little above a third of the way
// down, where the agent's small progress and end windows stand.
std::string upper_middle_geometry(int screen_width, int screen_height, int width, int height);

}  // namespace velmora::gui
