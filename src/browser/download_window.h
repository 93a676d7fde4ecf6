// The download step of the attachment: the maker's link, then a small progress window while the
// driver downloads and is laid out in the driver folder. Download failures end in an error box.
#pragma once

#include <filesystem>
#include <string>

#include "browser/driver_download.h"
#include "session/operator.h"

namespace velmora::gui {
class TkApp;
}

namespace velmora::browser {

// Each finds the link and, when there is one, shows the download window, downloads and lays out the
// driver, and closes the window 100 ms after the end. A failed download or layout is shown in the box
// "Error" / "An error occurred: <why>" through op and does not leave the function. Throws only when
// the maker's page cannot be fetched. driver_folder is where the start-up step made it.
void download_chromedriver_gui(session::Operator& op, const std::filesystem::path& driver_folder,
                               const DownloadSources& sources = makers_sources());
void download_edgedriver_gui(session::Operator& op, const std::filesystem::path& driver_folder,
                             const DownloadSources& sources = makers_sources());

struct DownloadWindowTexts {
  const char* title;
  const char* label;
};

// Builds the download window's content, size and place in app, as the download shows it; tests build it
// this way to look at it without a download.
void build_download_window(gui::TkApp& app, const DownloadWindowTexts& texts);

// The window's Tk path and the Tcl variable its bar is bound to, for tests.
inline constexpr const char* kDownloadWindow = ".";
inline constexpr const char* kDownloadProgress = "::velmora::download_progress";

}  // namespace velmora::browser
