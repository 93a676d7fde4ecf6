#include "browser/driver_manager.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "browser/archive.h"
#include "browser/driver_download.h"
#include "browser/driver_folder.h"
#include "browser/driver_origins.h"
#include "platform/driver_names.h"
#include "platform/file_lock.h"
#include "platform/home.h"
#include "platform/process.h"
#include "webdriver/curl_easy.h"

namespace velmora::browser {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kCacheFolder = "AppData/Roaming/Velmora/DriverCache";
constexpr std::uint64_t kMaxVersionListBytes = 16ull * 1024 * 1024;
constexpr char kSearchPathSeparator = fs::path::preferred_separator == '\\' ? ';' : ':';

std::string_view driver_file(DriverKind kind) {
  const auto& names = platform::driver_names();
  return kind == DriverKind::chromedriver ? names.chromedriver : names.msedgedriver;
}

std::string_view kind_name(DriverKind kind) {
  return kind == DriverKind::chromedriver ? "chromedriver" : "msedgedriver";
}

// Where a driver of this version sits in its cache folder once unpacked.
fs::path cached_location(const fs::path& version_folder, DriverKind kind) {
  if (kind == DriverKind::chromedriver) {
    return version_folder / fs::u8path(platform::driver_names().chromedriver_folder) /
           fs::u8path(driver_file(kind));
  }
  return version_folder / fs::u8path(driver_file(kind));
}

// "linux64" of "chromedriver-linux64.zip": the platform key of the Chrome for Testing lists.
std::string chrome_platform() {
  std::string archive(platform::driver_names().chromedriver_archive);
  archive = archive.substr(std::string_view("chromedriver-").size());
  return archive.substr(0, archive.size() - std::string_view(".zip").size());
}

size_t collect(char* bytes, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  if (body->size() + size * count > std::size_t{1024} * 1024)
    return 0;  // a version answer is a few hundred bytes
  body->append(bytes, size * count);
  return size * count;
}

std::string fetch_text(const std::string& url, const std::vector<std::string>& hosts,
                       const TransferLimits& limits) {
  // The version list names every build since the first one with downloads, and grows with each.
  TransferLimits list_limits = limits;
  list_limits.max_page_bytes = std::max(limits.max_page_bytes, kMaxVersionListBytes);
  const PageResponse response = fetch_page(url, hosts, list_limits);
  if (response.status != 200) {
    throw std::runtime_error(url + " answered with status " + std::to_string(response.status));
  }
  return response.body;
}

fs::path fetch_into_cache(const std::string& url, const std::vector<std::string>& hosts,
                          const DriverManagerSetup& setup, const std::string& version) {
  const fs::path version_folder =
      setup.cache_folder / fs::u8path(kind_name(setup.kind)) / fs::u8path(version);
  fs::create_directories(version_folder);
  const fs::path archive = version_folder / temporary_name("download.zip", "download");
  try {
    download_to_file(url, hosts, setup.sources.limits, archive, [](std::optional<double>) {});
  } catch (...) {
    std::error_code ignored;
    fs::remove(archive, ignored);
    throw;
  }
  ExtractionLimits limits;
  limits.max_bytes = setup.sources.limits.max_bytes;
  try {
    extract_archive(archive, version_folder, limits);
  } catch (...) {
    std::error_code ignored;
    fs::remove(archive, ignored);
    throw;
  }
  fs::remove(archive);
  fs::path driver = cached_location(version_folder, setup.kind);
  if (!fs::is_regular_file(driver)) {
    throw std::runtime_error("the archive from " + url + " holds no " + std::string(driver_file(setup.kind)));
  }
  make_executable(driver);
  return driver;
}

}  // namespace

const ManagerSources& makers_manager_sources() {
  static const ManagerSources sources{origins::kChromeVersionList, origins::kChromePageHosts,
                                      origins::kChromeArchives,    origins::kEdgeArchiveOrigin,
                                      origins::kEdgeArchives,      TransferLimits{}};
  return sources;
}

namespace {
DriverManagerSetup shipped_setup(DriverKind kind, std::string debugger_address) {
  DriverManagerSetup setup;
  setup.kind = kind;
  setup.debugger_address = std::move(debugger_address);
  setup.cache_folder = platform::home_folder() / fs::u8path(kCacheFolder);
  if (const char* path = std::getenv("PATH")) setup.search_path = path;
  setup.sources = makers_manager_sources();
  return setup;
}
}  // namespace

DriverManagerSetup chrome_manager_setup() {
  return shipped_setup(DriverKind::chromedriver, "localhost:9898");
}
DriverManagerSetup edge_manager_setup() {
  return shipped_setup(DriverKind::msedgedriver, "localhost:9222");
}

std::optional<std::string> version_in(std::string_view text) {
  for (size_t at = 0; at < text.size(); ++at) {
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) continue;
    if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '.')) continue;
    size_t end = at;
    int dots = 0;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                                 (text[end] == '.' && end + 1 < text.size() &&
                                  std::isdigit(static_cast<unsigned char>(text[end + 1]))))) {
      if (text[end] == '.') ++dots;
      ++end;
    }
    if (dots >= 1) return std::string(text.substr(at, end - at));
    at = end;
  }
  return std::nullopt;
}

int major_of(const std::string& version) {
  const size_t dot = version.find('.');
  const std::string major = version.substr(0, dot);
  if (major.empty() || major.size() > 6 ||
      !std::all_of(major.begin(), major.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    throw std::runtime_error("not a version: " + version);
  }
  return std::stoi(major);
}

std::string browser_version(const std::string& debugger_address) {
  const std::string url = "http://" + debugger_address + "/json/version";
  const std::string failure = "cannot set up a request to " + url;
  // The debugger is on this machine.
  const webdriver::CurlEasy curl = webdriver::open_curl(
      {.protocols = "http", .loopback = true, .connect_limit = std::chrono::milliseconds(5000)}, failure);
  std::string body;
  webdriver::set_curl_option(curl.get(), CURLOPT_URL, url.c_str(), failure, "URL");
  webdriver::set_curl_option(curl.get(), CURLOPT_TIMEOUT_MS, 10000L, failure, "time limit");
  webdriver::set_curl_option(curl.get(), CURLOPT_WRITEFUNCTION, collect, failure, "body");
  webdriver::set_curl_option(curl.get(), CURLOPT_WRITEDATA, &body, failure, "body");
  const CURLcode code = curl_easy_perform(curl.get());
  if (code != CURLE_OK) {
    throw std::runtime_error("cannot ask the browser at " + debugger_address +
                             " for its version: " + curl_easy_strerror(code));
  }
  const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
  if (!answer.is_object() || !answer.contains("Browser") || !answer["Browser"].is_string()) {
    throw std::runtime_error("the browser at " + debugger_address + " names no version in /json/version");
  }
  const std::string browser = answer["Browser"].get<std::string>();
  const auto version = version_in(browser);
  if (!version)
    throw std::runtime_error("the browser at " + debugger_address + " reports no version: " + browser);
  return *version;
}

std::optional<int> driver_major(const fs::path& executable, const std::function<void()>& while_waiting) {
  std::error_code error;
  if (!fs::is_regular_file(executable, error)) return std::nullopt;
  platform::CaptureLimits limits;
  limits.while_waiting = while_waiting;
  const auto output = platform::run_and_capture(executable, {"--version"}, limits);
  if (!output) return std::nullopt;
  const auto version = version_in(*output);
  if (!version) return std::nullopt;
  return major_of(*version);
}

std::optional<fs::path> cached_driver(const fs::path& cache_folder, DriverKind kind, int major,
                                      const std::function<void()>& while_waiting) {
  const fs::path folder = cache_folder / fs::u8path(kind_name(kind));
  std::error_code error;
  if (!fs::is_directory(folder, error)) return std::nullopt;
  std::vector<fs::path> versions;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_directory()) versions.push_back(entry.path());
  }
  std::sort(versions.rbegin(), versions.rend());
  for (const fs::path& version_folder : versions) {
    const fs::path driver = cached_location(version_folder, kind);
    if (driver_major(driver, while_waiting) == major) return driver;
  }
  return std::nullopt;
}

std::optional<fs::path> driver_on_search_path(const std::string& search_path, DriverKind kind, int major,
                                              const std::function<void()>& while_waiting) {
  size_t start = 0;
  while (start <= search_path.size()) {
    const size_t end = std::min(search_path.find(kSearchPathSeparator, start), search_path.size());
    const std::string folder = search_path.substr(start, end - start);
    if (!folder.empty()) {
      const fs::path driver = fs::u8path(folder) / fs::u8path(driver_file(kind));
      if (driver_major(driver, while_waiting) == major) return driver;
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::string chromedriver_url_in(const std::string& versions_json, const std::string& version,
                                std::string_view platform) {
  const size_t last_dot = version.rfind('.');
  const std::string build = version.substr(0, last_dot);
  const nlohmann::json list = nlohmann::json::parse(versions_json, nullptr, false);
  if (list.is_discarded()) throw std::runtime_error("the Chrome for Testing version list is not JSON");
  const auto builds = list.find("builds");
  if (builds == list.end() || !builds->is_object() || !builds->contains(build)) {
    throw std::runtime_error("the Chrome for Testing version list has no build " + build);
  }
  const nlohmann::json& entry = (*builds)[build];
  const auto downloads = entry.find("downloads");
  if (downloads != entry.end() && downloads->is_object() && downloads->contains("chromedriver") &&
      (*downloads)["chromedriver"].is_array()) {
    for (const nlohmann::json& item : (*downloads)["chromedriver"]) {
      if (item.is_object() && item.value("platform", "") == platform && item.contains("url") &&
          item["url"].is_string()) {
        return item["url"].get<std::string>();
      }
    }
  }
  throw std::runtime_error("the Chrome for Testing version list has no chromedriver for build " + build +
                           " on " + std::string(platform));
}

fs::path obtain_driver(const DriverManagerSetup& setup) {
  const std::string version = browser_version(setup.debugger_address);
  const int major = major_of(version);
  const std::function<void()>& waiting = setup.sources.limits.while_waiting;
  if (auto driver = cached_driver(setup.cache_folder, setup.kind, major, waiting)) return *driver;
  if (auto driver = driver_on_search_path(setup.search_path, setup.kind, major, waiting)) return *driver;

  const ManagerSources& sources = setup.sources;
  fs::create_directories(setup.cache_folder);
  const platform::FileLock lock(setup.cache_folder / fs::u8path(kLockFile), sources.limits.lock_wait,
                                sources.limits.while_waiting);
  // Another agent may have fetched it while this one waited.
  if (auto driver = cached_driver(setup.cache_folder, setup.kind, major, waiting)) return *driver;
  remove_leftovers(setup.cache_folder, {"unpacking", "download"});
  fs::path driver;
  if (setup.kind == DriverKind::chromedriver) {
    const std::string list =
        fetch_text(sources.chrome_versions_url, sources.chrome_versions_hosts, sources.limits);
    driver = fetch_into_cache(chromedriver_url_in(list, version, chrome_platform()),
                              sources.chrome_archive_hosts, setup, version);
  } else {
    driver = fetch_into_cache(sources.edge_archive_origin + "/" + version + "/" +
                                  std::string(platform::driver_names().edgedriver_archive_64),
                              sources.edge_archive_hosts, setup, version);
  }
  if (driver_major(driver, waiting) != major) {
    throw std::runtime_error("the fetched " + driver.string() + " does not report version " +
                             std::to_string(major));
  }
  return driver;
}

}  // namespace velmora::browser
