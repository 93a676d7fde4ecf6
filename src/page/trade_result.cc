#include "page/trade_result.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "page/balance_reading.h"
#include "page/locators.h"
#include "page/page_failure.h"
#include "page/result_rules.h"
#include "text/number_text.h"
#include "text/quoted.h"
#include "webdriver/errors.h"
#include "webdriver/observer_wait.h"

namespace velmora::page {
namespace {

using namespace std::chrono_literals;
using session::MessageKind;
using session::Operator;
using session::PayoutSource;
using webdriver::Deadline;
using webdriver::Element;
using webdriver::Session;
using json = nlohmann::json;

constexpr std::size_t kClosedTradesTab = 3;  // the fourth trades-panel tab
// A page writes a trade's notification and its closed-trades row for the same close, at most a frame or
// a timer apart; a notification whose row has not come by then is booked on its own.
constexpr auto kRowAgreement = 2s;
// How long the fallback lets the closed-trades list render after its tab was clicked.
constexpr auto kAfterTabs = 2s;
// A notification comes at most 9 s after its trade closed; one still due after this long is not awaited.
constexpr double kNoticeDueMs = 15000;

// Answers, when it differs from the answer the caller knows (its key), what the page's watch holds
// that appeared at or after the threshold: the new closed-trade rows (how many, the first few in
// document order with their text) and the new notifications with their value's text, read in the same
// task as the check; how many notifications appeared since the click; the first row listed and the
// count, for the fallback; and the watch's start, which a reload changes.
constexpr std::string_view kProbeBody = R"JS(
const [noteSel, valueSel, rowSel, balSel, threshold, clickAt, knownKey] = args;
const w = velmoraWatch(noteSel, rowSel, balSel);
// The watch's own observer has seen the records first: while its version stands, the answer is the last one.
const seen = w.probed;
if (seen && seen.version === w.version && seen.threshold === threshold && seen.key === knownKey) return null;
const rows = document.querySelectorAll(rowSel);
let fresh = 0;
const freshRows = [];
for (const el of rows) {
  const at = w.stamps.get(el);
  if (typeof at !== 'number' || at < threshold) continue;
  ++fresh;
  if (freshRows.length < 3) freshRows.push({text: el.innerText, at});
}
const notes = [];
for (const el of document.querySelectorAll(noteSel)) {
  const at = w.stamps.get(el);
  if (typeof at !== 'number' || at < threshold) continue;
  const value = el.querySelector(valueSel);
  const text = value ? value.innerText : null;
  if (!el.isConnected || (value && !value.isConnected)) notes.push({gone: true, at});
  else notes.push(value ? {text, at} : {missing: true, at});
  if (notes.length >= 8) break;
}
const balances = w.balances.filter((b) => b.at >= clickAt).map((b) => b.text);
const first = rows.length ? rows[0].innerText : null;
const key = [w.since, fresh, rows.length, first, balances.length]
    .concat(notes.map((n) => n.at + ':' + (n.text ?? (n.missing ? 'missing' : 'gone')))).join('|');
w.probed = {version: w.version, threshold, key};
if (key === knownKey) return null;
return {key, since: w.since, rows: rows.length, fresh, freshRows, first, notes, balances,
        sinceClick: w.noteTimes.filter((at) => at >= clickAt).length, now: Date.now()};
)JS";

const std::string& watch_wait_script() {
  static const std::string script = webdriver::observer_wait_script(
      "(args) => {\n" + std::string(watch_script()) + std::string(kProbeBody) + "}");
  return script;
}

std::string css_of(PageElement element) {
  return webdriver::to_wire(locator(element)).value;
}

[[noreturn]] void cannot_tell(const std::string& what) {
  throw std::runtime_error(module_message("get_payout", "cannot tell the trade of this order: " + what));
}

double number_or(const json& object, const char* name, double otherwise) {
  const auto found = object.find(name);
  return found != object.end() && found->is_number() ? found->get<double>() : otherwise;
}

std::vector<Shown> shown_of(const json& list) {
  std::vector<Shown> shown;
  if (!list.is_array()) return shown;
  for (const json& item : list) {
    if (!item.is_object()) continue;
    Shown one;
    if (item.contains("text") && item["text"].is_string()) one.text = item["text"].get<std::string>();
    one.at = number_or(item, "at", 0);
    shown.push_back(one);
  }
  return shown;
}

Watch watch_of(const json& answer) {
  if (!answer.is_object() || !answer.contains("key") || !answer["key"].is_string()) {
    throw std::runtime_error(module_message("get_payout", "the page's watch answered " + answer.dump()));
  }
  Watch watch;
  watch.key = answer["key"].get<std::string>();
  watch.since = number_or(answer, "since", 0);
  watch.rows = static_cast<std::int64_t>(number_or(answer, "rows", 0));
  watch.fresh = static_cast<std::int64_t>(number_or(answer, "fresh", 0));
  watch.fresh_rows = shown_of(answer.value("freshRows", json::array()));
  if (answer.contains("first") && answer["first"].is_string())
    watch.first_row = answer["first"].get<std::string>();
  watch.notes = shown_of(answer.value("notes", json::array()));
  watch.since_click = static_cast<std::int64_t>(number_or(answer, "sinceClick", 0));
  watch.now = number_or(answer, "now", 0);
  for (const json& text : answer.value("balances", json::array())) {
    watch.balances.push_back(text.is_string() ? balance_amount(text.get<std::string>()) : std::nullopt);
  }
  return watch;
}

// The page's watch once it differs from known, or nothing when the deadline passes first.
std::optional<Watch> next_watch(Session& session, const OrderReading& before, double threshold,
                                const std::string& known, Deadline deadline) {
  const json args = json::array(
      {css_of(PageElement::deal_close_notification), css_of(PageElement::notification_value),
       css_of(PageElement::closed_trade_amounts), balance_css(), threshold, before.clicked_at_ms, known});
  try {
    return named_step("get_payout", "watching for the deal-close notification and the closed-trades row",
                      [&] { return watch_of(session.wait_for_script(watch_wait_script(), args, deadline)); });
  } catch (const webdriver::TimeoutError&) {
    return std::nullopt;
  }
}

// What the balance said, where it could say anything: read before the click and watched since.
std::optional<bool> balance_word(const OrderReading& before, const Watch& watch, double stake) {
  if (!before.balance_before || watch.since != before.watch_since_ms) return std::nullopt;
  return balance_fell(before.balance_before, watch.balances, stake);
}

PayoutFound booked(const Verdict& verdict, PayoutSource source, const OrderReading& before,
                   const std::vector<double>& due, const Watch& watch, double stake) {
  PayoutFound found;
  found.balance_fell = balance_word(before, watch, stake);
  found.reading.amount = verdict.amount;
  found.reading.source = source;
  found.reading.after_click =
      std::chrono::milliseconds{static_cast<std::int64_t>(std::llround(verdict.at - before.clicked_at_ms))};
  found.notices_due = still_due(due, watch);
  return found;
}

std::string seconds_text(double ms) {
  return text::fixed_two(ms / 1000.0);
}

}  // namespace

double payout_amount(std::string_view amount_text) {
  std::string number;
  for (const char c : amount_text) {
    if (c != '$') {
      number += c;
    }
  }
  if (const auto amount = text::parse_decimal(number)) {
    return *amount;
  }
  throw std::runtime_error(
      module_message("get_payout", "the payout text " + text::quoted(amount_text) + " is not a number"));
}

bool plausible_payout(double amount, double stake) {
  return amount >= 0 && amount <= 2 * stake + 0.01;
}

std::chrono::seconds result_grace(const PeriodTiming& timing) {
  return std::max<std::chrono::seconds>(15s, timing.wait_budget);
}

PayoutFound get_payout(Session& session, const std::optional<std::string>& time_period,
                       const std::optional<OrderReading>& before_order, double stake, Operator& op,
                       const std::vector<double>& notices_due, std::optional<std::chrono::milliseconds> grace,
                       BalanceMove balance_move) {
  const PeriodTiming timing = wait_time(time_period);
  if (!before_order) cannot_tell("the page was not read before the order");
  const OrderReading& before = *before_order;
  const double threshold = before.clicked_at_ms + (timing.period_seconds - 1) * 1000.0;
  std::vector<double> due;
  for (const double at : notices_due) {
    if (at >= before.clicked_at_ms - kNoticeDueMs) due.push_back(at);
  }
  const Rules rules{stake, before.rows_listed, due.size()};

  const Deadline end(Deadline::Clock::now() + timing.wait_budget + grace.value_or(result_grace(timing)));
  std::optional<Deadline::Clock::time_point> agreed_by;  // when a notification without its row is booked
  Watch last;
  last.since = before.watch_since_ms;
  std::string why;
  for (;;) {
    const Deadline until = agreed_by ? Deadline(std::min(end.at(), *agreed_by)) : end;
    if (auto watch = next_watch(session, before, threshold, last.key, until)) last = *watch;
    const Verdict verdict = weigh(last, rules);
    if (!verdict.why.empty()) why = verdict.why;
    if (verdict.kind == Verdict::row)
      return booked(verdict, PayoutSource::closed_trade_row, before, due, last, stake);
    if (verdict.kind == Verdict::undecidable) cannot_tell(verdict.why);
    const std::optional<bool> fell = balance_word(before, last, stake);
    // The stake's fall says this order opened; what says the notification is its close, not an earlier
    // trade's shown again or late: for a win, the page paying that amount since; for a loss, which pays
    // nothing, no notification of an earlier trade having come since the click.
    const bool confirmed =
        fell == true &&
        (verdict.amount > 0 ? balance_paid(before.balance_before, last.balances, stake, verdict.amount)
                            : last.since_click == static_cast<std::int64_t>(last.notes.size()));
    if (verdict.kind == Verdict::notification && confirmed)
      return booked(verdict, PayoutSource::notification, before, due, last, stake);
    if (verdict.kind == Verdict::notification && fell == true && verdict.amount > 0) {
      // The page took this order's stake but has not paid the win the notification shows: an earlier
      // trade's, shown again or late, while this one is still open.
      why = "a new deal-close notification shows a win the page's balance has not paid since the order";
      agreed_by.reset();
      if (end.expired()) break;
      continue;
    }
    if (verdict.kind == Verdict::notification && balance_move == BalanceMove::moves && fell == false) {
      why =
          "a new deal-close notification came, but the balance never fell by the stake, so it is an earlier "
          "trade's";
      agreed_by.reset();
    } else if (verdict.kind == Verdict::notification) {
      if (!agreed_by) agreed_by = Deadline::Clock::now() + kRowAgreement;
      if (Deadline::Clock::now() >= *agreed_by)
        return booked(verdict, PayoutSource::notification, before, due, last, stake);
    } else {
      agreed_by.reset();
    }
    if (end.expired()) break;
  }

  // Read-only watching is over: the closed-trades list, opened as a person would, has the last word.
  open_closed_trades(session, op);
  if (auto watch = next_watch(session, before, threshold, last.key, Deadline::after(kAfterTabs)))
    last = *watch;
  // Asked once more with nothing known, so that the answer's page clock is now's.
  if (auto watch = next_watch(session, before, threshold, "", Deadline::after(kAfterTabs))) last = *watch;
  const Verdict verdict = weigh(last, rules);
  if (verdict.kind == Verdict::row)
    return booked(verdict, PayoutSource::after_the_grace, before, due, last, stake);
  const bool reloaded = last.since != before.watch_since_ms;
  if (order_ignored(balance_move, !reloaded, before.balance_before, last, stake)) {
    throw session::OrderIgnored(module_message(
        "get_payout", "the page ignored the order: the balance stayed at " +
                          text::fixed_two(*before.balance_before) + " and never fell by the stake " +
                          text::fixed_two(stake) + ", and no new closed-trades row came in the " +
                          seconds_text(last.now - before.clicked_at_ms) + " s after the click (" +
                          std::to_string(last.notes.size()) + " new deal-close notifications, " +
                          std::to_string(last.since_click) + " since the click)"));
  }
  if (verdict.kind == Verdict::notification)
    return booked(verdict, PayoutSource::notification, before, due, last, stake);
  if (!verdict.why.empty()) why = verdict.why;
  if (reloaded && last.fresh == 0 && last.rows == before.rows_listed + 1 && last.first_row) {
    // The page reloaded after the order: no row has a time, but a list grown by one lists this trade first.
    const double amount = payout_amount(*last.first_row);
    if (plausible_payout(amount, stake)) {
      return booked({Verdict::row, amount, last.now, ""}, PayoutSource::after_the_grace, before, due, last,
                    stake);
    }
  }
  const std::string waited = seconds_text(last.now - before.clicked_at_ms);
  if (why.empty() && last.fresh == 0 && last.notes.empty()) {
    throw std::runtime_error(
        module_message("get_payout",
                       "the page shows no trade for this order: no deal-close notification and no new "
                       "closed-trades row appeared in the " +
                           waited + " s after the click (" + std::to_string(last.since_click) +
                           " notifications came sooner, from earlier trades; " + std::to_string(last.rows) +
                           " closed-trades rows listed, " + std::to_string(before.rows_listed) +
                           " before the order)" + (reloaded ? "; the page reloaded meanwhile" : "")));
  }
  if (why.empty()) why = "a new deal-close notification came without a value, and no new closed-trades row";
  if (!reloaded && last.fresh == 0 && last.rows > 0 && !due.empty() &&
      last.since_click <= static_cast<std::int64_t>(due.size())) {
    // An ignored click looks the same from here: every notification since it may be an earlier trade's.
    why += ", so the page may show no trade for this order and the notification be an earlier trade's";
  }
  cannot_tell(why + ", " + waited + " s after the click");
}

void open_trades_tab_widget(Session& session, Operator& op) {
  named_step("get_payout", "clicking the trades tab of the right sidebar", [&] {
    const Element sidebar = session.find(locator(PageElement::right_sidebar));
    const Element navigation = session.find_in(sidebar, locator(PageElement::sidebar_navigation));
    const Element tab_list = session.find_in(navigation, locator(PageElement::sidebar_tab_list));
    const Element trades_tab = session.find_in(tab_list, locator(PageElement::trades_tab));
    // A substring test of the whole class text: a tab of class "inactive" is left as it is too.
    if (session.property(trades_tab, "class").find("active") != std::string::npos) {
      return;
    }
    try {
      session.click(trades_tab);
    } catch (const webdriver::ClickInterceptedError&) {
      op.message_box("Error", "User ID not found!", MessageKind::error);
    }
  });
}

void open_closed_trades(Session& session, Operator& op) {
  open_trades_tab_widget(session, op);
  named_step("get_payout", "clicking the closed-trades tab of the trades panel", [&] {
    const auto tabs = session.find_all(locator(PageElement::trades_panel_tabs));
    if (tabs.size() <= kClosedTradesTab) {
      throw std::runtime_error(
          module_message("get_payout", "the trades panel has " + std::to_string(tabs.size()) +
                                           " tabs; the closed-trades tab is the fourth"));
    }
    session.click(tabs[kClosedTradesTab]);
  });
}

}  // namespace velmora::page
