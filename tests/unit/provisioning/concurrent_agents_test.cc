// Two agents of one user provisioning drivers at once: a lock on the driver folder that the system
// drops when its holder dies, with a bounded wait, around a real download from the loopback server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "browser/driver_download.h"
#include "browser/driver_folder.h"
#include "platform/driver_names.h"
#include "platform/file_lock.h"
#include "support/driver_pages.h"
#include "support/https_server.h"
#include "support/scratch_folder.h"
#include "support/zip_builder.h"

namespace velmora::browser {
namespace {
namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::read_bytes;

TEST(FileLock, WaitsABoundedTimeForTheHolderAndTakesTheLockOnceItIsGone) {
  testing::ScratchFolder scratch;
  const fs::path file = scratch.path() / ".provisioning.lock";
  auto holder = std::make_unique<platform::FileLock>(file, milliseconds(0));
  int waits = 0;
  const auto started = std::chrono::steady_clock::now();
  try {
    platform::FileLock second(file, milliseconds(400), [&] { ++waits; });
    ADD_FAILURE() << "the lock was taken twice";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("another agent has held " + file.string()), std::string::npos)
        << error.what();
  }
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, milliseconds(400));
  EXPECT_LT(waited, milliseconds(3000));
  EXPECT_GE(waits, 2);

  std::thread release([&] {
    std::this_thread::sleep_for(milliseconds(300));
    holder.reset();
  });
  EXPECT_NO_THROW(platform::FileLock(file, milliseconds(5000)));
  release.join();
  EXPECT_THROW(platform::FileLock(scratch.path() / "missing" / "lock", milliseconds(0)), std::runtime_error);
}

class ConcurrentAgents : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& names = platform::driver_names();
    const std::string top(names.chromedriver_folder);
    const fs::path made = scratch_.path() / "made.zip";
    testing::write_zip(made,
                       {{top + "/" + std::string(names.chromedriver), std::string(30000, 'd'), 0100755}});
    archive_ = read_bytes(made);
    auto& routes = server_.routes();
    routes.Get("/archive.zip", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(archive_, "application/zip");
    });
    // Sends a first piece, then stalls: the agent downloading it is killed meanwhile.
    routes.Get("/stalling.zip", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/zip", [this](size_t offset, httplib::DataSink& sink) {
        if (offset == 0) {
          stalled_ = true;
          return sink.write(archive_.data(), archive_.size() / 2);
        }
        std::this_thread::sleep_for(milliseconds(100));
        return !stop_;
      });
    });
    server_.start();
    folder_ = scratch_.path() / "Drivers";
    create_driver_folders(folder_);
    sources_ = testing::loopback_sources(server_.origin(), server_.ca_file());
  }
  void TearDown() override { stop_ = true; }

  testing::ScratchFolder scratch_;
  testing::HttpsTestServer server_;
  std::string archive_;
  std::atomic<bool> stalled_{false};
  std::atomic<bool> stop_{false};
  fs::path folder_;
  DownloadSources sources_;
};

TEST_F(ConcurrentAgents, AnAgentKilledMidDownloadNeverBlocksTheNext) {
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // The other agent: it holds the folder's lock while its download stalls, until it is killed.
    try {
      download_chromedriver(
          server_.origin() + "/stalling.zip", folder_, [](std::optional<double>) {}, sources_);
    } catch (...) {
    }
    ::_exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!stalled_ && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(10));
  ASSERT_TRUE(stalled_) << "the other agent never began its download";

  // While it lives, this agent waits its bounded time and gives up, writing nothing.
  sources_.limits.lock_wait = milliseconds(300);
  EXPECT_THROW(download_chromedriver(
                   server_.origin() + "/archive.zip", folder_, [](std::optional<double>) {}, sources_),
               std::runtime_error);
  EXPECT_FALSE(fs::exists(chromedriver_path(folder_)));

  ASSERT_EQ(::kill(holder, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  ASSERT_TRUE(WIFSIGNALED(status));

  // Once it is dead the lock is free at once, and its partial archive is simply rewritten.
  sources_.limits.lock_wait = milliseconds(2000);
  const auto started = std::chrono::steady_clock::now();
  download_chromedriver(
      server_.origin() + "/archive.zip", folder_, [](std::optional<double>) {}, sources_);
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(1500));
  EXPECT_EQ(read_bytes(chromedriver_path(folder_)), std::string(30000, 'd'));
  EXPECT_FALSE(fs::exists(folder_ / platform::driver_names().chromedriver_archive));
}

}  // namespace
}  // namespace velmora::browser
