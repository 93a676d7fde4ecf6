// The preflight's checks, each over the agent's own code: its settings reader, status-file rules, listening
// probe, driver folder and version reading, one attach, the locator table and readings, and the ladder
// preview. None of them types, clicks, orders, downloads, installs or writes the status file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/attach.h"
#include "check/report.h"
#include "session/settings.h"
#include "webdriver/session.h"

namespace velmora::check {

// The settings as the agent would use them, or nothing when they would end its start-up.
struct SettingsCheck {
  Findings findings;
  std::optional<session::Settings> settings;
};
SettingsCheck check_settings(const session::Environment& env);

// The status file of the working folder, read by the agent's own reader: present, readable, its encoding,
// byte-order mark and line ends, a TRADE_STATUS line, and the folder writable (tried with a temporary file
// of the check's own, removed at once).
Finding check_status_file(const std::filesystem::path& working_folder);

// A browser's debugger address: whether it listens and the version behind it.
struct BrowserProbe {
  const browser::BrowserTarget* target = nullptr;
  bool listening = false;
  std::optional<std::string> version;  // "156.0.8078.159"
  std::string problem;                 // why the version could not be read
};
BrowserProbe probe_browser(const browser::BrowserTarget& target);
// One finding for both addresses; the target the agent would attach to is the first that listens.
Finding browsers_finding(const std::vector<BrowserProbe>& probes);

// The driver in the driver folder for the browser the agent would attach to.
struct DriverProbe {
  std::filesystem::path path;
  bool present = false;
  std::optional<std::string> version;  // from its --version
};
DriverProbe probe_driver(const browser::BrowserTarget& target, const std::filesystem::path& driver_folder);
// Whether it fits the browser (same major version) and, when not, what the agent would do.
Finding driver_finding(const browser::BrowserTarget& target, const DriverProbe& driver,
                       const std::optional<std::string>& browser_version);

// What the page check read, for the ladder.
struct PageReadings {
  std::optional<double> balance;
  std::optional<double> payout_rate;  // as a fraction
};
// Every element of the locator table that the page shows at rest, found or not (those that appear only after
// an action say so), then the balance, the payout rate and the expiry shown, read as the agent reads them.
Findings check_page(webdriver::Session& session, const std::optional<session::Settings>& settings,
                    PageReadings& readings);

// How many losses in a row the capital survives on the ladder of these settings, through the ladder preview,
// and where MAX_STAKE or MAX_SESSION_LOSS ends the run first.
Finding check_ladder(const session::Settings& settings, const PageReadings& readings);

// One finding per limit an operator may set (MAX_STAKE, MAX_SESSION_LOSS, MIN_PAYOUT_RATE): what it
// does, or that it is not set; a payout rate on the page below MIN_PAYOUT_RATE says the first order would
// be held.
Findings check_limits(const session::Settings& settings, const PageReadings& readings);

// The whole preflight. args: the command-line arguments after the program name ("--json" only).
// Returns 0 when every check passes, 1 when one fails, 2 for arguments it does not know.
int run_check(const session::Environment& env, const std::vector<std::string>& args,
              const std::filesystem::path& working_folder, std::ostream& out, std::ostream& err);

}  // namespace velmora::check
