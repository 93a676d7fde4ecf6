#include "page/failure_evidence.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <functional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/line_end.h"
#include "text/agent_name.h"
#include "text/failure_text.h"
#include "text/one_line.h"
#include "text/utc_time.h"
#include "webdriver/deadline.h"

namespace velmora::page {
namespace {

using namespace std::chrono_literals;

using text::kAgentName;
constexpr std::string_view kFolder = "diagnostics";

// The failure being handled, on one line for the evidence's console lines.
std::string describe_current() {
  return text::one_line(text::describe(std::current_exception()));
}

// A fresh folder under working_folder/diagnostics: the time's name, or that name with "-2", "-3", ...
std::filesystem::path fresh_folder(const std::filesystem::path& working_folder, const std::string& name) {
  const std::filesystem::path parent = working_folder / kFolder;
  std::filesystem::create_directories(parent);
  for (int serial = 1;; ++serial) {
    std::filesystem::path candidate = parent / (serial == 1 ? name : name + "-" + std::to_string(serial));
    if (std::filesystem::create_directory(candidate)) return candidate;
  }
}

// The place of an evidence folder's name in time order: its time text and its serial (1 without a
// suffix); nothing for a name the agent does not make.
std::optional<std::pair<std::string, long>> evidence_order(const std::string& name) {
  constexpr std::size_t kTimeLength = 16;  // 20261224T012501Z
  if (name.size() < kTimeLength) return std::nullopt;
  for (std::size_t i = 0; i < kTimeLength; ++i) {
    const char c = name[i];
    const bool fits = i == 8 ? c == 'T' : i == 15 ? c == 'Z' : c >= '0' && c <= '9';
    if (!fits) return std::nullopt;
  }
  if (name.size() == kTimeLength) return std::make_pair(name, 1L);
  const std::string suffix = name.substr(kTimeLength);
  if (suffix.size() < 2 || suffix.size() > 10 || suffix[0] != '-') return std::nullopt;
  long serial = 0;
  for (std::size_t i = 1; i < suffix.size(); ++i) {
    if (suffix[i] < '0' || suffix[i] > '9') return std::nullopt;
    serial = serial * 10 + (suffix[i] - '0');
  }
  return std::make_pair(name.substr(0, kTimeLength), serial);
}

void write_file(const std::filesystem::path& file, std::string_view content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.flush();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

std::string evidence_folder_name(std::chrono::system_clock::time_point time) {
  return text::utc_basic_time_text(time);
}

namespace {

// What went into an evidence folder and what could not, with the reason.
struct EvidenceFiles {
  std::filesystem::path folder;
  std::vector<std::string> saved;
  std::vector<std::string> missing;

  void save(const std::string& name, const std::function<std::string()>& content) {
    try {
      write_file(folder / name, content());
      saved.push_back(name);
    } catch (...) {
      missing.push_back(name + " (" + describe_current() + ")");
    }
  }
};

// The screenshot and the HTML, asked over a connection of its own: the agent's may be in the middle of
// the request that failed.
void save_page(const webdriver::Session& session, const webdriver::Deadline& deadline, EvidenceFiles& files) {
  std::optional<webdriver::Session> witness;
  try {
    witness.emplace(session.second_connection());
  } catch (...) {
    files.missing.push_back("page.png and page.html (" + describe_current() + ")");
    return;
  }
  // Each request may take what is left of the budget, and none is sent once it is spent.
  const auto page_request = [&](std::string (webdriver::Session::*request)()) {
    return [&witness, &deadline, request] {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remaining());
      if (left < 1ms) throw std::runtime_error("no time left");
      witness->set_request_limit(left);
      return ((*witness).*request)();
    };
  };
  files.save("page.png", page_request(&webdriver::Session::screenshot_png));
  files.save("page.html", page_request(&webdriver::Session::page_source));
}

void report(const EvidenceFiles& files, std::ostream& err) {
  err << kAgentName << ": the failure's evidence is in " << files.folder.string() << " (";
  for (std::size_t i = 0; i < files.saved.size(); ++i) err << (i == 0 ? "" : ", ") << files.saved[i];
  err << ")";
  if (!files.missing.empty()) {
    err << "; not saved:";
    for (const std::string& item : files.missing) err << ' ' << item;
  }
  err << std::endl;
}

}  // namespace

std::optional<std::filesystem::path> save_failure_evidence(const webdriver::Session& session,
                                                           const std::string& reason, std::ostream& err,
                                                           const std::filesystem::path& working_folder,
                                                           std::chrono::system_clock::time_point now) {
  const webdriver::Deadline deadline = webdriver::Deadline::after(kEvidenceBudget);
  EvidenceFiles files;
  try {
    files.folder = fresh_folder(working_folder, evidence_folder_name(now));
  } catch (...) {
    err << kAgentName << ": no folder for the failure's evidence under "
        << (working_folder / kFolder).string() << ": " << describe_current() << std::endl;
    return std::nullopt;
  }
  files.save("failure.txt", [&] {
    return "time: " + text::utc_time_text(now) + std::string(platform::kLineEnd) + "failure: " + reason +
           std::string(platform::kLineEnd);
  });
  save_page(session, deadline, files);
  report(files, err);
  prune_evidence_folders(working_folder / kFolder, kKeptEvidenceFolders, err);
  return files.folder;
}

void prune_evidence_folders(const std::filesystem::path& diagnostics_folder, std::size_t keep,
                            std::ostream& err) {
  std::vector<std::pair<std::pair<std::string, long>, std::filesystem::path>> folders;
  try {
    for (const auto& entry : std::filesystem::directory_iterator(diagnostics_folder)) {
      std::error_code ec;
      if (!entry.is_directory(ec)) continue;
      if (auto order = evidence_order(entry.path().filename().string())) {
        folders.emplace_back(std::move(*order), entry.path());
      }
    }
  } catch (...) {
    err << kAgentName << ": the older evidence folders in " << diagnostics_folder.string()
        << " could not be listed: " << describe_current() << std::endl;
    return;
  }
  if (folders.size() <= keep) return;
  std::sort(folders.begin(), folders.end());
  for (std::size_t i = 0; i + keep < folders.size(); ++i) {
    std::error_code ec;
    std::filesystem::remove_all(folders[i].second, ec);
    if (ec) {
      err << kAgentName << ": the old evidence folder " << folders[i].second.string()
          << " could not be deleted: " << ec.message() << std::endl;
    }
  }
}

}  // namespace velmora::page
