#include "check/checks.h"

#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <system_error>

#include "browser/driver_folder.h"
#include "browser/driver_manager.h"
#include "check/resume_check.h"
#include "coordination/status_file.h"
#include "coordination/status_lines.h"
#include "page/locators.h"
#include "page/readings.h"
#include "platform/atomic_file.h"
#include "platform/home.h"
#include "platform/network.h"
#include "platform/process.h"
#include "session/ladder_preview.h"
#include "session/orderly_end.h"
#include "session/session_loop.h"
#include "session/time_periods.h"
#include "text/number_text.h"
#include "text/one_line.h"
#include "text/quoted.h"
#include "text/trim.h"
#include "webdriver/locator.h"

namespace velmora::check {
namespace {

namespace fs = std::filesystem;
using coordination::encoding_name;
using coordination::has_trade_status_line;
using coordination::kStatusFile;
using coordination::line_ends_name;
using coordination::read_status_file;
using coordination::StatusText;
using coordination::trade_status_value;
using page::PageElement;
using session::AccountKind;
using session::ConfigError;
using session::Environment;
using session::kMaxLadderSteps;
using session::LadderPreview;
using session::LadderStep;
using session::preview_ladder;
using session::read_settings;
using session::reads_rate_from_page;
using session::setting_hints;
using session::Settings;
using session::stack_method_names;
using session::StackMethod;
using session::starting_balance_amount;
using session::TimePeriod;
using session::TradeStyle;
using session::worst_case_text;

// As the agent's own probe: a refused loopback connection answers at once.
constexpr std::chrono::milliseconds kProbeLimit{250};

// With the system's own separators throughout, as the operator would type it.
std::string shown_path(fs::path path) {
  return path.make_preferred().string();
}

std::string number(double value) {
  return text::shortest_text(value);
}

std::string describe_settings(const Settings& s) {
  std::string text = "TRADE_AMOUNT " + number(s.base_amount);
  text += reads_rate_from_page(s) ? ", PROFIT_PERCENT read from the page"
                                  : ", PROFIT_PERCENT " + number(s.profit_percent);
  text += ", STACK_METHOD " + s.stack_method + " (martingale profit " + number(s.martingale_profit) + ")";
  text += ", TRADE_TYPE " + std::string(s.trade_type == "call" ? "call" : "put");
  text += ", TRADE_STYLE " + s.trade_style;
  if (s.style == TradeStyle::slide) {
    text += " (turns after " + std::to_string(s.required_losses_to_switch) + " losses in a row)";
  }
  text += s.trade_capital ? ", TRADE_CAPITAL " + number(*s.trade_capital)
                          : ", TRADE_CAPITAL the balance, once the operator confirms it";
  text += ", TARGET_PROFIT " + number(s.target_profit);
  text += ", TIME_PERIOD " + s.time_period.value_or("not set");
  text += ", BOT_VERSION " + s.bot_version.value_or("none");
  text += ", BOT_TYPE " + s.bot_type +
          (s.account == AccountKind::real ? " (reloads the page before an end window)" : "");
  return text;
}

// Every element of the locator table, in page order, with the element it is looked for inside, and for
// those that the page shows only after an action, that action.
struct ElementRow {
  PageElement element;
  std::string_view name;
  std::optional<PageElement> inside;
  std::string_view after;  // empty: shown at rest
};

constexpr std::array<ElementRow, 20> kElements{{
    {PageElement::site_header, "site header", std::nullopt, ""},
    {PageElement::balance_block, "balance block", std::nullopt, ""},
    {PageElement::balance_text, "balance text", PageElement::balance_block, ""},
    {PageElement::pair_chooser, "pair chooser", std::nullopt, ""},
    {PageElement::pair_list_label, "pair list entries", std::nullopt, "the pair chooser is clicked"},
    {PageElement::payout_rate_display, "payout rate", std::nullopt, ""},
    {PageElement::expiry_control, "expiry control", std::nullopt, ""},
    {PageElement::expiry_entries, "expiry selector entries", std::nullopt, "the expiry control is clicked"},
    {PageElement::amount_field, "amount field", std::nullopt, ""},
    {PageElement::estimated_profit_block, "estimated-profit block", std::nullopt, ""},
    {PageElement::call_button, "call button", std::nullopt, ""},
    {PageElement::put_button, "put button", std::nullopt, ""},
    {PageElement::deal_close_notification, "deal-close notification", std::nullopt, "a trade closes"},
    {PageElement::notification_value, "notification value", PageElement::deal_close_notification,
     "a trade closes"},
    {PageElement::right_sidebar, "right sidebar", std::nullopt, ""},
    {PageElement::sidebar_navigation, "sidebar navigation", PageElement::right_sidebar, ""},
    {PageElement::sidebar_tab_list, "sidebar tab list", PageElement::sidebar_navigation, ""},
    {PageElement::trades_tab, "trades tab", PageElement::sidebar_tab_list, ""},
    {PageElement::trades_panel_tabs, "trades-panel tabs", std::nullopt, "the trades tab is opened"},
    {PageElement::closed_trade_amounts, "closed-trade amounts", std::nullopt,
     "the closed-trades tab is opened"},
}};

const ElementRow* row_of(PageElement element) {
  for (const ElementRow& row : kElements) {
    if (row.element == element) return &row;
  }
  return nullptr;
}

Finding element_finding(const ElementRow& row, const std::vector<webdriver::Element>& found,
                        bool parent_missing) {
  std::string reason = std::string(row.name) + " (" + webdriver::to_wire(page::locator(row.element)).value;
  if (row.inside) reason += " inside the " + std::string(row_of(*row.inside)->name);
  reason += "): ";
  if (!found.empty()) {
    return {"page element", Mark::ok, reason + "found"};
  }
  if (!row.after.empty()) {
    return {"page element", Mark::note,
            reason + "not on the page at rest; it appears once " + std::string(row.after)};
  }
  if (parent_missing) {
    return {"page element", Mark::fail,
            reason + "not looked for, since the " + std::string(row_of(*row.inside)->name) + " is missing"};
  }
  return {"page element", Mark::fail, reason + "not found: the page has changed where the agent looks"};
}

// The balance the agent would start from, read and turned into a number as at its start-up.
Finding balance_finding(webdriver::Session& session, PageReadings& readings) {
  std::ostringstream console;
  const std::optional<std::string> shown = page::balance_start(session, console);
  if (!shown) {
    return {"balance", Mark::fail, "cannot be read: " + std::string(text::trim(console.str()))};
  }
  try {
    readings.balance = starting_balance_amount(*shown);
  } catch (const std::exception& e) {
    return {"balance", Mark::fail, e.what()};
  }
  return {"balance", Mark::ok, text::quoted(*shown) + " reads as " + text::fixed_two(*readings.balance)};
}

Finding rate_finding(webdriver::Session& session, const std::optional<Settings>& settings,
                     PageReadings& readings) {
  try {
    readings.payout_rate = page::percent_decimal(session);
  } catch (const std::exception& e) {
    return {"payout rate", Mark::fail, e.what()};
  }
  if (!(*readings.payout_rate > 0)) {
    return {"payout rate", Mark::fail,
            "the page shows a rate of " + number(*readings.payout_rate) +
                ": the agent refuses a rate of 0 or less"};
  }
  const std::string shown = "reads as " + number(*readings.payout_rate);
  if (!settings || reads_rate_from_page(*settings)) return {"payout rate", Mark::ok, shown};
  // This edition books every win at PROFIT_PERCENT: a rate the page does not pay makes its books drift.
  if (std::abs(*readings.payout_rate - settings->profit_percent) > 1e-9) {
    return {"payout rate", Mark::note,
            shown + ", but PROFIT_PERCENT is " + number(settings->profit_percent) +
                ": the agent would book every win at " + number(settings->profit_percent) +
                ", so its tracked balance and target test drift from the page's; set PROFIT_PERCENT to " +
                number(*readings.payout_rate)};
  }
  return {"payout rate", Mark::ok, shown + ", as PROFIT_PERCENT"};
}

Finding expiry_finding(webdriver::Session& session, const std::optional<Settings>& settings) {
  const auto controls = session.find_all(page::locator(PageElement::expiry_control));
  if (controls.empty()) return {"expiry", Mark::fail, "no expiry control to read"};
  const std::string shown(text::trim(session.text(controls.front())));
  std::string reason = "the page shows " + text::quoted(shown);
  if (!settings || !settings->period) return {"expiry", Mark::note, reason};
  const TimePeriod& period = *settings->period;
  if (shown == period.display) {
    return {"expiry", Mark::ok, reason + ", as TIME_PERIOD " + *settings->time_period + " wants"};
  }
  return {"expiry", Mark::note,
          reason + "; TIME_PERIOD " + *settings->time_period + " is " + std::string(period.display) +
              ": the agent sets it at its first cycle"};
}

// A name in the working folder that nothing else uses: the check's own, removed again at once. None
// when names there cannot be looked up (a path too long, no permission) or every draw is taken.
std::optional<fs::path> scratch_name(const fs::path& folder) {
  std::random_device random;
  std::uniform_int_distribution<unsigned long long> draw;
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path candidate = folder / (".velmora-check-" + std::to_string(draw(random)) + ".tmp");
    std::error_code error;
    if (!fs::exists(candidate, error) && !error) return candidate;
    if (error) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> folder_not_writable(const fs::path& folder) {
  const std::optional<fs::path> named = scratch_name(folder);
  if (!named) return "no name for a file of the check's own can be looked up in " + shown_path(folder);
  const fs::path& scratch = *named;
  {
    std::ofstream file(scratch, std::ios::binary);
    if (!file || !(file << "velmora-check\n") || !file.flush()) {
      std::error_code ignored;
      fs::remove(scratch, ignored);
      return "a file cannot be created in " + shown_path(folder);
    }
  }
  std::error_code error;
  fs::remove(scratch, error);
  if (error) return "the check's own file " + shown_path(scratch) + " cannot be removed: " + error.message();
  return std::nullopt;
}

// An unknown version on either side counts as fitting: the attach then tells.
bool driver_fits(const DriverProbe& driver, const std::optional<std::string>& browser_version) {
  return !driver.version || !browser_version ||
         browser::major_of(*driver.version) == browser::major_of(*browser_version);
}

// A driver that fits the browser's major version without a download, where the agent's driver manager
// looks first: its cache, then PATH.
std::optional<fs::path> driver_without_download(const browser::BrowserTarget& target,
                                                const std::optional<std::string>& browser_version) {
  if (!browser_version) return std::nullopt;
  const bool chrome = &target == &browser::chrome_target();
  const browser::DriverManagerSetup setup =
      chrome ? browser::chrome_manager_setup() : browser::edge_manager_setup();
  const int major = browser::major_of(*browser_version);
  if (auto cached = browser::cached_driver(setup.cache_folder, setup.kind, major)) return cached;
  return browser::driver_on_search_path(setup.search_path, setup.kind, major);
}

constexpr std::string_view kPageChecks = "the page elements, the balance, the payout rate and the expiry";

}  // namespace

SettingsCheck check_settings(const Environment& env) {
  SettingsCheck result;
  std::ostringstream diagnostics;
  Settings settings;
  try {
    settings = read_settings(env, diagnostics);
  } catch (const ConfigError& e) {
    result.findings.push_back(
        {"settings", Mark::fail, std::string(e.what()) + ": the agent would end its start-up"});
    return result;
  }
  result.findings.push_back({"settings", Mark::ok, describe_settings(settings)});
  if (settings.method == StackMethod::other) {
    result.findings.push_back({"settings", Mark::note,
                               "STACK_METHOD " + text::quoted(settings.stack_method) + " is none of " +
                                   stack_method_names() + ": the ladder takes MARTINGALE_PROFIT " +
                                   number(settings.martingale_profit)});
  }
  for (const std::string& hint : setting_hints(settings)) {
    result.findings.push_back({"settings", Mark::note, hint});
  }
  result.settings = std::move(settings);
  return result;
}

Finding check_status_file(const fs::path& working_folder) {
  const fs::path file = working_folder / kStatusFile;
  std::error_code error;
  if (!fs::exists(file, error)) {
    return {"status file", Mark::fail,
            "there is no " + kStatusFile.string() + " in " + shown_path(working_folder) +
                ": the controller creates it, the agent never does"};
  }
  // The agent's own reader: a UTF-16 file is refused and a half-written one is read again, as at a cycle.
  StatusText text;
  try {
    text = read_status_file(file);
  } catch (const std::exception& e) {
    return {"status file", Mark::fail, e.what()};
  }
  if (!has_trade_status_line(text.body)) {
    return {"status file", Mark::fail,
            shown_path(file) +
                " has no TRADE_STATUS line: the agent's status writes would change nothing and a "
                "pause would never be seen"};
  }
  std::string reason = "TRADE_STATUS " + text::quoted(trade_status_value(text.body).value_or("")) + ", " +
                       std::string(encoding_name(text.encoding)) +
                       (text.byte_order_mark ? " with a byte-order mark" : "") + ", line ends " +
                       std::string(line_ends_name(text.line_ends));
  if (const auto problem = folder_not_writable(working_folder)) {
    return {"status file", Mark::fail,
            reason + "; " + *problem + ": the agent could not replace the status file"};
  }
  return {"status file", Mark::ok, reason + ", the folder is writable"};
}

BrowserProbe probe_browser(const browser::BrowserTarget& target) {
  BrowserProbe probe;
  probe.target = &target;
  probe.listening =
      platform::accepts_connections(std::string(target.debugger_host), target.debugger_port, kProbeLimit);
  if (!probe.listening) return probe;
  try {
    probe.version = browser::browser_version(browser::debugger_address(target));
  } catch (const std::exception& e) {
    probe.problem = e.what();
  }
  return probe;
}

Finding browsers_finding(const std::vector<BrowserProbe>& probes) {
  std::string reason;
  bool any = false;
  bool unreadable = false;
  for (const BrowserProbe& probe : probes) {
    if (!reason.empty()) reason += "; ";
    const std::string where =
        std::string(probe.target->browser) + " at " + browser::debugger_address(*probe.target);
    if (!probe.listening) {
      reason += where + ": nothing listens";
      continue;
    }
    any = true;
    if (probe.version) {
      reason += where + ": version " + *probe.version;
    } else {
      unreadable = true;
      reason += where + ": listens, but " + probe.problem;
    }
  }
  if (!any) {
    return {"browser", Mark::fail,
            reason +
                ": start Chrome with --remote-debugging-port=9898 or Edge with --remote-debugging-port=9222"};
  }
  return {"browser", unreadable ? Mark::fail : Mark::ok, reason};
}

DriverProbe probe_driver(const browser::BrowserTarget& target, const fs::path& driver_folder) {
  DriverProbe driver;
  driver.path = target.driver_in(driver_folder);
  std::error_code error;
  driver.present = fs::is_regular_file(driver.path, error);
  if (!driver.present) return driver;
  if (const auto output = platform::run_and_capture(driver.path, {"--version"})) {
    driver.version = browser::version_in(*output);
  }
  return driver;
}

Finding driver_finding(const browser::BrowserTarget& target, const DriverProbe& driver,
                       const std::optional<std::string>& browser_version) {
  // The agent repairs this by itself, so it is said, not failed.
  constexpr std::string_view repair =
      "the agent will download the maker's current driver at its start and, should that not fit either, "
      "obtain a matching one through the driver manager";
  if (!driver.present) {
    return {"driver", Mark::note, "no driver at " + shown_path(driver.path) + ": " + std::string(repair)};
  }
  const std::string where = shown_path(driver.path);
  if (!driver.version) {
    // The agent does not ask; its attach decides. A driver that cannot say is tried the same way.
    return {"driver", Mark::note,
            where + " names no version for --version; the attach below tells whether it fits"};
  }
  const std::string what = driver.path.filename().string() + " " + *driver.version + " at " + where;
  if (!browser_version)
    return {"driver", Mark::note, what + "; its fit is not known without a browser version"};
  if (!driver_fits(driver, browser_version)) {
    return {"driver", Mark::note,
            what + " does not fit " + std::string(target.browser) + " " + *browser_version + ": " +
                std::string(repair)};
  }
  return {"driver", Mark::ok, what + " fits " + std::string(target.browser) + " " + *browser_version};
}

Findings check_page(webdriver::Session& session, const std::optional<Settings>& settings,
                    PageReadings& readings) {
  Findings findings;
  std::map<PageElement, webdriver::Element> first_found;
  std::map<PageElement, bool> missing;
  for (const ElementRow& row : kElements) {
    std::vector<webdriver::Element> found;
    bool parent_missing = false;
    if (row.inside) {
      if (const auto parent = first_found.find(*row.inside); parent != first_found.end()) {
        found = session.find_all_in(parent->second, page::locator(row.element));
      } else {
        parent_missing = true;
      }
    } else {
      found = session.find_all(page::locator(row.element));
    }
    if (!found.empty()) first_found.emplace(row.element, found.front());
    missing[row.element] = found.empty();
    findings.push_back(element_finding(row, found, parent_missing));
  }
  if (!missing[PageElement::balance_text]) findings.push_back(balance_finding(session, readings));
  if (!missing[PageElement::payout_rate_display]) {
    findings.push_back(rate_finding(session, settings, readings));
  }
  findings.push_back(expiry_finding(session, settings));
  return findings;
}

Finding check_ladder(const Settings& settings, const PageReadings& readings) {
  std::string source = "TRADE_CAPITAL";
  if (settings.trade_capital && readings.balance && *settings.trade_capital > *readings.balance) {
    return {"ladder", Mark::fail,
            "TRADE_CAPITAL " + text::fixed_two(*settings.trade_capital) + " is above the balance " +
                text::fixed_two(*readings.balance) + ": the agent would refuse it and end"};
  }
  if (!settings.trade_capital && !readings.balance) {
    return {"ladder", Mark::note, "not computed: the balance could not be read"};
  }
  if (!settings.trade_capital) source = "the balance";
  const double capital = settings.trade_capital ? *settings.trade_capital : *readings.balance;
  double rate = settings.profit_percent;
  if (reads_rate_from_page(settings)) {
    if (!readings.payout_rate)
      return {"ladder", Mark::note, "not computed: the payout rate could not be read"};
    rate = *readings.payout_rate;
  }
  LadderPreview preview;
  try {
    preview = preview_ladder(settings.base_amount, rate, settings.martingale_profit, capital);
  } catch (const std::invalid_argument& e) {
    return {"ladder", Mark::fail, e.what()};
  }
  if (const std::optional<session::LimitEnd> end = session::limit_end(preview, settings, capital)) {
    std::string placed;
    for (int step = 0; step < end->losses; ++step) {
      placed +=
          (placed.empty() ? "" : ", ") + text::fixed_two(preview.steps[static_cast<std::size_t>(step)].stake);
    }
    return {"ladder", Mark::ok,
            "with " + source + " " + text::fixed_two(capital) + " as trade capital, " +
                session::limit_passed_text(end->passed, end->losses + 1) + "; stakes " + placed};
  }
  // Every stake the session may place on a run of losses, the last one included.
  std::string stakes;
  for (const LadderStep& step : preview.steps) {
    if (step.num_losses > preview.losses_survived) break;
    stakes += (stakes.empty() ? "" : ", ") + text::fixed_two(step.stake);
  }
  std::string reason =
      "with " + source + " " + text::fixed_two(capital) + " as trade capital the session survives " +
      std::to_string(preview.losses_survived) + " losses in a row" +
      (preview.cut_short ? " (the preview stops at " + std::to_string(kMaxLadderSteps) + " steps)"
                         : "; " + worst_case_text(preview, capital)) +
      "; stakes " + stakes;
  return {"ladder", preview.losses_survived > 0 ? Mark::ok : Mark::fail, reason};
}

namespace {

// Whether the findings go out as JSON; no value after naming an argument that is not known.
std::optional<bool> json_requested(const std::vector<std::string>& args, std::ostream& err) {
  bool json = false;
  for (const std::string& arg : args) {
    if (arg != "--json") {
      err << "velmora-check: unknown argument " << text::quoted(arg) << "; usage: velmora-check [--json]\n";
      return std::nullopt;
    }
    json = true;
  }
  return json;
}

// The browser the agent would attach to: the first one listening, else the first one probed.
const BrowserProbe& chosen_browser(const std::vector<BrowserProbe>& probes) {
  for (const BrowserProbe& probe : probes) {
    if (probe.listening) return probe;
  }
  return probes.front();
}

// The driver the page is checked with: the driver folder's when it fits, else one found without a
// download; what was looked for is added to findings.
std::optional<fs::path> page_driver(const BrowserProbe& chosen, const std::optional<DriverProbe>& driver,
                                    Findings& findings) {
  if (driver && driver->present && driver_fits(*driver, chosen.version)) return driver->path;
  std::optional<fs::path> found;
  try {
    found = driver_without_download(*chosen.target, chosen.version);
  } catch (const std::exception& e) {
    findings.push_back({"driver", Mark::note, std::string("no other driver looked for: ") + e.what()});
  }
  if (found) findings.push_back({"driver", Mark::ok, "the page is checked with " + shown_path(*found)});
  return found;
}

// A browser that is not there already failed; a page that cannot be reached is said, not counted twice.
// A driver the agent would fetch is not the page's fault: any fitting driver checks the page.
void add_page_findings(const BrowserProbe& chosen, const std::optional<DriverProbe>& driver,
                       const std::optional<Settings>& settings, PageReadings& readings, Findings& findings) {
  if (!chosen.listening) {
    findings.push_back(
        {"page", Mark::note,
         "not checked: no browser to attach to; so " + std::string(kPageChecks) + " are not checked"});
    return;
  }
  const std::optional<fs::path> attach_with = page_driver(chosen, driver, findings);
  if (!attach_with) {
    findings.push_back({"page", Mark::note,
                        "not checked: no driver that fits the browser in the driver folder, the driver "
                        "manager's cache or PATH, and the check never downloads one; so " +
                            std::string(kPageChecks) +
                            " could not run until the agent has fetched a driver"});
    return;
  }
  try {
    browser::Attachment attachment = browser::attach(*chosen.target, *attach_with);
    Findings page = check_page(attachment.session, settings, readings);
    findings.insert(findings.end(), page.begin(), page.end());
  } catch (const std::exception& e) {
    findings.push_back({"page", Mark::fail, e.what()});
  }
}

}  // namespace

Findings check_limits(const Settings& settings, const PageReadings& readings) {
  Findings findings;
  if (settings.max_stake) {
    findings.push_back({"limits", Mark::ok,
                        "MAX_STAKE " + text::fixed_two(*settings.max_stake) +
                            ": no order above it; the session ends before a ladder stake that is"});
  } else {
    findings.push_back({"limits", Mark::ok, "MAX_STAKE not set: no stake limit"});
  }
  if (settings.max_session_loss) {
    findings.push_back({"limits", Mark::ok,
                        "MAX_SESSION_LOSS " + text::fixed_two(*settings.max_session_loss) +
                            ": the session ends before an order whose loss would take its net loss past it"});
  } else {
    findings.push_back({"limits", Mark::ok, "MAX_SESSION_LOSS not set: no session loss limit"});
  }
  if (!settings.min_payout_rate) {
    findings.push_back({"limits", Mark::ok, "MIN_PAYOUT_RATE not set: orders go at any payout rate"});
  } else if (const double least = *settings.min_payout_rate;
             readings.payout_rate && session::rate_below_least(*readings.payout_rate, least)) {
    findings.push_back({"limits", Mark::note,
                        "MIN_PAYOUT_RATE " + number(least) + ": the page shows " +
                            number(*readings.payout_rate) +
                            ", so the first order would be held until the rate is back"});
  } else {
    findings.push_back(
        {"limits", Mark::ok,
         "MIN_PAYOUT_RATE " + number(least) + ": an order waits while the page's payout rate is below it"});
  }
  return findings;
}

int run_check(const Environment& env, const std::vector<std::string>& args, const fs::path& working_folder,
              std::ostream& out, std::ostream& err) {
  const std::optional<bool> json = json_requested(args, err);
  if (!json) return 2;
  SettingsCheck settings = check_settings(env);
  Findings findings = std::move(settings.findings);
  findings.push_back(check_status_file(working_folder));

  const std::vector<BrowserProbe> probes{probe_browser(browser::chrome_target()),
                                         probe_browser(browser::edge_target())};
  findings.push_back(browsers_finding(probes));
  const BrowserProbe& chosen = chosen_browser(probes);

  std::optional<DriverProbe> driver;
  try {
    driver = probe_driver(*chosen.target, browser::driver_folder(platform::home_folder()));
    findings.push_back(driver_finding(*chosen.target, *driver, chosen.version));
  } catch (const std::exception& e) {
    findings.push_back({"driver", Mark::fail, e.what()});
  }

  PageReadings readings;
  add_page_findings(chosen, driver, settings.settings, readings, findings);
  if (settings.settings) {
    findings.push_back(check_ladder(*settings.settings, readings));
    const Findings limits = check_limits(*settings.settings, readings);
    findings.insert(findings.end(), limits.begin(), limits.end());
    findings.push_back(
        check_resume(*settings.settings, working_folder, readings.balance, readings.payout_rate));
  }

  if (*json) {
    print_json(findings, out);
  } else {
    print_text(findings, out);
  }
  out.flush();
  return ready(findings) ? 0 : 1;
}

}  // namespace velmora::check
