// Where Tcl and Tk find their script libraries (init.tcl, tk.tcl and the rest). The Windows build ships
// them beside the program as lib/tcl8.6 and lib/tk8.6; elsewhere the installed ones serve.
#pragma once

#include <filesystem>
#include <optional>

namespace velmora::gui {

struct ScriptLibrary {
  std::filesystem::path tcl;  // the folder holding init.tcl
  std::filesystem::path tk;   // the folder holding tk.tcl
};

// Makes every later application use these folders; std::nullopt goes back to finding them.
void set_script_library(std::optional<ScriptLibrary> library);

// The folders a new application uses: the ones set above; else lib/tcl8.6 and lib/tk8.6 beside the
// program when both are there and neither TCL_LIBRARY nor TK_LIBRARY is set; else none, and Tcl and
// Tk look where they were installed (or where those variables say).
std::optional<ScriptLibrary> script_library();

// Tcl learns once per process where it runs, before its first use; every entry point of this layer calls
// it, and later calls do nothing.
void start_tcl();

}  // namespace velmora::gui
