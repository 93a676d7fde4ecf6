#include "page/order_reading.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "page/locators.h"
#include "page/page_failure.h"
#include "text/quoted.h"

namespace velmora::page {
namespace {

using json = nlohmann::json;

// The watch is an observer kept on the window: a mutation is seen in the task that made it, so an
// element's time is the page's own, with no round trip in it. Only the elements added or given the
// class after the watch began are timed; a reload takes the watch away with the window.
constexpr std::string_view kWatch = R"JS(
const velmoraWatch = (noteSel, rowSel) => {
  let w = window.__velmoraWatch;
  if (w && w.noteSel === noteSel && w.rowSel === rowSel) return w;
  if (w) w.observer.disconnect();
  const both = noteSel + ',' + rowSel;
  w = {noteSel, rowSel, stamps: new WeakMap(), noteTimes: [], since: Date.now()};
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
    if (node.nodeType !== 1) return;
    if (node.matches(both)) stamp(node);
    for (const el of node.querySelectorAll(both)) stamp(el);
  };
  w.observer = new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === 'attributes') { if (record.target.matches(both)) stamp(record.target); }
      else record.addedNodes.forEach(visit);
    }
  });
  w.observer.observe(document, {childList: true, subtree: true, attributes: true, attributeFilter: ['class']});
  window.__velmoraWatch = w;
  return w;
};
)JS";

std::string css_of(PageElement element) {
  return webdriver::to_wire(locator(element)).value;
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
  return reading;
}

}  // namespace

std::string_view watch_script() {
  return kWatch;
}

OrderReading read_before_order(webdriver::Session& session) {
  static const std::string script = std::string(kWatch) + R"JS(
const w = velmoraWatch(arguments[0], arguments[1]);
return {rows: document.querySelectorAll(arguments[1]).length, since: w.since};
)JS";
  return reading_of(session.execute_script(script, json::array({css_of(PageElement::deal_close_notification),
                                                                css_of(PageElement::closed_trade_amounts)})));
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
const at = Date.now();
arguments[4].click();
return {rows, at};
)JS";
  const json answer = session.execute_script(
      script,
      json::array({reading.watch_since_ms, css_of(PageElement::closed_trade_amounts),
                   css_of(PageElement::amount_field), stake_text, webdriver::Session::element_json(button)}));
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
  } else {
    throw std::runtime_error(module_message("enter_trade", "the order's click answered " + answer.dump()));
  }
  return click;
}

}  // namespace velmora::page
