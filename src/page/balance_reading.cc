#include "page/balance_reading.h"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "page/locators.h"
#include "page/order_reading.h"
#include "page/result_rules.h"

namespace velmora::page {
namespace {

using json = nlohmann::json;

std::string css_of(PageElement element) {
  return webdriver::to_wire(locator(element)).value;
}

}  // namespace

std::optional<double> page_balance(webdriver::Session& session) {
  static const std::string script = R"JS(
const text = document.querySelector(arguments[0]);
return text ? text.innerText : null;
)JS";
  const json shown = session.execute_script(script, json::array({balance_css()}));
  if (!shown.is_string()) return std::nullopt;
  return balance_amount(shown.get<std::string>());
}

std::optional<session::PayoutReading> closed_trade_since(webdriver::Session& session,
                                                         const PeriodTiming& timing, double order_ms,
                                                         double stake) {
  // Every row that can be the order's appeared at or after the threshold: a watch that began by then has
  // timed them all (one that began later may have taken the row for a row already there). A watch of
  // other selectors is not ours. Two rows are enough to know the answer is no.
  static const std::string script = R"JS(
const [rowSel, threshold] = arguments;
const w = window.__velmoraWatch;
if (!w || w.rowSel !== rowSel || w.since > threshold) return {watch: false};
const rows = [];
for (const el of document.querySelectorAll(rowSel)) {
  const at = w.stamps.get(el);
  if (typeof at === 'number' && at >= threshold) rows.push({text: el.innerText, at});
  if (rows.length > 1) break;
}
return {watch: true, rows};
)JS";
  const double threshold = order_ms + (timing.period_seconds - 1) * 1000.0;
  const json answer =
      session.execute_script(script, json::array({css_of(PageElement::closed_trade_amounts), threshold}));
  if (!answer.is_object() || !answer.value("watch", false)) return std::nullopt;
  const json rows = answer.value("rows", json::array());
  if (!rows.is_array() || rows.size() != 1) return std::nullopt;
  const json& row = rows.front();
  if (!row.contains("text") || !row["text"].is_string() || !row.contains("at") || !row["at"].is_number())
    return std::nullopt;
  double amount = 0;
  try {
    amount = payout_amount(row["text"].get<std::string>());
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  if (!plausible_payout(amount, stake)) return std::nullopt;
  session::PayoutReading reading;
  reading.amount = amount;
  reading.source = session::PayoutSource::closed_trade_row;
  reading.after_click =
      std::chrono::milliseconds{static_cast<std::int64_t>(std::llround(row["at"].get<double>() - order_ms))};
  return reading;
}

}  // namespace velmora::page
