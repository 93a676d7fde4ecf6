#include "platform/environment_names.h"

namespace velmora::platform {

bool EnvironmentNameLess::operator()(std::string_view a, std::string_view b) const {
  return a < b;
}

}  // namespace velmora::platform
