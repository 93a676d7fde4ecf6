// The operator windows' layout is drawn for a 96 DPI screen; on a scaled screen (125 %, 150 %, 200 %)
// every pixel length of it grows by the screen's factor, as the point-sized fonts do by themselves.
#pragma once

#include <functional>
#include <string>

namespace velmora::gui {

class TkApp;

// The screen's factor from its density, in the quarter steps that Windows offers. X servers report
// densities a little off 96 (Xvfb: 99.9), and those must leave the layout as it is.
double screen_factor(double pixels_per_inch);

class ScreenScale {
 public:
  explicit ScreenScale(double factor) : factor_(factor) {}
  // The factor of the screen that the application's windows stand on.
  static ScreenScale of(TkApp& app);

  double factor() const { return factor_; }
  // A pixel length of the 96 DPI layout on this screen, rounded to the nearest pixel.
  int px(int pixels) const;
  // The same as Tk's option text.
  std::string text(int pixels) const;
  // Tk's "-pady {before after}" text.
  std::string pad(int before, int after) const;

 private:
  double factor_;
};

// A window's side: its scaled size, or what its contents ask for when that is more, so that no text or
// button is ever cut off (fonts do not grow exactly in step with the factor).
int fitted(int scaled_size, int requested_size);

struct WindowSize {
  int width = 0;
  int height = 0;
};

// Sizes and places `window` for its 96 DPI size: at once at the scaled size, before Tk first maps the
// window (a window manager takes the place of a first mapping only), and again where the contents, once
// laid out, ask for more. `geometry_for` gives the "wm geometry" text for a size.
void size_and_place(TkApp& app, const std::string& window, const ScreenScale& scale, WindowSize size96,
                    const std::function<std::string(WindowSize)>& geometry_for);

// The size of `window` on this screen for its 96 DPI size, `fitted` side by side to what its contents
// request once Tk has finished the pending layout.
WindowSize fitted_size(TkApp& app, const std::string& window, const ScreenScale& scale, int width,
                       int height);

}  // namespace velmora::gui
