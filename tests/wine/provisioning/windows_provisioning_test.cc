// Driver provisioning on Windows itself (under Wine): an update while the old driver runs from the
// driver folder, and downloads through the proxy that the user's Internet settings name, set directly
// or through a configuration script.
#include <winsock2.h>
// winsock2.h before windows.h
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "browser/archive.h"
#include "browser/driver_download.h"
#include "browser/driver_folder.h"
#include "browser/https_download.h"
#include "loopback_proxy.h"
#include "platform/driver_names.h"
#include "platform/executable_folder.h"
#include "platform/file_lock.h"
#include "platform/process.h"
#include "platform/proxy.h"
#include "platform/windows_text.h"
#include "support/scratch_folder.h"
#include "support/zip_builder.h"

namespace velmora::browser {
namespace {
namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_zip;

fs::path stand_in_driver() {
  return platform::executable_folder() / "provisioning_stand_in_driver.exe";
}

// The files directly in folder whose names start with prefix.
std::vector<fs::path> starting_with(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  }
  return found;
}

struct Browser {
  const char* what;
  fs::path (*driver)(const fs::path& folder);
  void (*make_archive)(const fs::path& folder);
  void (*lay_out)(const fs::path& folder, const TransferLimits& limits);
};

const Browser kBrowsers[] = {
    {"Chrome", chromedriver_path,
     [](const fs::path& folder) {
       const auto& names = platform::driver_names();
       write_zip(
           folder / names.chromedriver_archive,
           {{std::string(names.chromedriver_folder) + "/" + std::string(names.chromedriver), "new chrome"}});
     },
     lay_out_chromedriver},
    {"Edge", msedgedriver_path,
     [](const fs::path& folder) {
       const auto& names = platform::driver_names();
       write_zip(folder / "msedgedriver" / names.edgedriver_archive,
                 {{std::string(names.msedgedriver), "new edge"}});
     },
     lay_out_edgedriver},
};

// Windows refuses to replace the file of a running program, but lets it be renamed: the update renames
// it aside, and the start after the driver has ended clears what was left.
TEST(RunningDriver, IsMovedAsideByTheUpdateAndClearedAtTheNextStart) {
  ASSERT_TRUE(fs::exists(stand_in_driver())) << stand_in_driver();
  for (const Browser& browser : kBrowsers) {
    testing::ScratchFolder scratch;
    const fs::path folder = scratch.path() / "Drivers";
    create_driver_folders(folder);
    const fs::path driver = browser.driver(folder);
    fs::create_directories(driver.parent_path());
    fs::copy_file(stand_in_driver(), driver);
    auto running = std::make_optional<platform::ChildProcess>(driver, std::vector<std::string>{});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_FALSE(running->poll_exit()) << browser.what << ": the stand-in driver did not keep running";

    // What the update did before: a rename over the running driver, refused.
    const fs::path other = driver.parent_path() / "other.exe";
    testing::write_bytes(other, "x");
    std::error_code refused;
    fs::rename(other, driver, refused);
    EXPECT_TRUE(refused) << browser.what << ": Windows let a running program be replaced";

    browser.make_archive(folder);
    browser.lay_out(folder, TransferLimits{});
    EXPECT_EQ(read_bytes(driver), std::string("new ") + (browser.what[0] == 'C' ? "chrome" : "edge"))
        << browser.what;
    EXPECT_FALSE(running->poll_exit()) << browser.what << ": the running driver was disturbed";
    const std::string aside_prefix = "." + driver.filename().string() + ".";
    EXPECT_EQ(starting_with(driver.parent_path(), aside_prefix).size(), 1u) << browser.what;

    // Still running at the next start: the old file stays, and nothing fails.
    remove_leftovers(folder, {"replaced"});
    EXPECT_EQ(starting_with(driver.parent_path(), aside_prefix).size(), 1u) << browser.what;
    running.reset();  // stops it
    remove_leftovers(folder, {"replaced"});
    EXPECT_TRUE(starting_with(driver.parent_path(), aside_prefix).empty()) << browser.what;
    EXPECT_EQ(read_bytes(driver).substr(0, 4), "new ") << browser.what;
  }
}

// LockFileEx on an open handle: another agent's lock makes this one wait its bounded time and give up;
// once that agent is killed the system has dropped the lock, and it is taken at once.
TEST(FolderLock, IsHeldAcrossProcessesAndDroppedWhenTheHolderIsKilled) {
  testing::ScratchFolder scratch;
  const fs::path file = scratch.path() / std::string(kLockFile);
  platform::ChildProcess holder(stand_in_driver(), {"--hold-lock", platform::path_text(file)});
  fs::path marker = file;
  marker += ".held";
  bool held = false;
  for (int i = 0; i < 600 && !held; ++i) {  // a starting Wine process can take seconds under load
    held = fs::exists(marker);
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(held) << "the other process never took the lock";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(platform::FileLock(file, std::chrono::milliseconds(500)), std::runtime_error);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));

  holder.stop();  // killed, as by the task manager
  const auto freed = std::chrono::steady_clock::now();
  EXPECT_NO_THROW(platform::FileLock(file, std::chrono::seconds(5)));
  EXPECT_LT(std::chrono::steady_clock::now() - freed, std::chrono::seconds(2));
}

// The current user's Internet settings as Windows keeps them: one binary value of version, counter,
// flags, then the proxy list, the bypass list and the configuration script's URL, each with its length.
constexpr DWORD kDirect = 1, kProxy = 2, kScript = 4;
constexpr const wchar_t* kConnections =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

void put_text(std::string& blob, const std::string& text) {
  const auto length = static_cast<DWORD>(text.size());
  blob.append(reinterpret_cast<const char*>(&length), sizeof length);
  blob += text;
}

void set_internet_settings(DWORD flags, const std::string& proxy, const std::string& bypass,
                           const std::string& script) {
  std::string blob;
  for (const DWORD word : {DWORD{0x46}, DWORD{1}, flags})
    blob.append(reinterpret_cast<const char*>(&word), sizeof word);
  put_text(blob, proxy);
  put_text(blob, bypass);
  put_text(blob, script);
  blob.append(32, '\0');
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(::RegSetValueExW(key, L"DefaultConnectionSettings", 0, REG_BINARY,
                             reinterpret_cast<const BYTE*>(blob.data()), static_cast<DWORD>(blob.size())),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
}

bool under_wine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

class SystemProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    // These change the user's own settings: only in a throw-away Wine prefix.
    if (!under_wine()) GTEST_SKIP() << "changes the user's Internet settings; run under Wine only";
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::_putenv_s(name, "");
  }
  void TearDown() override {
    if (under_wine()) set_internet_settings(kDirect, "", "", "");
  }

  // A download from a maker's host, which the proxy refuses: the request reached the proxy and nothing
  // else, and the download failed.
  void expect_download_through_proxy() {
    const std::string url = "https://msedgedriver.microsoft.com/143.0.3650.96/edgedriver_win64.zip";
    TransferLimits limits;
    limits.connect_timeout = std::chrono::milliseconds(5000);
    limits.page_time = std::chrono::milliseconds(20000);
    EXPECT_THROW(fetch_page(url, {"msedgedriver.microsoft.com"}, limits), std::runtime_error);
    const auto seen = proxy_.requests();
    ASSERT_FALSE(seen.empty()) << "nothing reached the proxy";
    EXPECT_EQ(seen.back().rfind("CONNECT msedgedriver.microsoft.com:443 ", 0), 0u) << seen.back();
  }

  testing::LoopbackProxy proxy_;
};

TEST_F(SystemProxy, AProxySetDirectlyIsUsedUnlessTheHostIsBypassed) {
  const std::string url = "https://storage.googleapis.com/chrome-for-testing-public/x.zip";
  set_internet_settings(kDirect | kProxy, proxy_.address(), "<local>;*.example", "");
  EXPECT_EQ(platform::system_proxy_for(url), "http://" + proxy_.address());
  expect_download_through_proxy();

  set_internet_settings(kDirect | kProxy, "http=" + proxy_.address(), "", "");
  EXPECT_EQ(platform::system_proxy_for(url), std::nullopt) << "a proxy for http only is not one for https";

  set_internet_settings(kDirect | kProxy, proxy_.address(), "*.googleapis.com", "");
  EXPECT_EQ(platform::system_proxy_for(url), std::nullopt);

  set_internet_settings(kDirect, proxy_.address(), "", "");  // written, but switched off
  EXPECT_EQ(platform::system_proxy_for(url), std::nullopt);
}

TEST_F(SystemProxy, AConfigurationScriptNamesTheProxy) {
  set_internet_settings(kDirect | kScript, "", "", "http://" + proxy_.address() + "/proxy.pac");
  EXPECT_EQ(platform::system_proxy_for("https://msedgedriver.microsoft.com/x.zip"),
            "http://" + proxy_.address());
  expect_download_through_proxy();
  bool script_fetched = false;
  for (const std::string& request : proxy_.requests())
    script_fetched |= request.rfind("GET /proxy.pac", 0) == 0;
  EXPECT_TRUE(script_fetched);
}

TEST_F(SystemProxy, AProxyVariableTakesPrecedenceOverTheSettings) {
  set_internet_settings(kDirect | kProxy, "127.0.0.1:1", "", "");
  ::_putenv_s("https_proxy", ("http://" + proxy_.address()).c_str());
  EXPECT_EQ(platform::system_proxy_for("https://msedgedriver.microsoft.com/x.zip"), std::nullopt);
  expect_download_through_proxy();  // the HTTPS client follows the variable itself
  ::_putenv_s("https_proxy", "");
}

}  // namespace
}  // namespace velmora::browser
