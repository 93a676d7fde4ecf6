#include "browser/download_window.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>

#include "gui/font.h"
#include "gui/placement.h"
#include "gui/screen_scale.h"
#include "gui/tk_app.h"

namespace velmora::browser {
namespace fs = std::filesystem;
namespace {

using session::MessageKind;
using session::Operator;

constexpr int kWidth = 320;
constexpr int kHeight = 110;

using Download = void (*)(const std::string&, const fs::path&, const ProgressReport&, const DownloadSources&);

}  // namespace

void build_download_window(gui::TkApp& app, const DownloadWindowTexts& texts) {
  const gui::ScreenScale scale = gui::ScreenScale::of(app);
  app.call({"wm", "title", ".", texts.title});
  app.call({"wm", "attributes", ".", "-topmost", "1"});
  app.call({"ttk::label", ".label", "-text", texts.label, "-font", gui::tcl_list({"Helvetica", "10"})});
  app.call({"pack", ".label", "-pady", scale.text(20)});
  app.set_var(kDownloadProgress, 0.0);
  // Tk's own bar length (100 pixels), grown with the screen like the rest.
  app.call({"ttk::progressbar", ".bar", "-orient", "horizontal", "-mode", "determinate", "-maximum", "100",
            "-length", scale.text(100), "-variable", kDownloadProgress});
  app.call({"pack", ".bar"});
  gui::size_and_place(app, ".", scale, {kWidth, kHeight}, [&app](gui::WindowSize size) {
    return gui::upper_middle_geometry(app.screen_width(), app.screen_height(), size.width, size.height);
  });
}

namespace {

// Shows the progress after every chunk and redraws.
ProgressReport progress_in(gui::TkApp& app) {
  return [&app, unsized = false](std::optional<double> percent) mutable {
    if (percent) {
      app.set_var(kDownloadProgress, *percent);
    } else {
      // No length announced: the bar walks along as data arrives instead of claiming a share.
      if (!unsized) app.call({".bar", "configure", "-mode", "indeterminate"});
      unsized = true;
      app.call({".bar", "step", "2"});
    }
    app.update_idletasks();
  };
}

// While the transfer runs the window goes on processing the system's messages, so that Windows
// never takes it for hung and offers to close the agent, but it takes no input: a busy cover holds
// the pointer, and a close request is let go, as the window closes by itself at the end.
DownloadSources kept_responsive(gui::TkApp& app, DownloadSources sources) {
  // An empty handler would bring back Tk's own, which destroys the window: this one does nothing.
  app.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", "list"});
  app.call({"tk", "busy", "hold", "."});
  sources.limits.while_waiting = [&app, last = std::chrono::steady_clock::time_point{}]() mutable {
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(50)) return;
    last = now;
    app.update();
  };
  return sources;
}

void download_with_window(Operator& op, const fs::path& driver_folder, const DownloadSources& sources,
                          const std::optional<std::string>& link, const DownloadWindowTexts& texts,
                          Download download) {
  if (!link) return;
  gui::TkApp app(texts.title, gui::MainWindow::shown);
  build_download_window(app, texts);
  app.update();
  try {
    download(*link, driver_folder, progress_in(app), kept_responsive(app, sources));
  } catch (const std::exception& error) {
    op.message_box("Error", std::string("An error occurred: ") + error.what(), MessageKind::error);
  }
  app.after(std::chrono::milliseconds(100), [&app] { app.call({"destroy", "."}); });
  app.run_until_gone(".");
}

}  // namespace

void download_chromedriver_gui(Operator& op, const fs::path& driver_folder, const DownloadSources& sources) {
  download_with_window(op, driver_folder, sources, fetch_chromedriver_url(sources),
                       {"ChromeDriver Downloader", "Downloading ChromeDriver..."}, download_chromedriver);
}

void download_edgedriver_gui(Operator& op, const fs::path& driver_folder, const DownloadSources& sources) {
  download_with_window(op, driver_folder, sources, fetch_edgedriver_url(sources),
                       {"EdgeDriver Downloader", "Downloading edgedriver..."}, download_edgedriver);
}

}  // namespace velmora::browser
