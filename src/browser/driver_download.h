// Fetching the browser makers' current drivers: the link on the maker's page, the archive download
// and its layout in the driver folder. The progress window around it lives in download_window.h.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "browser/https_download.h"

namespace velmora::browser {

// Where one browser's page may be fetched from and where its archives may come from: allowed lists
// of hosts, or hosts with a path prefix, as require_allowed_url takes them.
struct DriverSource {
  std::string page_url;
  std::vector<std::string> page_hosts;
  std::vector<std::string> archive_hosts;
};

struct DownloadSources {
  DriverSource chrome;
  DriverSource edge;
  TransferLimits limits;
};

// The makers' pages and hosts, over the system's trust store, with the default limits.
const DownloadSources& makers_sources();

// The link on the maker's page, or nothing. A status other than 200 prints
// "Failed to fetch the webpage. Status code: <n>" and gives nothing. Throws std::runtime_error when
// the page cannot be fetched.
std::optional<std::string> fetch_chromedriver_url(const DownloadSources& sources = makers_sources());
std::optional<std::string> fetch_edgedriver_url(const DownloadSources& sources = makers_sources());

// Receives the download's progress in percent after every chunk; nothing when the response did not
// announce its length.
using ProgressReport = std::function<void(std::optional<double> percent)>;

// Downloads the archive behind link into the driver folder and lays it out: Chrome's archive
// folder's content moved into chromedriver, Edge's archive unpacked into msedgedriver, the archive
// (and Chrome's unpacked folder) removed, the driver made executable. Throws std::runtime_error saying
// what went wrong; what was written up to then stays.
void download_chromedriver(const std::string& link, const std::filesystem::path& driver_folder,
                           const ProgressReport& progress, const DownloadSources& sources = makers_sources());
void download_edgedriver(const std::string& link, const std::filesystem::path& driver_folder,
                         const ProgressReport& progress, const DownloadSources& sources = makers_sources());

// The layout steps on an archive already in place, for tests and for the download above.
void lay_out_chromedriver(const std::filesystem::path& driver_folder, const TransferLimits& limits);
void lay_out_edgedriver(const std::filesystem::path& driver_folder, const TransferLimits& limits);

// Streams link's body into file (created or truncated), reporting progress. Throws std::runtime_error.
void download_to_file(const std::string& link, const std::vector<std::string>& hosts,
                      const TransferLimits& limits, const std::filesystem::path& file,
                      const ProgressReport& progress);

// Adds the execute permissions to a driver file that exists.
void make_executable(const std::filesystem::path& driver);

}  // namespace velmora::browser
