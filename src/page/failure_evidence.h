// Evidence of a failure on the broker's page, for whoever fixes the locators: a screenshot, the page's
// HTML and the failure's text, saved into diagnostics/<UTC time>/ of the working folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "webdriver/session.h"

namespace velmora::page {

inline constexpr std::chrono::milliseconds kEvidenceBudget{4000};

// The evidence folder's name, ISO 8601's basic form in UTC, valid as a file name everywhere:
// "20261224T012501Z".
std::string evidence_folder_name(std::chrono::system_clock::time_point time);

// Saves page.png, page.html and failure.txt into working_folder/diagnostics/<UTC time>/ (working_folder
// empty: the current folder; a suffix keeps an existing folder untouched) and names the folder in one
// line on err. The page is asked over a second
// connection to the same WebDriver session, whose requests share kEvidenceBudget, so a hung page cannot
// hold the failure's box back for long and the agent's own connection keeps its limits. Never throws:
// what cannot be saved is named on err and the rest is still saved. Returns the folder, if one was made.
std::optional<std::filesystem::path> save_failure_evidence(
    const webdriver::Session& session, const std::string& reason, std::ostream& err,
    const std::filesystem::path& working_folder = {},
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace velmora::page
