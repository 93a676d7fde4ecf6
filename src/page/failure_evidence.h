// Evidence of a failure on the broker's page, for whoever fixes the locators: a screenshot, the page's
// HTML and the failure's text, saved into diagnostics/<UTC time>/ of the working folder. The page is the
// logged-in one, so only the newest few folders are kept.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "webdriver/session.h"

namespace velmora::page {

inline constexpr std::chrono::milliseconds kEvidenceBudget{4000};
// How many evidence folders diagnostics/ keeps; older ones are deleted when a new one is made.
inline constexpr std::size_t kKeptEvidenceFolders = 20;

// The evidence folder's name, ISO 8601's basic form in UTC, valid as a file name everywhere:
// "20261224T012501Z".
std::string evidence_folder_name(std::chrono::system_clock::time_point time);

// Saves page.png, page.html and failure.txt into working_folder/diagnostics/<UTC time>/ (working_folder
// empty: the current folder; a suffix keeps an existing folder untouched) and names the folder in one
// line on err; then deletes all but the newest kKeptEvidenceFolders evidence folders there (other folders
// and files are never touched). The page is asked over a second
// connection to the same WebDriver session, whose requests share kEvidenceBudget, so a hung page cannot
// hold the failure's box back for long and the agent's own connection keeps its limits. Never throws:
// what cannot be saved is named on err and the rest is still saved. Returns the folder, if one was made.
std::optional<std::filesystem::path> save_failure_evidence(
    const webdriver::Session& session, const std::string& reason, std::ostream& err,
    const std::filesystem::path& working_folder = {},
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Deletes the evidence folders of diagnostics_folder (names as evidence_folder_name makes them, with or
// without a "-2", "-3", ... suffix) except the newest keep of them, by their names' time and suffix.
// Never throws: a folder that cannot be deleted is named on err.
void prune_evidence_folders(const std::filesystem::path& diagnostics_folder, std::size_t keep,
                            std::ostream& err);

}  // namespace velmora::page
