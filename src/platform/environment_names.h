// Environment variable names compared as this system compares them: Windows ignores case, other systems
// tell "Trade_Amount" and "TRADE_AMOUNT" apart.
#pragma once

#include <string_view>

namespace velmora::platform {

#ifdef _WIN32
inline constexpr bool kEnvironmentNamesIgnoreCase = true;
#else
inline constexpr bool kEnvironmentNamesIgnoreCase = false;
#endif

// A strict weak order under which two names are equivalent exactly when this system takes them as the
// same variable; usable as a map's comparator, with lookups by std::string_view.
struct EnvironmentNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

}  // namespace velmora::platform
