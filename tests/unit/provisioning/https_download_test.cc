// Fetching the makers' pages and archives from a real HTTPS server on the loopback interface, with a
// throw-away certificate authority handed in the way the shipped agent is handed the makers' hosts.
#include "browser/https_download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "browser/driver_download.h"
#include "browser/driver_folder.h"
#include "platform/driver_names.h"
#include "support/driver_pages.h"
#include "support/https_server.h"
#include "support/scratch_folder.h"
#include "support/zip_builder.h"

namespace velmora::browser {
namespace {
namespace fs = std::filesystem;
using testing::driver_page;
using testing::HttpsTestServer;
using testing::read_bytes;
using testing::ScratchFolder;

std::string chrome_archive_bytes(const fs::path& scratch) {
  const auto& names = platform::driver_names();
  const std::string top(names.chromedriver_folder);
  const fs::path file = scratch / "made.zip";
  testing::write_zip(file, {{top + "/" + std::string(names.chromedriver), std::string(30000, 'd'), 0100755},
                            {top + "/LICENSE.chromedriver", "license"}});
  std::string bytes = read_bytes(file);
  fs::remove(file);
  return bytes;
}

TEST(AllowedUrls, OnlyHttpsOnTheNamedHostsPasses) {
  const std::vector<std::string> hosts = {"storage.googleapis.com"};
  struct Case {
    std::string url;
    bool allowed;
  };
  for (const Case& c : {
           Case{"https://storage.googleapis.com/chrome-for-testing-public/1/win32/chromedriver-win32.zip",
                true},
           Case{"HTTPS://Storage.GoogleAPIs.com/x.zip", true},
           Case{"https://storage.googleapis.com:8443/x.zip", true},
           Case{"http://storage.googleapis.com/x.zip", false},
           Case{"ftp://storage.googleapis.com/x.zip", false},
           Case{"https://storage.googleapis.com@evil.example/x.zip", false},
           Case{"https://storage.googleapis.com.evil.example/x.zip", false},
           Case{"https://evil.example/storage.googleapis.com/x.zip", false},
           Case{"https://evil.example\\@storage.googleapis.com/x.zip", false},
           Case{"storage.googleapis.com/x.zip", false},
           Case{"/relative/x.zip", false},
           Case{"", false},
       }) {
    bool passed = true;
    try {
      require_allowed_url(c.url, hosts);
    } catch (const std::runtime_error&) {
      passed = false;
    }
    EXPECT_EQ(passed, c.allowed) << c.url;
  }
}

// Anyone can make a bucket on Google's storage host: only the Chrome for Testing bucket is accepted.
TEST(AllowedUrls, AHostWithAPathPrefixAcceptsOnlyPathsUnderIt) {
  const std::vector<std::string> allowed = {"storage.googleapis.com/chrome-for-testing-public/",
                                            "msedgedriver.microsoft.com"};
  struct Case {
    std::string url;
    const char* refusal;  // a part of the message; nullptr when allowed
  };
  for (const Case& c : {
           Case{"https://storage.googleapis.com/chrome-for-testing-public/156.0.7632.45/win32/"
                "chromedriver-win32.zip",
                nullptr},
           Case{"https://STORAGE.googleapis.com/chrome-for-testing-public/x.zip?alt=media", nullptr},
           Case{"https://msedgedriver.microsoft.com/143.0.3650.96/edgedriver_win32.zip", nullptr},
           Case{"https://storage.googleapis.com/someones-bucket/chromedriver-win32.zip",
                "is not under one of"},
           Case{"https://storage.googleapis.com/chrome-for-testing-public-copy/x.zip", "is not under one of"},
           Case{"https://storage.googleapis.com/chrome-for-testing-public", "is not under one of"},
           Case{"https://storage.googleapis.com/chrome-for-testing-public/../evil/x.zip",
                "is not under one of"},
           Case{"https://storage.googleapis.com/chrome-for-testing-public/%2e%2e/evil/x.zip",
                "is not under one of"},
           Case{"https://storage.googleapis.com/CHROME-FOR-TESTING-PUBLIC/x.zip", "is not under one of"},
           Case{"https://storage.googleapis.com/?prefix=/chrome-for-testing-public/", "is not under one of"},
           Case{"https://msedgedriver.azureedge.net/143.0.3650.96/edgedriver_win32.zip", "is not one of"},
       }) {
    try {
      require_allowed_url(c.url, allowed);
      EXPECT_EQ(c.refusal, nullptr) << c.url << " passed";
    } catch (const std::runtime_error& error) {
      ASSERT_NE(c.refusal, nullptr) << c.url << ": " << error.what();
      EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos)
          << c.url << ": " << error.what();
    }
  }
}

// The shipped lists: the Chrome archive bucket by its prefix, and no retired Edge host.
TEST(AllowedUrls, TheMakersSourcesNameExactOrigins) {
  const DownloadSources& sources = makers_sources();
  EXPECT_EQ(sources.chrome.archive_hosts,
            std::vector<std::string>{"storage.googleapis.com/chrome-for-testing-public/"});
  EXPECT_EQ(sources.edge.archive_hosts, std::vector<std::string>{"msedgedriver.microsoft.com"});
  EXPECT_NO_THROW(require_allowed_url(
      "https://storage.googleapis.com/chrome-for-testing-public/156.0.7632.45/win32/chromedriver-win32.zip",
      sources.chrome.archive_hosts));
  EXPECT_THROW(require_allowed_url("https://storage.googleapis.com/other/chromedriver-win32.zip",
                                   sources.chrome.archive_hosts),
               std::runtime_error);
}

class HttpsDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& routes = server_.routes();
    routes.Get("/chrome-for-testing/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(driver_page("chrome_for_testing.html"), "text/html");
    });
    routes.Get("/en-us/microsoft-edge/tools/webdriver", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(driver_page("edge_webdriver.html"), "text/html");
    });
    routes.Get("/busy", [](const httplib::Request&, httplib::Response& res) {
      res.status = 503;
      res.set_content("busy", "text/plain");
    });
    routes.Get("/moved", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(server_.origin() + "/chrome-for-testing/", 302);
    });
    routes.Get("/to-http", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://127.0.0.1:" + std::to_string(server_.port()) + "/chrome-for-testing/", 302);
    });
    routes.Get("/to-other-host", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(server_.localhost_origin() + "/chrome-for-testing/", 301);
    });
    routes.Get("/archive.zip", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(archive_, "application/zip");
    });
    routes.Get("/unsized.zip", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/zip", [this](size_t, httplib::DataSink& sink) {
        for (size_t at = 0; at < archive_.size(); at += 7000)
          sink.write(archive_.data() + at, std::min<size_t>(7000, archive_.size() - at));
        sink.done();
        return true;
      });
    });
    // One byte every 100 ms: never below the low-speed limit, and never done.
    routes.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/html", [](size_t offset, httplib::DataSink& sink) {
        if (offset > 600) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return sink.write("x", 1);
      });
    });
    routes.Get("/big-page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html>" + std::string(std::size_t{3} * 1024 * 1024, ' ') + "</html>", "text/html");
    });
    routes.Get("/deep-page", [](const httplib::Request&, httplib::Response& res) {
      std::string page = "<section id=\"stable\">";
      for (int i = 0; i < 20000; ++i) page += "<div>";
      res.set_content(page + "<code>chromedriver-win32.zip chromedriver-linux64.zip</code>", "text/html");
    });
    // A shallow page of 20 kB that makes the parser build a million elements: it opens its 500
    // formatting elements again in each of its 2000 paragraphs.
    routes.Get("/tangled-page", [](const httplib::Request&, httplib::Response& res) {
      std::string page = "<section id=\"stable\"><p>";
      for (int i = 0; i < 500; ++i) page += "<b id=" + std::to_string(i) + ">";
      page += "</p><p><code>chromedriver-win32.zip chromedriver-linux64.zip</code>";
      for (int i = 0; i < 2000; ++i) page += "<p>x</p>";
      res.set_content(page, "text/html");
    });
    routes.Get("/missing.zip", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html><body>Not Found</body></html>", "text/html");
    });
    archive_ = chrome_archive_bytes(scratch_.path());
    server_.start();
    folder_ = scratch_.path() / "Drivers";
    create_driver_folders(folder_);

    sources_ = testing::loopback_sources(server_.origin(), server_.ca_file());
  }

  std::string url(const std::string& path) const { return server_.origin() + path; }

  ScratchFolder scratch_;
  HttpsTestServer server_;
  std::string archive_;
  fs::path folder_;
  DownloadSources sources_;
};

TEST_F(HttpsDownload, FindsBothLinksOnTheServedPages) {
  const auto& names = platform::driver_names();
  const auto chrome = fetch_chromedriver_url(sources_);
  ASSERT_TRUE(chrome);
  EXPECT_NE(chrome->find(std::string(names.chromedriver_archive)), std::string::npos);
  EXPECT_EQ(chrome->rfind("https://storage.googleapis.com/chrome-for-testing-public/156.0.7632.45/", 0), 0u);
  const auto edge = fetch_edgedriver_url(sources_);
  ASSERT_TRUE(edge);
  EXPECT_EQ(*edge,
            "https://msedgedriver.microsoft.com/143.0.3650.96/" + std::string(names.edgedriver_archive));
}

TEST_F(HttpsDownload, APageStatusOtherThan200PrintsTheLineAndGivesNoLink) {
  sources_.chrome.page_url = url("/busy");
  ::testing::internal::CaptureStdout();
  const auto link = fetch_chromedriver_url(sources_);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Failed to fetch the webpage. Status code: 503\n");
  EXPECT_FALSE(link);
}

TEST_F(HttpsDownload, FollowsRedirectsOnlyToHttpsOnAllowedHosts) {
  const std::vector<std::string> hosts = {"127.0.0.1"};
  EXPECT_EQ(fetch_page(url("/moved"), hosts, sources_.limits).status, 200);

  struct Refusal {
    std::string path;
    std::string reason;
  };
  for (const Refusal& c :
       {Refusal{"/to-http", "only HTTPS"}, Refusal{"/to-other-host", "localhost is not one of"}}) {
    try {
      fetch_page(url(c.path), hosts, sources_.limits);
      ADD_FAILURE() << c.path << " was followed";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
}

TEST_F(HttpsDownload, RefusesUntrustedCertificatesAndForeignOrPlainUrls) {
  TransferLimits system_trust;  // the test CA is not in the system's store
  EXPECT_THROW(fetch_page(url("/chrome-for-testing/"), {"127.0.0.1"}, system_trust), std::runtime_error);
  EXPECT_THROW(fetch_page(url("/chrome-for-testing/"), {"example.org"}, sources_.limits), std::runtime_error);
  EXPECT_THROW(
      fetch_page("http://127.0.0.1:" + std::to_string(server_.port()) + "/", {"127.0.0.1"}, sources_.limits),
      std::runtime_error);
  // The certificate names localhost too: refusing that host above is the host check's doing.
  EXPECT_EQ(
      fetch_page(server_.localhost_origin() + "/chrome-for-testing/", {"localhost"}, sources_.limits).status,
      200);
}

TEST_F(HttpsDownload, StreamsInChunksOfAtMost1024Bytes) {
  std::string body;
  size_t largest = 0;
  https_get(url("/archive.zip"), {"127.0.0.1"}, sources_.limits,
            [&](std::string_view chunk, std::optional<std::uint64_t> total) {
              EXPECT_EQ(total, archive_.size());
              largest = std::max(largest, chunk.size());
              body.append(chunk);
            });
  EXPECT_EQ(body, archive_);
  EXPECT_LE(largest, kChunkBytes);
}

TEST_F(HttpsDownload, CompleteChromeDownloadIsLaidOut) {
  std::vector<double> seen;
  download_chromedriver(
      url("/archive.zip"), folder_, [&](std::optional<double> p) { seen.push_back(p.value_or(-1)); },
      sources_);
  EXPECT_EQ(read_bytes(chromedriver_path(folder_)), std::string(30000, 'd'));
  EXPECT_FALSE(fs::exists(folder_ / platform::driver_names().chromedriver_archive));
  EXPECT_FALSE(fs::exists(folder_ / platform::driver_names().chromedriver_folder));
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GT(seen.front(), 0.0);
  EXPECT_DOUBLE_EQ(seen.back(), 100.0);
}

TEST_F(HttpsDownload, ABodyWithoutLengthStillDownloadsCompletely) {
  std::vector<std::optional<double>> seen;
  download_chromedriver(
      url("/unsized.zip"), folder_, [&](std::optional<double> p) { seen.push_back(p); }, sources_);
  EXPECT_EQ(read_bytes(chromedriver_path(folder_)), std::string(30000, 'd'));
  ASSERT_FALSE(seen.empty());
  EXPECT_FALSE(seen.back());
}

TEST_F(HttpsDownload, ABodyOverTheCapIsAbortedAtTheCap) {
  sources_.limits.max_bytes = 4096;
  const fs::path archive = folder_ / platform::driver_names().chromedriver_archive;
  for (const char* path : {"/archive.zip", "/unsized.zip"}) {
    try {
      download_chromedriver(
          url(path), folder_, [](std::optional<double>) {}, sources_);
      ADD_FAILURE() << path << " was not aborted";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("limit of 4096 bytes"), std::string::npos) << error.what();
    }
    EXPECT_LE(fs::file_size(archive), 4096u) << path;
  }
}

// A server that keeps sending a byte now and then passes every other check: only the overall time
// limit ends it. The window's message processing is called meanwhile.
TEST_F(HttpsDownload, ATransferLongerThanItsLimitIsAborted) {
  int waits = 0;
  sources_.limits.page_time = std::chrono::milliseconds(700);
  sources_.limits.archive_time = std::chrono::milliseconds(700);
  sources_.limits.while_waiting = [&] { ++waits; };
  const auto started = std::chrono::steady_clock::now();
  try {
    fetch_page(url("/trickle"), {"127.0.0.1"}, sources_.limits);
    ADD_FAILURE() << "the page was not aborted";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("longer than the limit of 700 ms"), std::string::npos)
        << error.what();
  }
  const fs::path archive = folder_ / platform::driver_names().chromedriver_archive;
  EXPECT_THROW(download_to_file(url("/trickle"), {"127.0.0.1"}, sources_.limits, archive,
                                [](std::optional<double>) {}),
               std::runtime_error);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_GT(waits, 2);
}

TEST_F(HttpsDownload, AFailureOfTheWindowsMessageProcessingEndsTheTransfer) {
  sources_.limits.while_waiting = [] { throw std::runtime_error("the window is gone"); };
  EXPECT_THROW(
      {
        try {
          fetch_page(url("/trickle"), {"127.0.0.1"}, sources_.limits);
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "the window is gone");
          throw;
        }
      },
      std::runtime_error);
}

// Pages are small: a huge one is cut off at its own cap, one nested deep enough to make the parser's
// memory explode is refused before it is parsed, and one that makes the parser build far more than it
// holds is refused by name once the parse passes its budget.
TEST_F(HttpsDownload, PagesOverTheSizeCapOrTooDeeplyNestedOrTooComplexAreRefused) {
  try {
    fetch_page(url("/big-page"), {"127.0.0.1"}, sources_.limits);
    ADD_FAILURE() << "a 3 MiB page was taken";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("limit of 2 MiB"), std::string::npos) << error.what();
  }
  sources_.chrome.page_url = url("/deep-page");
  try {
    fetch_chromedriver_url(sources_);
    ADD_FAILURE() << "a page nested 20000 levels deep was parsed";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("deeper than 512 levels"), std::string::npos) << error.what();
  }
  sources_.chrome.page_url = url("/tangled-page");
  try {
    fetch_chromedriver_url(sources_);
    ADD_FAILURE() << "a page that makes the parser build a million elements was read";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "the page " + url("/tangled-page") +
                                             " is too large or complex to read: parsing it would take more "
                                             "than 64 MiB of memory; it is not read");
  }
}

TEST_F(HttpsDownload, ALinkToAnotherHostIsNotDownloaded) {
  testing::write_bytes(folder_ / platform::driver_names().chromedriver_archive, "last partial archive");
  try {
    download_chromedriver(
        server_.localhost_origin() + "/archive.zip", folder_, [](std::optional<double>) {}, sources_);
    ADD_FAILURE() << "downloaded from another host";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("is not one of 127.0.0.1"), std::string::npos) << error.what();
  }
  EXPECT_EQ(read_bytes(folder_ / platform::driver_names().chromedriver_archive), "last partial archive");
}

TEST_F(HttpsDownload, AnErrorPageInsteadOfAnArchiveStaysAsTheArchiveFile) {
  EXPECT_THROW(download_edgedriver(
                   url("/missing.zip"), folder_, [](std::optional<double>) {}, sources_),
               std::runtime_error);
  EXPECT_EQ(read_bytes(folder_ / "msedgedriver" / platform::driver_names().edgedriver_archive),
            "<html><body>Not Found</body></html>");
}

}  // namespace
}  // namespace velmora::browser
