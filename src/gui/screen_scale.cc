#include "gui/screen_scale.h"

#include <algorithm>
#include <cmath>

#include "gui/tk_app.h"

namespace velmora::gui {

double screen_factor(double pixels_per_inch) {
  constexpr double kBaseDensity = 96.0;
  constexpr double kSteps = 4.0;
  const double factor = std::round(pixels_per_inch / kBaseDensity * kSteps) / kSteps;
  return std::max(factor, 1.0 / kSteps);
}

ScreenScale ScreenScale::of(TkApp& app) {
  return ScreenScale(screen_factor(std::stod(app.call({"winfo", "fpixels", ".", "1i"}))));
}

int ScreenScale::px(int pixels) const {
  return static_cast<int>(std::lround(pixels * factor_));
}

std::string ScreenScale::text(int pixels) const {
  return std::to_string(px(pixels));
}

std::string ScreenScale::pad(int before, int after) const {
  return text(before) + " " + text(after);
}

int fitted(int scaled_size, int requested_size) {
  return std::max(scaled_size, requested_size);
}

WindowSize fitted_size(TkApp& app, const std::string& window, const ScreenScale& scale, int width,
                       int height) {
  app.update_idletasks();
  return {fitted(scale.px(width), std::stoi(app.call({"winfo", "reqwidth", window}))),
          fitted(scale.px(height), std::stoi(app.call({"winfo", "reqheight", window})))};
}

void size_and_place(TkApp& app, const std::string& window, const ScreenScale& scale, WindowSize size96,
                    const std::function<std::string(WindowSize)>& geometry_for) {
  const WindowSize planned{scale.px(size96.width), scale.px(size96.height)};
  app.call({"wm", "geometry", window, geometry_for(planned)});
  const WindowSize fitted = fitted_size(app, window, scale, size96.width, size96.height);
  if (fitted.width != planned.width || fitted.height != planned.height) {
    app.call({"wm", "geometry", window, geometry_for(fitted)});
  }
}

}  // namespace velmora::gui
