#include "platform/proxy.h"

namespace velmora::platform {

std::optional<std::string> system_proxy_for(const std::string&) {
  return std::nullopt;
}

}  // namespace velmora::platform
