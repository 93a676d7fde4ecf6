// The driver manager: version reading, the cache, PATH, and fetching from the makers' lists, against
// stand-in drivers (scripts that answer --version), a stand-in debugger and a loopback HTTPS server.
#include "browser/driver_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/driver_names.h"
#include "support/debugger_stand_in.h"
#include "support/driver_pages.h"
#include "support/https_server.h"
#include "support/scratch_folder.h"
#include "support/zip_builder.h"

namespace velmora::browser {
namespace {
namespace fs = std::filesystem;
using testing::DebuggerStandIn;
using testing::driver_page;
using testing::read_bytes;
using testing::ScratchFolder;

std::string version_script(const std::string& answer) {
  return "#!/bin/sh\necho '" + answer + "'\n";
}

void write_script(const fs::path& file, const std::string& answer) {
  fs::create_directories(file.parent_path());
  testing::write_bytes(file, version_script(answer));
  fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

TEST(DriverManager, ReadsVersionsFromBrowserAndDriverAnswers) {
  struct Case {
    std::string text;
    std::optional<std::string> version;
  };
  for (const Case& c :
       {Case{"Chrome/156.0.7632.45", "156.0.7632.45"}, Case{"HeadlessChrome/156.0.7632.45", "156.0.7632.45"},
        Case{"Edg/143.0.3650.96", "143.0.3650.96"},
        Case{"ChromeDriver 156.0.7632.45 (0a1b2c-refs/branch-heads/7632@{#1})", "156.0.7632.45"},
        Case{"Microsoft Edge WebDriver 143.0.3650.96 (5f6e)", "143.0.3650.96"},
        Case{"x86_64 build 156.0", "156.0"}, Case{"no version here", std::nullopt}, Case{"", std::nullopt}}) {
    EXPECT_EQ(version_in(c.text), c.version) << c.text;
  }
  EXPECT_EQ(major_of("156.0.7632.45"), 156);
  EXPECT_THROW(major_of(".1"), std::runtime_error);
}

TEST(DriverManager, FindsTheChromedriverOfTheBrowsersBuildInTheVersionList) {
  const std::string list = driver_page("latest-patch-versions-per-build-with-downloads.json");
  EXPECT_EQ(chromedriver_url_in(list, "156.0.7632.12", "linux64"),
            "https://storage.googleapis.com/chrome-for-testing-public/156.0.7632.45/linux64/"
            "chromedriver-linux64.zip");
  EXPECT_EQ(
      chromedriver_url_in(list, "156.0.7633.0", "win32"),
      "https://storage.googleapis.com/chrome-for-testing-public/156.0.7633.2/win32/chromedriver-win32.zip");
  EXPECT_THROW(chromedriver_url_in(list, "157.0.7700.1", "linux64"), std::runtime_error);   // no such build
  EXPECT_THROW(chromedriver_url_in(list, "114.0.5735.90", "linux64"), std::runtime_error);  // no chromedriver
  EXPECT_THROW(chromedriver_url_in("<html>", "156.0.7632.45", "linux64"), std::runtime_error);
}

TEST(DriverManager, TakesTheFirstDriverOnThePathOfTheSameMajorVersion) {
  ScratchFolder scratch;
  const std::string name(platform::driver_names().chromedriver);
  write_script(scratch.path() / "old" / name, "ChromeDriver 120.0.6099.109 (x)");
  write_script(scratch.path() / "fit" / name, "ChromeDriver 156.0.7632.45 (x)");
  write_script(scratch.path() / "also" / name, "ChromeDriver 156.0.7632.99 (x)");
  fs::create_directories(scratch.path() / "broken");
  testing::write_bytes(scratch.path() / "broken" / name, "not runnable");
  const std::string p = scratch.path().string();
  const std::string search = p + "/empty::" + p + "/broken:" + p + "/old:" + p + "/fit:" + p + "/also";
  EXPECT_EQ(driver_on_search_path(search, DriverKind::chromedriver, 156), scratch.path() / "fit" / name);
  EXPECT_EQ(driver_on_search_path(search, DriverKind::chromedriver, 99), std::nullopt);
  EXPECT_EQ(driver_on_search_path("", DriverKind::chromedriver, 156), std::nullopt);
}

class FetchingDriverManager : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& names = platform::driver_names();
    const fs::path chrome_zip = scratch_.path() / "chrome.zip";
    testing::write_zip(chrome_zip,
                       {{std::string(names.chromedriver_folder) + "/" + std::string(names.chromedriver),
                         version_script("ChromeDriver 156.0.7632.45 (x)"), 0100755}});
    const fs::path edge_zip = scratch_.path() / "edge.zip";
    testing::write_zip(edge_zip, {{std::string(names.msedgedriver),
                                   version_script("Microsoft Edge WebDriver 143.0.3650.96 (x)"), 0100644}});
    chrome_archive_ = read_bytes(chrome_zip);
    edge_archive_ = read_bytes(edge_zip);
    auto& routes = server_.routes();
    routes.Get("/versions.json", [this](const httplib::Request&, httplib::Response& res) {
      ++list_requests_;
      res.set_content(
          "{\"builds\": {\"156.0.7632\": {\"version\": \"156.0.7632.45\", \"downloads\": "
          "{\"chromedriver\": [{\"platform\": \"linux64\", \"url\": \"" +
              server_.origin() + "/cft/chromedriver-linux64.zip\"}, {\"platform\": \"win32\", \"url\": \"" +
              server_.origin() + "/cft/chromedriver-win32.zip\"}]}}}}",
          "application/json");
    });
    routes.Get(R"(/cft/.*)", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(chrome_archive_, "application/zip");
    });
    routes.Get("/143.0.3650.96/" + std::string(names.edgedriver_archive_64),
               [this](const httplib::Request&, httplib::Response& res) {
                 res.set_content(edge_archive_, "application/zip");
               });
    server_.start();

    setup_.cache_folder = scratch_.path() / "DriverCache";
    setup_.sources.chrome_versions_url = server_.origin() + "/versions.json";
    setup_.sources.chrome_versions_hosts = {"127.0.0.1"};
    setup_.sources.chrome_archive_hosts = {"127.0.0.1"};
    setup_.sources.edge_archive_origin = server_.origin();
    setup_.sources.edge_archive_hosts = {"127.0.0.1"};
    setup_.sources.limits.ca_file = server_.ca_file();
  }

  ScratchFolder scratch_;
  testing::HttpsTestServer server_;
  std::string chrome_archive_;
  std::string edge_archive_;
  std::atomic<int> list_requests_{0};
  DriverManagerSetup setup_;
};

TEST_F(FetchingDriverManager, FetchesChromedriverIntoItsCacheAndUsesTheCacheNextTime) {
  DebuggerStandIn browser("Chrome/156.0.7632.45");
  setup_.kind = DriverKind::chromedriver;
  setup_.debugger_address = browser.address();
  const fs::path driver = obtain_driver(setup_);
  EXPECT_EQ(driver.lexically_relative(setup_.cache_folder).begin()->string(), "chromedriver");
  EXPECT_EQ(driver_major(driver), 156);
  EXPECT_EQ(obtain_driver(setup_), driver);
  EXPECT_EQ(list_requests_, 1);
}

TEST_F(FetchingDriverManager, FetchesMsedgedriverOfTheBrowsersVersion) {
  DebuggerStandIn browser("Edg/143.0.3650.96");
  setup_.kind = DriverKind::msedgedriver;
  setup_.debugger_address = browser.address();
  const fs::path driver = obtain_driver(setup_);
  EXPECT_EQ(driver,
            setup_.cache_folder / "msedgedriver" / "143.0.3650.96" / platform::driver_names().msedgedriver);
  EXPECT_EQ(driver_major(driver), 143);
}

TEST_F(FetchingDriverManager, FailsClearlyWithoutABrowserOrABuild) {
  setup_.debugger_address = "127.0.0.1:1";
  EXPECT_THROW(obtain_driver(setup_), std::runtime_error);

  DebuggerStandIn browser("Chrome/157.0.7700.3");  // the list has no such build
  setup_.debugger_address = browser.address();
  try {
    obtain_driver(setup_);
    ADD_FAILURE() << "no driver should be found";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("157.0.7700"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace velmora::browser
