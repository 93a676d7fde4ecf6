#include "browser/driver_download.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "browser/archive.h"
#include "browser/driver_folder.h"
#include "browser/driver_origins.h"
#include "browser/link_discovery.h"
#include "browser/nesting_estimate.h"
#include "browser/page_parse.h"
#include "platform/driver_names.h"
#include "platform/file_checks.h"
#include "platform/file_lock.h"

namespace velmora::browser {
namespace fs = std::filesystem;
namespace {

void require_shallow_page(const std::string& url, const std::string& body) {
  if (element_nesting(body) > kMaxPageNesting) {
    throw std::runtime_error("the page " + url + " nests its elements deeper than " +
                             std::to_string(kMaxPageNesting) + " levels; it is not parsed");
  }
}

std::optional<std::string> page_link(const DriverSource& source, const TransferLimits& limits,
                                     std::optional<std::string> (*find)(std::string_view, std::string_view),
                                     std::string_view archive_name) {
  const PageResponse page = fetch_page(source.page_url, source.page_hosts, limits);
  if (page.status != 200) {
    std::cout << "Failed to fetch the webpage. Status code: " << page.status << std::endl;
    return std::nullopt;
  }
  require_shallow_page(source.page_url, page.body);
  try {
    return find(page.body, archive_name);
  } catch (const PageTooComplex& refused) {
    throw PageTooComplex(refused.budget(), "the page " + source.page_url);
  }
}

ExtractionLimits extraction_limits(const TransferLimits& limits) {
  ExtractionLimits extraction;
  extraction.max_bytes = limits.max_bytes;
  return extraction;
}

void move_replacing(const fs::path& from, const fs::path& to) {
  const fs::file_status existing = fs::symlink_status(to);
  // A link or junction goes by itself: removing "its" content would empty the folder it points to.
  if (platform::is_link_or_reparse_point(to)) {
    fs::remove(to);
  } else if (fs::is_directory(existing)) {
    fs::remove_all(to);
  }
  replace_moving_aside(from, to);
}

void require_driver(const fs::path& driver) {
  if (!fs::is_regular_file(driver)) {
    throw std::runtime_error("the archive holds no " + driver.filename().string() +
                             "; nothing runnable was laid out");
  }
}

// One agent at a time downloads into the folder; the lock dies with its holder.
platform::FileLock provisioning_lock(const fs::path& folder, const TransferLimits& limits) {
  return platform::FileLock(folder / fs::u8path(kLockFile), limits.lock_wait, limits.while_waiting);
}

}  // namespace

const DownloadSources& makers_sources() {
  static const DownloadSources sources{
      {origins::kChromePage, origins::kChromePageHosts, origins::kChromeArchives},
      {origins::kEdgePage, origins::kEdgePageHosts, origins::kEdgeArchives},
      TransferLimits{}};
  return sources;
}

std::optional<std::string> fetch_chromedriver_url(const DownloadSources& sources) {
  return page_link(sources.chrome, sources.limits, find_chromedriver_link,
                   platform::driver_names().chromedriver_archive);
}

std::optional<std::string> fetch_edgedriver_url(const DownloadSources& sources) {
  return page_link(sources.edge, sources.limits, find_edgedriver_link,
                   platform::driver_names().edgedriver_archive);
}

void download_to_file(const std::string& link, const std::vector<std::string>& hosts,
                      const TransferLimits& limits, const fs::path& file, const ProgressReport& progress) {
  // A link off the allowed hosts is refused before anything is fetched.
  require_allowed_url(link, hosts);
  std::ofstream out;
  // The file is opened once the final response has begun, so a refused redirect or a failed
  // connection leaves the last archive as it was.
  const auto open = [&] {
    if (out.is_open()) return;
    out.open(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + file.string());
  };
  std::uint64_t received = 0;
  https_get(link, hosts, limits, [&](std::string_view chunk, std::optional<std::uint64_t> total) {
    open();
    received += chunk.size();
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
    if (total) {
      progress(std::min(100.0, static_cast<double>(received) / static_cast<double>(*total) * 100.0));
    } else {
      progress(std::nullopt);
    }
  });
  open();  // an empty body still makes an (empty) archive file
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void make_executable(const fs::path& driver) {
  if (!fs::is_regular_file(driver)) return;
  fs::permissions(driver, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add);
}

void lay_out_chromedriver(const fs::path& driver_folder, const TransferLimits& limits) {
  const auto& names = platform::driver_names();
  const fs::path archive = driver_folder / fs::u8path(names.chromedriver_archive);
  const fs::path unpacked = driver_folder / fs::u8path(names.chromedriver_folder);
  const fs::path destination = driver_folder / fs::u8path(kChromeDriverFolder);
  // Everything of the archive must lie in its one top folder, so nothing else of the driver folder
  // (the Edge driver, say) can be overwritten by it.
  // The archive is judged by its own entries: a driver already in place, or one left unpacked by an
  // earlier run, proves nothing about this one.
  extract_archive(archive, driver_folder, extraction_limits(limits), names.chromedriver_folder,
                  std::string(names.chromedriver_folder) + "/" + std::string(names.chromedriver));
  if (!fs::is_directory(fs::symlink_status(unpacked))) {
    throw std::runtime_error("the archive holds no folder " + std::string(names.chromedriver_folder));
  }
  if (platform::is_link_or_reparse_point(destination)) {
    throw std::runtime_error(destination.string() + " is a link; nothing is moved through it");
  }
  const fs::path new_driver = unpacked / fs::u8path(names.chromedriver);
  if (!fs::is_regular_file(fs::symlink_status(new_driver)) ||
      platform::is_link_or_reparse_point(new_driver)) {
    throw std::runtime_error("the unpacked " + std::string(names.chromedriver) +
                             " is not a regular file; the working driver is left as it is");
  }
  fs::create_directories(destination);
  // The working driver is replaced last, once everything else is in place: a failure before leaves it.
  for (const fs::directory_entry& entry : fs::directory_iterator(unpacked)) {
    if (entry.path() != new_driver) move_replacing(entry.path(), destination / entry.path().filename());
  }
  move_replacing(new_driver, chromedriver_path(driver_folder));
  fs::remove(archive);
  std::error_code ignored;
  fs::remove_all(unpacked, ignored);
  require_driver(chromedriver_path(driver_folder));
  make_executable(chromedriver_path(driver_folder));
}

void lay_out_edgedriver(const fs::path& driver_folder, const TransferLimits& limits) {
  const fs::path target = driver_folder / fs::u8path(kEdgeDriverFolder);
  const fs::path archive = target / fs::u8path(platform::driver_names().edgedriver_archive);
  extract_archive(archive, target, extraction_limits(limits), {}, platform::driver_names().msedgedriver);
  fs::remove(archive);
  require_driver(msedgedriver_path(driver_folder));
  make_executable(msedgedriver_path(driver_folder));
}

void download_chromedriver(const std::string& link, const fs::path& driver_folder,
                           const ProgressReport& progress, const DownloadSources& sources) {
  const platform::FileLock lock = provisioning_lock(driver_folder, sources.limits);
  remove_leftovers(driver_folder, {"unpacking"});
  download_to_file(link, sources.chrome.archive_hosts, sources.limits,
                   driver_folder / fs::u8path(platform::driver_names().chromedriver_archive), progress);
  lay_out_chromedriver(driver_folder, sources.limits);
}

void download_edgedriver(const std::string& link, const fs::path& driver_folder,
                         const ProgressReport& progress, const DownloadSources& sources) {
  const platform::FileLock lock = provisioning_lock(driver_folder, sources.limits);
  remove_leftovers(driver_folder, {"unpacking"});
  download_to_file(
      link, sources.edge.archive_hosts, sources.limits,
      driver_folder / fs::u8path(kEdgeDriverFolder) / fs::u8path(platform::driver_names().edgedriver_archive),
      progress);
  lay_out_edgedriver(driver_folder, sources.limits);
}

}  // namespace velmora::browser
