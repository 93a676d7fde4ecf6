// The charting library the report embeds, taken from the package the build installed (see
// cmake/chart_library.cmake): uPlot's script, its style sheet and its licence.
#pragma once

#include <string_view>

namespace velmora::report {

std::string_view chart_script();
std::string_view chart_style();
std::string_view chart_licence();

}  // namespace velmora::report
