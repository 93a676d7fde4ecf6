// The download windows for real under Xvfb, against a loopback HTTPS server standing in for the makers'
// pages and archives: window, layout, and every failure ending in the error box.
#include "browser/download_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "browser/driver_folder.h"
#include "fakes/fake_operator.h"
#include "gui/harness/window_harness.h"
#include "platform/driver_names.h"
#include "support/driver_pages.h"
#include "support/https_server.h"
#include "support/scratch_folder.h"
#include "support/zip_builder.h"
#include "window_ping.h"

namespace velmora::browser {
namespace {
namespace fs = std::filesystem;
using testing::driver_page;
using testing::read_bytes;

constexpr const char* kChromeArchivePath = "/chrome-for-testing-public/156.0.7632.45/";
constexpr const char* kEdgeArchivePath = "/143.0.3650.96/";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// What the probe saw of the window while it stood on screen.
struct SeenWindow {
  std::string title, geometry, label, font, topmost, mode, maximum, progress;
};

class DownloadWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& names = platform::driver_names();
    const fs::path made = scratch_.path() / "made.zip";
    testing::write_zip(made, {{std::string(names.chromedriver_folder) + "/" + std::string(names.chromedriver),
                               std::string(50000, 'c'), 0100755},
                              {std::string(names.chromedriver_folder) + "/LICENSE.chromedriver", "license"}});
    chrome_archive_ = read_bytes(made);
    testing::write_zip(made, {{std::string(names.msedgedriver), std::string(40000, 'e'), 0100755},
                              {"Driver_Notes/credits.html", "credits"}});
    edge_archive_ = read_bytes(made);
    fs::remove(made);

    auto& routes = server_.routes();
    routes.Get("/chrome-for-testing/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.status = page_status_;
      res.set_content(chrome_page_, "text/html");
    });
    routes.Get("/en-us/microsoft-edge/tools/webdriver",
               [this](const httplib::Request&, httplib::Response& res) {
                 std::lock_guard lock(mutex_);
                 res.status = page_status_;
                 res.set_content(edge_page_, "text/html");
               });
    routes.Get(std::string(kChromeArchivePath) + ".*",
               [this](const httplib::Request&, httplib::Response& res) {
                 res.set_content(chrome_archive_, "application/zip");
               });
    routes.Get(std::string(kEdgeArchivePath) + ".*", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(edge_archive_, "application/zip");
    });
    routes.Get("/unsized/.*", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/zip", [this](size_t, httplib::DataSink& sink) {
        sink.write(edge_archive_.data(), edge_archive_.size());
        sink.done();
        return true;
      });
    });
    // The archive in two halves with a pause of 2.5 s between them, as on a slow line.
    routes.Get("/pausing/.*", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/zip", [this](size_t offset, httplib::DataSink& sink) {
        const size_t half = edge_archive_.size() / 2;
        if (offset == 0) return sink.write(edge_archive_.data(), half);
        paused_ = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        sink.write(edge_archive_.data() + half, edge_archive_.size() - half);
        sink.done();
        return true;
      });
    });
    routes.Get("/error-page/.*", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html><body>The specified blob does not exist.</body></html>", "text/html");
    });
    routes.Get("/to-http/.*", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://127.0.0.1:" + std::to_string(server_.port()) + kEdgeArchivePath + "x.zip",
                       302);
    });
    routes.Get("/to-other-host/.*", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(server_.localhost_origin() + kEdgeArchivePath + "x.zip", 302);
    });
    server_.start();
    // The stored pages, pointing at this server instead of the makers' archive hosts.
    set_chrome_page(
        replaced(driver_page("chrome_for_testing.html"), "https://storage.googleapis.com", server_.origin()));
    set_edge_page(
        replaced(driver_page("edge_webdriver.html"), "https://msedgedriver.microsoft.com", server_.origin()));

    folder_ = scratch_.path() / "Drivers";
    create_driver_folders(folder_);
    sources_ = testing::loopback_sources(server_.origin(), server_.ca_file());
  }

  void set_chrome_page(std::string page) {
    std::lock_guard lock(mutex_);
    chrome_page_ = std::move(page);
  }
  void set_edge_page(std::string page) {
    std::lock_guard lock(mutex_);
    edge_page_ = std::move(page);
  }
  void set_page_status(int status) {
    std::lock_guard lock(mutex_);
    page_status_ = status;
  }
  // A one-card Edge page whose link is this server's path.
  void link_edge_to(const std::string& url) {
    set_edge_page("<div class='common-card-list__card'><a href='" + url + "/" +
                  std::string(platform::driver_names().edgedriver_archive) + "'>Linux</a></div>");
  }

  // Runs download under a probe that records the window; returns what it saw.
  template <typename Download>
  SeenWindow shown_while(Download download) {
    SeenWindow seen;
    harness::ScopedProbe probe([&](gui::TkApp& app, const std::string& window) {
      seen.title = app.call({"wm", "title", window});
      seen.geometry = app.call({"wm", "geometry", window});
      seen.label = app.call({".label", "cget", "-text"});
      seen.font = app.call({".label", "cget", "-font"});
      seen.topmost = app.call({"wm", "attributes", window, "-topmost"});
      seen.mode = app.call({".bar", "cget", "-mode"});
      seen.maximum = app.call({".bar", "cget", "-maximum"});
      seen.progress = app.get_var(kDownloadProgress);
      harness::save_screenshot(app, window, screenshot_);
    });
    download();
    windows_shown_ = probe.runs();
    return seen;
  }

  std::string expected_geometry() const {
    return "320x110+" + std::to_string(1920 / 2 - 160) + "+" + std::to_string(1080 / 3 - 27);
  }

  testing::ScratchFolder scratch_;
  testing::HttpsTestServer server_;
  std::mutex mutex_;
  std::string chrome_page_, edge_page_;
  int page_status_ = 200;
  std::string chrome_archive_, edge_archive_;
  fs::path folder_;
  DownloadSources sources_;
  fakes::FakeOperator operator_;
  int windows_shown_ = 0;
  std::string screenshot_ = "download_window";
  std::atomic<bool> paused_{false};
};

// While the transfer stalls the window still answers the system's pings, so it is never taken for
// hung; a close request meanwhile is not acted on, and the download completes.
TEST_F(DownloadWindow, KeepsAnsweringTheSystemWhileATransferStallsButTakesNoCloseRequest) {
  link_edge_to(server_.origin() + "/pausing");
  std::optional<std::chrono::milliseconds> answered;
  bool found = false;
  std::thread system([&] {
    harness::WindowPinger pinger;
    const auto window = pinger.find("EdgeDriver Downloader", std::chrono::seconds(20));
    if (!window) return;
    found = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!paused_ && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well inside the pause
    answered = pinger.ping(*window, std::chrono::milliseconds(1500));
    pinger.close(*window);
  });
  download_edgedriver_gui(operator_, folder_, sources_);
  system.join();
  ASSERT_TRUE(found) << "the download window never appeared";
  ASSERT_TRUE(answered) << "the window did not answer a ping during the stalled transfer";
  EXPECT_LT(*answered, std::chrono::milliseconds(1000));
  EXPECT_TRUE(operator_.calls.empty()) << operator_.calls.front();
  EXPECT_EQ(read_bytes(msedgedriver_path(folder_)), std::string(40000, 'e'));
}

TEST_F(DownloadWindow, ChromeDownloadShowsItsWindowAndLaysOutTheDriver) {
  const auto& names = platform::driver_names();
  fs::create_directories(folder_ / "chromedriver");
  testing::write_bytes(chromedriver_path(folder_), "old driver");
  screenshot_ = "chromedriver_download";
  const SeenWindow seen = shown_while([&] { download_chromedriver_gui(operator_, folder_, sources_); });
  EXPECT_EQ(windows_shown_, 1);
  EXPECT_EQ(seen.title, "ChromeDriver Downloader");
  EXPECT_EQ(seen.label, "Downloading ChromeDriver...");
  EXPECT_EQ(seen.geometry, expected_geometry());  // x = 800, y = 333 on 1920 x 1080
  EXPECT_EQ(seen.font, "Helvetica 10");
  EXPECT_EQ(seen.topmost, "1");
  EXPECT_EQ(seen.mode, "determinate");
  EXPECT_EQ(std::stod(seen.maximum), 100.0);
  EXPECT_EQ(std::stod(seen.progress), 100.0);
  EXPECT_TRUE(operator_.calls.empty()) << operator_.calls.front();
  EXPECT_EQ(read_bytes(chromedriver_path(folder_)), std::string(50000, 'c'));
  EXPECT_FALSE(fs::exists(folder_ / names.chromedriver_archive));
  EXPECT_FALSE(fs::exists(folder_ / names.chromedriver_folder));
}

TEST_F(DownloadWindow, EdgeDownloadShowsItsWindowAndUnpacksIntoMsedgedriver) {
  const SeenWindow seen = shown_while([&] { download_edgedriver_gui(operator_, folder_, sources_); });
  EXPECT_EQ(windows_shown_, 1);
  EXPECT_EQ(seen.title, "EdgeDriver Downloader");
  EXPECT_EQ(seen.label, "Downloading edgedriver...");
  EXPECT_EQ(seen.geometry, expected_geometry());
  EXPECT_EQ(std::stod(seen.progress), 100.0);
  EXPECT_TRUE(operator_.calls.empty()) << operator_.calls.front();
  EXPECT_EQ(read_bytes(msedgedriver_path(folder_)), std::string(40000, 'e'));
  EXPECT_TRUE(fs::exists(folder_ / "msedgedriver" / "Driver_Notes" / "credits.html"));
  EXPECT_FALSE(fs::exists(folder_ / "msedgedriver" / platform::driver_names().edgedriver_archive));
}

TEST_F(DownloadWindow, ABodyWithoutLengthStillCompletes) {
  link_edge_to(server_.origin() + "/unsized");
  const SeenWindow seen = shown_while([&] { download_edgedriver_gui(operator_, folder_, sources_); });
  EXPECT_EQ(seen.mode, "indeterminate");
  EXPECT_TRUE(operator_.calls.empty()) << operator_.calls.front();
  EXPECT_EQ(read_bytes(msedgedriver_path(folder_)), std::string(40000, 'e'));
}

TEST_F(DownloadWindow, APageStatusOf503ShowsNoWindow) {
  set_page_status(503);
  ::testing::internal::CaptureStdout();
  shown_while([&] { download_chromedriver_gui(operator_, folder_, sources_); });
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Failed to fetch the webpage. Status code: 503\n");
  EXPECT_EQ(windows_shown_, 0);
  EXPECT_TRUE(operator_.calls.empty());
}

TEST_F(DownloadWindow, NoLinkOnThePageShowsNoWindow) {
  set_chrome_page("<section id=stable><code>nothing here</code></section>");
  shown_while([&] { download_chromedriver_gui(operator_, folder_, sources_); });
  EXPECT_EQ(windows_shown_, 0);
  EXPECT_TRUE(operator_.calls.empty());
}

TEST_F(DownloadWindow, AnUnreachablePageFailsWithoutAWindow) {
  sources_.chrome.page_url = "https://127.0.0.1:1/chrome-for-testing/";
  EXPECT_THROW(shown_while([&] { download_chromedriver_gui(operator_, folder_, sources_); }),
               std::runtime_error);
  EXPECT_EQ(windows_shown_, 0);
}

struct FailedDownload {
  const char* what;
  const char* link_path;    // on this server; "" for a link to another host
  std::uint64_t max_bytes;  // the cap for this case
  const char* reason;       // part of the box's text
  bool archive_written;
};

class FailedDownloads : public DownloadWindow, public ::testing::WithParamInterface<FailedDownload> {};

TEST_P(FailedDownloads, EndInTheErrorBoxAndTheWindowCloses) {
  const FailedDownload& c = GetParam();
  link_edge_to(std::string(c.link_path).empty() ? server_.localhost_origin() + kEdgeArchivePath
                                                : server_.origin() + c.link_path);
  sources_.limits.max_bytes = c.max_bytes;
  const SeenWindow seen = shown_while([&] { download_edgedriver_gui(operator_, folder_, sources_); });
  EXPECT_EQ(windows_shown_, 1) << c.what;
  EXPECT_EQ(seen.title, "EdgeDriver Downloader") << c.what;
  ASSERT_EQ(operator_.calls.size(), 1u) << c.what;
  const fakes::RecordedCall& box = operator_.calls.front();
  EXPECT_EQ(box.name, "message_box");
  EXPECT_EQ(box.args.at(0), "Error");
  EXPECT_EQ(box.args.at(1).rfind("An error occurred: ", 0), 0u) << box.args.at(1);
  EXPECT_NE(box.args.at(1).find(c.reason), std::string::npos) << c.what << ": " << box.args.at(1);
  EXPECT_EQ(box.args.at(2), "error");
  EXPECT_FALSE(fs::exists(msedgedriver_path(folder_))) << c.what;
  EXPECT_EQ(fs::exists(folder_ / "msedgedriver" / platform::driver_names().edgedriver_archive),
            c.archive_written)
      << c.what;
}

INSTANTIATE_TEST_SUITE_P(DownloadWindow, FailedDownloads,
                         ::testing::Values(FailedDownload{"an error page instead of a ZIP", "/error-page",
                                                          kMaxDownloadBytes, "ZIP archive", true},
                                           FailedDownload{"a redirect to plain HTTP", "/to-http",
                                                          kMaxDownloadBytes, "only HTTPS", false},
                                           FailedDownload{"a redirect to another host", "/to-other-host",
                                                          kMaxDownloadBytes, "is not one of", false},
                                           FailedDownload{"a link to another host", "", kMaxDownloadBytes,
                                                          "is not one of", false},
                                           FailedDownload{"a body over the cap", kEdgeArchivePath, 8192,
                                                          "limit of 8192 bytes", true}));

}  // namespace
}  // namespace velmora::browser
