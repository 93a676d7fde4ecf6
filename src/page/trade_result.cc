#include "page/trade_result.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "page/locators.h"
#include "page/page_failure.h"
#include "page/result_rules.h"
#include "page/trades_panel.h"
#include "text/number_text.h"
#include "text/quoted.h"
#include "webdriver/errors.h"
#include "webdriver/observer_wait.h"

namespace velmora::page {
namespace {

using namespace std::chrono_literals;
using session::Operator;
using session::PayoutSource;
using webdriver::Deadline;
using webdriver::Session;
using json = nlohmann::json;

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

// What one result reading goes on: the order's reading before its click, when its results may appear,
// the earlier notifications still due, and the rules they make.
struct Order {
  OrderReading before;
  double threshold = 0;
  std::vector<double> due;
  Rules rules;
  BalanceMove move = BalanceMove::unknown;
};

Order order_of(const OrderReading& before, const PeriodTiming& timing, const std::vector<double>& notices_due,
               double stake, BalanceMove move) {
  Order order{before, before.clicked_at_ms + (timing.period_seconds - 1) * 1000.0, {}, {}, move};
  for (const double at : notices_due) {
    if (at >= before.clicked_at_ms - kNoticeDueMs) order.due.push_back(at);
  }
  order.rules = Rules{stake, before.rows_listed, order.due.size()};
  return order;
}

PayoutFound booked(const Verdict& verdict, PayoutSource source, const Order& order, const Watch& watch) {
  PayoutFound found;
  found.balance_fell = balance_word(order.before, watch, order.rules.stake);
  found.reading.amount = verdict.amount;
  found.reading.source = source;
  found.reading.after_click = std::chrono::milliseconds{
      static_cast<std::int64_t>(std::llround(verdict.at - order.before.clicked_at_ms))};
  found.notices_due = still_due(order.due, watch);
  return found;
}

std::string seconds_text(double ms) {
  return text::fixed_two(ms / 1000.0);
}

// What a notification the rules would book waits for, by the balance's word: nothing (book it now), its
// closed-trades row (booked on its own when none comes within kRowAgreement), or nothing this watch
// can give (why).
struct NoticeCall {
  enum Kind { book, await_row, refuse } kind = refuse;
  std::string why;
};

NoticeCall notice_call(const Verdict& verdict, const Watch& watch, const Order& order) {
  const double stake = order.rules.stake;
  const std::optional<bool> fell = balance_word(order.before, watch, stake);
  // The stake's fall says this order opened; what says the notification is its close, not an earlier
  // trade's shown again or late: for a win, the page paying that amount since; for a loss, which pays
  // nothing, no notification of an earlier trade having come since the click.
  const bool confirmed =
      fell == true &&
      (verdict.amount > 0 ? balance_paid(order.before.balance_before, watch.balances, stake, verdict.amount)
                          : watch.since_click == static_cast<std::int64_t>(watch.notes.size()));
  if (confirmed) return {NoticeCall::book, ""};
  if (fell == true && verdict.amount > 0) {
    // The page took this order's stake but has not paid the win the notification shows: an earlier
    // trade's, shown again or late, while this one is still open.
    return {NoticeCall::refuse,
            "a new deal-close notification shows a win the page's balance has not paid since the order"};
  }
  if (order.move == BalanceMove::moves && fell == false) {
    return {
        NoticeCall::refuse,
        "a new deal-close notification came, but the balance never fell by the stake, so it is an earlier "
        "trade's"};
  }
  return {NoticeCall::await_row, ""};
}

// How the read-only watch ended: booked, or at its deadline with the last answer and what stood in the way.
struct Watched {
  std::optional<PayoutFound> found;
  Watch last;
  std::string why;
};

Watched watch_until(Session& session, const Order& order, Deadline end) {
  Watched watched;
  watched.last.since = order.before.watch_since_ms;
  std::optional<Deadline::Clock::time_point> agreed_by;  // when a notification without its row is booked
  for (;;) {
    const Deadline until = agreed_by ? Deadline(std::min(end.at(), *agreed_by)) : end;
    if (auto watch = next_watch(session, order.before, order.threshold, watched.last.key, until))
      watched.last = *watch;
    const Verdict verdict = weigh(watched.last, order.rules);
    if (!verdict.why.empty()) watched.why = verdict.why;
    if (verdict.kind == Verdict::row) {
      watched.found = booked(verdict, PayoutSource::closed_trade_row, order, watched.last);
      return watched;
    }
    if (verdict.kind == Verdict::undecidable) cannot_tell(verdict.why);
    const NoticeCall call =
        verdict.kind == Verdict::notification ? notice_call(verdict, watched.last, order) : NoticeCall{};
    if (!call.why.empty()) watched.why = call.why;
    if (call.kind == NoticeCall::await_row && !agreed_by) agreed_by = Deadline::Clock::now() + kRowAgreement;
    if (call.kind != NoticeCall::await_row) agreed_by.reset();
    if (call.kind == NoticeCall::book || (agreed_by && Deadline::Clock::now() >= *agreed_by)) {
      watched.found = booked(verdict, PayoutSource::notification, order, watched.last);
      return watched;
    }
    if (end.expired()) return watched;
  }
}

[[noreturn]] void order_was_ignored(const Order& order, const Watch& last) {
  throw session::OrderIgnored(module_message(
      "get_payout", "the page ignored the order: the balance stayed at " +
                        text::fixed_two(*order.before.balance_before) + " and never fell by the stake " +
                        text::fixed_two(order.rules.stake) + ", and no new closed-trades row came in the " +
                        seconds_text(last.now - order.before.clicked_at_ms) + " s after the click (" +
                        std::to_string(last.notes.size()) + " new deal-close notifications, " +
                        std::to_string(last.since_click) + " since the click)"));
}

[[noreturn]] void nothing_booked(const Order& order, const Watch& last, std::string why, bool reloaded) {
  const std::string waited = seconds_text(last.now - order.before.clicked_at_ms);
  if (why.empty() && last.fresh == 0 && last.notes.empty()) {
    throw std::runtime_error(
        module_message("get_payout",
                       "the page shows no trade for this order: no deal-close notification and no new "
                       "closed-trades row appeared in the " +
                           waited + " s after the click (" + std::to_string(last.since_click) +
                           " notifications came sooner, from earlier trades; " + std::to_string(last.rows) +
                           " closed-trades rows listed, " + std::to_string(order.before.rows_listed) +
                           " before the order)" + (reloaded ? "; the page reloaded meanwhile" : "")));
  }
  if (why.empty()) why = "a new deal-close notification came without a value, and no new closed-trades row";
  cannot_tell(why + ignored_click_note(last, order.rules, reloaded) + ", " + waited + " s after the click");
}

// Read-only watching is over: the closed-trades list, opened as a person would, has the last word.
PayoutFound after_grace(Session& session, Operator& op, const Order& order, Watched watched) {
  Watch& last = watched.last;
  open_closed_trades(session, op);
  if (auto watch = next_watch(session, order.before, order.threshold, last.key, Deadline::after(kAfterTabs)))
    last = *watch;
  // Asked once more with nothing known, so that the answer's page clock is now's.
  if (auto watch = next_watch(session, order.before, order.threshold, "", Deadline::after(kAfterTabs)))
    last = *watch;
  const Verdict verdict = weigh(last, order.rules);
  if (verdict.kind == Verdict::row) return booked(verdict, PayoutSource::after_the_grace, order, last);
  const bool reloaded = last.since != order.before.watch_since_ms;
  if (order_ignored(order.move, !reloaded, order.before.balance_before, last, order.rules.stake))
    order_was_ignored(order, last);
  if (verdict.kind == Verdict::notification) return booked(verdict, PayoutSource::notification, order, last);
  if (!verdict.why.empty()) watched.why = verdict.why;
  if (const auto row = rebuilt_list_row(last, order.rules, reloaded))
    return booked(*row, PayoutSource::after_the_grace, order, last);
  nothing_booked(order, last, watched.why, reloaded);
}

}  // namespace

std::chrono::seconds result_grace(const PeriodTiming& timing) {
  return std::max<std::chrono::seconds>(15s, timing.wait_budget);
}

PayoutFound get_payout(Session& session, const std::optional<std::string>& time_period,
                       const std::optional<OrderReading>& before_order, double stake, Operator& op,
                       const std::vector<double>& notices_due, std::optional<std::chrono::milliseconds> grace,
                       BalanceMove balance_move) {
  const PeriodTiming timing = wait_time(time_period);
  if (!before_order) cannot_tell("the page was not read before the order");
  const Order order = order_of(*before_order, timing, notices_due, stake, balance_move);
  const Deadline end(Deadline::Clock::now() + timing.wait_budget + grace.value_or(result_grace(timing)));
  Watched watched = watch_until(session, order, end);
  if (watched.found) return std::move(*watched.found);
  return after_grace(session, op, order, std::move(watched));
}

}  // namespace velmora::page
