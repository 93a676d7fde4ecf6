#include <unistd.h>

#include "platform/console.h"

namespace velmora::platform {

bool standard_error_is_console() {
  return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace velmora::platform
