#include "gui/script_library.h"

#include <tcl.h>

#include <cstdlib>
#include <system_error>

namespace velmora::gui {
namespace {

std::optional<ScriptLibrary>& chosen_library() {
  static std::optional<ScriptLibrary> library;
  return library;
}

bool holds(const std::filesystem::path& folder, const char* script) {
  std::error_code ec;
  return std::filesystem::is_regular_file(folder / script, ec);
}

}  // namespace

void set_script_library(std::optional<ScriptLibrary> library) {
  chosen_library() = std::move(library);
}

std::optional<ScriptLibrary> script_library() {
  if (chosen_library()) {
    return chosen_library();
  }
  // The variables are Tcl's and Tk's own override; they win over a shipped copy.
  if (std::getenv("TCL_LIBRARY") != nullptr || std::getenv("TK_LIBRARY") != nullptr) {
    return std::nullopt;
  }
  // Tcl knows where the program is (on Windows from the system itself); where it does not, the
  // installed libraries serve.
  start_tcl();
  const char* program = Tcl_GetNameOfExecutable();
  if (program == nullptr || *program == '\0') {
    return std::nullopt;
  }
  const std::filesystem::path program_folder =
      std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(program))).parent_path();
  ScriptLibrary beside{program_folder / "lib" / "tcl8.6", program_folder / "lib" / "tk8.6"};
  if (holds(beside.tcl, "init.tcl") && holds(beside.tk, "tk.tcl")) {
    return beside;
  }
  return std::nullopt;
}

}  // namespace velmora::gui
