// The driver manager: finds or fetches a chromedriver or msedgedriver of the same major version as
// the running browser, keeping what it fetches in a cache folder of its own (never the driver folder).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/https_download.h"

namespace velmora::browser {

enum class DriverKind { chromedriver, msedgedriver };

// Where drivers may be fetched from; the host lists are allowed lists as require_allowed_url takes
// them (a host, or a host with a path prefix).
struct ManagerSources {
  std::string chrome_versions_url;  // the Chrome for Testing JSON of the latest patch per build
  std::vector<std::string> chrome_versions_hosts;
  std::vector<std::string> chrome_archive_hosts;
  std::string edge_archive_origin;  // "https://host"; the archive is ORIGIN/VERSION/ARCHIVE
  std::vector<std::string> edge_archive_hosts;
  TransferLimits limits;
};

struct DriverManagerSetup {
  DriverKind kind = DriverKind::chromedriver;
  std::string debugger_address;  // host:port whose GET /json/version names the browser
  std::filesystem::path cache_folder;
  std::string search_path;  // a PATH-style list of folders
  ManagerSources sources;
};

const ManagerSources& makers_manager_sources();
// The shipped setups: the browser's debugger address, the cache beside the driver folder, PATH.
DriverManagerSetup chrome_manager_setup();
DriverManagerSetup edge_manager_setup();

// The path of a runnable driver matching the browser. Throws std::runtime_error saying which step
// failed: the browser's version, the version list, the download or the unpacking.
std::filesystem::path obtain_driver(const DriverManagerSetup& setup);

// The steps, for tests.
// The first dotted version (at least MAJOR.MINOR) in text, e.g. "Chrome/156.0.7632.45" or
// "ChromeDriver 156.0.7632.45 (...)".
std::optional<std::string> version_in(std::string_view text);
int major_of(const std::string& version);
// The version in the "Browser" field of the debugger's GET /json/version.
std::string browser_version(const std::string& debugger_address);
// The major version that executable reports for --version, or nothing when it does not run, fails,
// or hangs or floods its output (it is killed after 10 s). while_waiting is called meanwhile, as by
// TransferLimits.
std::optional<int> driver_major(const std::filesystem::path& executable,
                                const std::function<void()>& while_waiting = {});
std::optional<std::filesystem::path> cached_driver(const std::filesystem::path& cache_folder, DriverKind kind,
                                                   int major,
                                                   const std::function<void()>& while_waiting = {});
std::optional<std::filesystem::path> driver_on_search_path(const std::string& search_path, DriverKind kind,
                                                           int major,
                                                           const std::function<void()>& while_waiting = {});
// The chromedriver archive URL for version's MAJOR.MINOR.BUILD in the Chrome for Testing JSON.
std::string chromedriver_url_in(const std::string& versions_json, const std::string& version,
                                std::string_view platform);

}  // namespace velmora::browser
