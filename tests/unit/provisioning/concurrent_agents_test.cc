// Two agents of one user provisioning drivers at once: a lock on the driver folder that the system
// drops when its holder dies, with a bounded wait, around a real download from the loopback server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

// The other agent, in a process of its own: the test binary again, running only this test, which does
// nothing unless the test that starts it says where to download from. A process forked from this one would
// inherit the loopback server's thread mid-call and could hang on a lock that thread held.
TEST(ConcurrentAgentsHolder, HoldsTheFolderLockWhileItsDownloadStalls) {
  const char* url = std::getenv("VELMORA_HOLDER_URL");
  const char* folder = std::getenv("VELMORA_HOLDER_FOLDER");
  const char* ca = std::getenv("VELMORA_HOLDER_CA");
  if (url == nullptr || folder == nullptr || ca == nullptr) GTEST_SKIP() << "started only by the test below";
  DownloadSources sources =
      testing::loopback_sources(std::string(url).substr(0, std::string(url).rfind('/')), ca);
  try {
    download_chromedriver(
        url, folder, [](std::optional<double>) {}, sources);
  } catch (...) {
  }
  ::_exit(0);
}

// Starts the other agent and, whatever the test asserts, ends it before the test does: a holder left
// behind would keep the test's output open after the test ended.
class Holder {
 public:
  Holder(const std::string& url, const fs::path& folder, const fs::path& ca) {
    std::vector<std::string> env_text;
    for (char** entry = environ; *entry != nullptr; ++entry) env_text.emplace_back(*entry);
    env_text.push_back("VELMORA_HOLDER_URL=" + url);
    env_text.push_back("VELMORA_HOLDER_FOLDER=" + folder.string());
    env_text.push_back("VELMORA_HOLDER_CA=" + ca.string());
    std::vector<char*> env;
    for (std::string& entry : env_text) env.push_back(entry.data());
    env.push_back(nullptr);
    std::string program = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=ConcurrentAgentsHolder.*";
    std::vector<char*> args{program.data(), filter.data(), nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execve(program.c_str(), args.data(), env.data());
      ::_exit(127);
    }
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  ~Holder() {
    if (pid_ > 0) kill_and_reap();
  }
  pid_t pid() const { return pid_; }
  // Kills the holder and returns its wait status.
  int kill_and_reap() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    const pid_t reaped = ::waitpid(pid_, &status, 0);
    pid_ = reaped == pid_ ? -1 : pid_;
    return status;
  }

 private:
  pid_t pid_ = -1;
};

TEST_F(ConcurrentAgents, AnAgentKilledMidDownloadNeverBlocksTheNext) {
  Holder holder(server_.origin() + "/stalling.zip", folder_, server_.ca_file());
  ASSERT_GT(holder.pid(), 0);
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

  const int status = holder.kill_and_reap();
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
