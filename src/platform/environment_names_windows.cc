#include <windows.h>

#include "platform/environment_names.h"
#include "platform/windows_text.h"

namespace velmora::platform {

// Windows looks variables up with the ordinal comparison that ignores case, over UTF-16.
bool EnvironmentNameLess::operator()(std::string_view a, std::string_view b) const {
  const std::wstring wide_a = wide_of(a);
  const std::wstring wide_b = wide_of(b);
  return ::CompareStringOrdinal(wide_a.data(), static_cast<int>(wide_a.size()), wide_b.data(),
                                static_cast<int>(wide_b.size()), TRUE) == CSTR_LESS_THAN;
}

}  // namespace velmora::platform
