#include <windows.h>

#include "platform/console.h"

namespace velmora::platform {

// Only a console handle has a console mode; pipes, files and NUL do not.
bool standard_error_is_console() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace velmora::platform
