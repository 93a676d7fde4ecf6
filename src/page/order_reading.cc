#include "page/order_reading.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "page/locators.h"
#include "page/page_failure.h"
#include "page/result_rules.h"
#include "text/quoted.h"

namespace velmora::page {
namespace {

using json = nlohmann::json;

// The watch is an observer kept on the window: a mutation is seen in the task that made it, so an
// element's time is the page's own, with no round trip in it. Only the elements added or given the
// class after the watch began are timed; a reload takes the watch away with the window.
constexpr std::string_view kWatch = R"JS(
const velmoraWatch = (noteSel, rowSel, balSel) => {
  let w = window.__velmoraWatch;
  if (w && w.noteSel === noteSel && w.rowSel === rowSel && w.balSel === balSel) return w;
  if (w) w.observer.disconnect();
  const both = noteSel + ',' + rowSel;
  const balanceText = () => { const el = document.querySelector(balSel); return el ? el.textContent : null; };
  w = {noteSel, rowSel, balSel, stamps: new WeakMap(), noteTimes: [], since: Date.now(), version: 0,
       balances: [{text: balanceText(), at: Date.now()}]};
  for (const el of document.querySelectorAll(both)) w.stamps.set(el, null);
  const stamp = (el) => {
    if (w.stamps.has(el)) return;
    const at = Date.now();
    w.stamps.set(el, at);
    if (el.matches(noteSel)) {
      w.noteTimes.push(at);
      if (w.noteTimes.length > 64) w.noteTimes.shift();
    }
  };
  const visit = (node) => {
    if (node.nodeType !== 1) return false;
    const hit = node.matches(both) || node.querySelector(both) !== null;
    if (!hit) return false;
    if (node.matches(both)) stamp(node);
    for (const el of node.querySelectorAll(both)) stamp(el);
    return true;
  };
  const touches = (node) => {
    const el = node.nodeType === 1 ? node : node.parentElement;
    return el !== null && el.closest(both) !== null;
  };
  // Whether anything a result reading looks at changed is told from the records, so that a reading can
  // skip the page entirely while nothing did (a price ticking changes only text elsewhere).
  w.observer = new MutationObserver((records) => {
    let changed = false;
    for (const record of records) {
      if (record.type === 'attributes') {
        if (record.target.matches(both)) { stamp(record.target); changed = true; }
        continue;
      }
      if (touches(record.target)) changed = true;
      record.addedNodes.forEach((node) => { if (visit(node)) changed = true; });
      record.removedNodes.forEach((node) => {
        if (node.nodeType === 1 && (node.matches(both) || node.querySelector(both) !== null)) changed = true;
      });
    }
    const text = balanceText();
    if (text !== w.balances[w.balances.length - 1].text) {
      w.balances.push({text, at: Date.now()});
      if (w.balances.length > 64) w.balances.shift();
      changed = true;
    }
    if (changed) ++w.version;
  });
  w.observer.observe(document, {childList: true, subtree: true, characterData: true, attributes: true,
                                attributeFilter: ['class']});
  window.__velmoraWatch = w;
  return w;
};
)JS";

std::string css_of(PageElement element) {
  return webdriver::to_wire(locator(element)).value;
}

std::optional<double> balance_of(const json& text) {
  if (!text.is_string()) return std::nullopt;
  return balance_amount(text.get<std::string>());
}

OrderReading reading_of(const json& answer) {
  if (!answer.is_object() || !answer.contains("rows") || !answer["rows"].is_number() ||
      !answer.contains("since") || !answer["since"].is_number()) {
    throw std::runtime_error(
        module_message("enter_trade", "reading the page before the order answered " + answer.dump()));
  }
  OrderReading reading;
  reading.rows_listed = answer["rows"].get<std::int64_t>();
  reading.watch_since_ms = answer["since"].get<double>();
  reading.balance_before = balance_of(answer.value("balance", json()));
  return reading;
}

}  // namespace

std::string_view watch_script() {
  return kWatch;
}

std::string balance_css() {
  return css_of(PageElement::balance_block) + " " + css_of(PageElement::balance_text);
}

json watch_arguments() {
  return json::array({css_of(PageElement::deal_close_notification), css_of(PageElement::closed_trade_amounts),
                      balance_css()});
}

OrderReading read_before_order(webdriver::Session& session) {
  static const std::string script = std::string(kWatch) + R"JS(
const w = velmoraWatch(arguments[0], arguments[1], arguments[2]);
const balance = document.querySelector(arguments[2]);
return {rows: document.querySelectorAll(arguments[1]).length, since: w.since,
        balance: balance ? balance.textContent : null};
)JS";
  return reading_of(session.execute_script(script, watch_arguments()));
}

OrderClick click_as_read(webdriver::Session& session, const webdriver::Element& button,
                         const std::string& stake_text, const OrderReading& reading) {
  // A reload takes the watch away and puts the page's own amount back; either way the order would not be
  // the one read and typed.
  static const std::string script = R"JS(
const w = window.__velmoraWatch;
if (!w || w.since !== arguments[0]) return {reloaded: true};
const field = document.querySelector(arguments[2]);
if (!field || field.value !== arguments[3]) return {held: field ? field.value : null};
const rows = document.querySelectorAll(arguments[1]).length;
const shown = document.querySelector(arguments[5]);
const balance = shown ? shown.textContent : null;
const at = Date.now();
arguments[4].click();
return {rows, at, balance};
)JS";
  const json answer = session.execute_script(
      script, json::array({reading.watch_since_ms, css_of(PageElement::closed_trade_amounts),
                           css_of(PageElement::amount_field), stake_text,
                           webdriver::Session::element_json(button), balance_css()}));
  OrderClick click;
  if (answer.is_object() && answer.contains("reloaded")) {
    click.refused = "the page reloaded after it was read";
  } else if (answer.is_object() && answer.contains("held")) {
    click.refused = answer["held"].is_string()
                        ? "the amount field holds " + text::quoted(answer["held"].get<std::string>()) +
                              ", not the stake " + stake_text + " typed"
                        : "the amount field is not on the page";
  } else if (answer.is_object() && answer.contains("at") && answer["at"].is_number() &&
             answer.contains("rows") && answer["rows"].is_number()) {
    click.clicked_at_ms = answer["at"].get<double>();
    click.rows_listed = answer["rows"].get<std::int64_t>();
    click.balance = balance_of(answer.value("balance", json()));
  } else {
    throw std::runtime_error(module_message("enter_trade", "the order's click answered " + answer.dump()));
  }
  return click;
}

}  // namespace velmora::page
