#include "session/resume.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "session/journal_csv.h"
#include "session/journal_db.h"
#include "text/number_text.h"
#include "text/quoted.h"
#include "text/utc_time.h"

namespace velmora::session {
namespace {

[[noreturn]] void bad(const RecordRow& row, Column column, const std::string& what) {
  throw std::runtime_error("row " + std::to_string(row.id) + " of the trade record has " + what + " in its " +
                           std::string(kJournalColumns[static_cast<std::size_t>(column)].name) + " column");
}

std::string shown(const RecordRow& row, Column column) {
  const Field& field = row.at(column);
  if (const auto* value = std::get_if<double>(&field)) return text::quoted(text::shortest_text(*value));
  if (const auto* value = std::get_if<std::int64_t>(&field)) return text::quoted(std::to_string(*value));
  if (const auto* value = std::get_if<std::string>(&field)) return text::quoted(*value);
  return "nothing";
}

// An amount a session can have written: finite, and within [least, most].
double amount(const RecordRow& row, Column column, double least = 0, double most = 1e12) {
  const std::optional<double> value = row.amount(column);
  if (!value || !std::isfinite(*value) || *value < least || *value > most)
    bad(row, column, shown(row, column));
  return *value;
}

int count(const RecordRow& row, Column column, std::int64_t most) {
  const std::optional<std::int64_t> value = row.count(column);
  if (!value || *value < 0 || *value > most) bad(row, column, shown(row, column));
  return static_cast<int>(*value);
}

std::string text_of(const RecordRow& row, Column column) {
  return row.text(column).value_or("");
}

std::chrono::system_clock::time_point time_of(const RecordRow& row, Column column) {
  const std::optional<std::chrono::system_clock::time_point> time =
      text::parse_utc_time(text_of(row, column));
  if (!time) bad(row, column, shown(row, column));
  return *time;
}

std::optional<Outcome> outcome_named(const std::string& text) {
  if (text == "win") return Outcome::win;
  if (text == "loss") return Outcome::loss;
  if (text == "draw") return Outcome::draw;
  return std::nullopt;
}

bool is_booking(const RecordRow& row) {
  const std::optional<RowKind> kind = row.kind();
  return kind == RowKind::trade || kind == RowKind::settled;
}

// The most trades a session can have booked: a count above it is not one the agent wrote.
constexpr std::int64_t kMostCycles = 100'000'000;

ResumePoint point_from_booking(const RecordRow& row) {
  ResumePoint point;
  point.row = row.id;
  point.last_cycle = count(row, Column::cycle, kMostCycles);
  point.books.trade_amount = amount(row, Column::next_stake);
  point.books.trade_type = text_of(row, Column::next_direction);
  point.books.current_balance = amount(row, Column::tracked_balance);
  point.books.total_profit = amount(row, Column::total_profit);
  point.books.total_loss = amount(row, Column::total_loss);
  point.books.num_losses = count(row, Column::losses_since_last_win, point.last_cycle);
  point.books.num_cons_losses = count(row, Column::next_consecutive_losses, point.books.num_losses);
  point.starting_balance = amount(row, Column::starting_balance, 0.01);
  point.trade_capital = amount(row, Column::trade_capital, 0.01);
  point.last_stake = amount(row, Column::stake, 0.01);
  point.last_outcome = outcome_named(text_of(row, Column::outcome));
  if (!point.last_outcome) bad(row, Column::outcome, shown(row, Column::outcome));
  return point;
}

ResumePoint point_from_start(const RecordRow& row) {
  ResumePoint point;
  point.row = row.id;
  point.starting_balance = amount(row, Column::starting_balance, 0.01);
  point.trade_capital = amount(row, Column::trade_capital, 0.01);
  point.books.current_balance = point.starting_balance;
  point.books.trade_amount = amount(row, Column::stake);
  point.books.trade_type = text_of(row, Column::direction);
  return point;
}

OpenOrder open_order_of(const RecordRow& row) {
  OpenOrder order;
  order.row = row.id;
  order.cycle = count(row, Column::cycle, kMostCycles);
  order.stake = amount(row, Column::stake, 0.01);
  order.direction = text_of(row, Column::direction);
  order.order_time = time_of(row, Column::order_time);
  order.result_due = time_of(row, Column::result_due);
  return order;
}

}  // namespace

void LastSessionScan::add(const RecordRow& row) {
  const std::string session = text_of(row, Column::session_id);
  if (!last_ || session != session_id_) {
    session_id_ = session;
    start_.reset();
    booked_.reset();
    intent_.reset();
    settings_.reset();
  }
  last_ = row;
  const std::optional<RowKind> kind = row.kind();
  if (kind == RowKind::session_start) start_ = row;
  if (kind == RowKind::settings) settings_ = row;
  if (kind == RowKind::intent) intent_ = row;
  // The earlier agent's first journals had no row kind: every row was a trade.
  if (is_booking(row) || row.empty(Column::row_kind)) booked_ = row;
}

LastSession LastSessionScan::result() const {
  LastSession last;
  if (!last_) return last;
  last.session_id = session_id_;
  if (booked_ && booked_->count(Column::cycle))
    last.last_cycle = static_cast<int>(*booked_->count(Column::cycle));
  const std::string kind = text_of(*last_, Column::row_kind);
  const std::string note = text_of(*last_, Column::note);
  if (kind.empty()) {
    last.why_not = "its rows were written by an agent that did not record how sessions end";
    return last;
  }
  if (kind == row_kind_text(RowKind::orderly_end)) {
    last.why_not = "it ended in the orderly way" + (note.empty() ? std::string() : " (" + note + ")");
    return last;
  }
  if (kind == row_kind_text(RowKind::not_resumed)) {
    last.why_not = "an earlier start could not resume it: " + note;
    return last;
  }
  if (!booked_ && !start_) {
    last.why_not = "it booked no trade";
    return last;
  }
  ResumePoint point = booked_ ? point_from_booking(*booked_) : point_from_start(*start_);
  point.session_id = session_id_;
  point.legacy = !start_ && !intent_;
  if (intent_ && (!booked_ || intent_->id > booked_->id)) {
    OpenOrder order = open_order_of(*intent_);
    if (order.cycle != point.last_cycle + 1)
      bad(*intent_, Column::cycle,
          shown(*intent_, Column::cycle) + " after trade " + std::to_string(point.last_cycle));
    point.open_order = std::move(order);
  }
  if (settings_) point.settings_json = text_of(*settings_, Column::note);
  last.point = std::move(point);
  return last;
}

LastSession read_last_session(JournalDb& db) {
  const std::optional<std::string> session = db.last_session_id();
  if (!session) return {};
  LastSessionScan scan;
  db.for_each_row_of(*session, [&](const RecordRow& row) { scan.add(row); });
  return scan.result();
}

LastSession read_last_session(std::istream& journal) {
  LastSessionScan scan;
  for_each_journal_row(journal, [&](const RecordRow& row) { scan.add(row); });
  return scan.result();
}

LastSession read_last_session_in(const std::filesystem::path& folder) {
  const std::filesystem::path record = folder / kRecordFile;
  const std::filesystem::path journal = folder / kJournalFile;
  std::error_code ignored;
  try {
    if (std::filesystem::exists(record, ignored)) {
      JournalDb db(record, JournalDb::Mode::read_only);
      return read_last_session(db);
    }
    if (!std::filesystem::exists(journal, ignored)) return {};
    if (!std::filesystem::is_regular_file(journal, ignored))
      throw std::runtime_error("it is not a regular file");
    std::ifstream in(journal, std::ios::binary);
    if (!in) throw std::runtime_error("it cannot be opened");
    return read_last_session(in);
  } catch (const RecordError&) {
    throw;
  } catch (const std::exception& e) {
    const std::filesystem::path file = std::filesystem::exists(record, ignored) ? record : journal;
    throw std::runtime_error("the trade journal " + file.string() + " cannot be read: " + e.what());
  }
}

std::chrono::seconds result_settles_within(const Settings& settings) {
  // The order's pause (3 s), the page's wait budget (the period and 1 s) and the reading's grace after
  // it (15 s, or the budget when that is longer), and a margin for a slow page.
  const int period = settings.period ? settings.period->seconds : 0;
  const int budget = period + 1;
  return std::chrono::seconds(3 + budget + std::max(15, budget) + 5);
}

std::chrono::system_clock::time_point latest_result_due(const OpenOrder& order, const Settings& settings,
                                                        std::chrono::system_clock::time_point now) {
  return std::min(order.order_time, now) + result_settles_within(settings);
}

RestoredPoint restore_point(const ResumePoint& recorded, const Settings& settings, double profit_percent,
                            std::chrono::system_clock::time_point now) {
  RestoredPoint restored;
  ResumePoint point = recorded;
  const std::string where = "the session " + point.session_id;
  if (settings.trade_capital && *settings.trade_capital != point.trade_capital) {
    const double lower = std::min(*settings.trade_capital, point.trade_capital);
    restored.notes.push_back("the record's trade capital is " + text::fixed_two(point.trade_capital) +
                             " and TRADE_CAPITAL is " + text::fixed_two(*settings.trade_capital) +
                             ": the session goes on with the lower, " + text::fixed_two(lower));
    point.trade_capital = lower;
  }
  if (point.books.trade_type.empty()) {
    restored.why_not = "row " + std::to_string(point.row) + " of the trade record has no next direction";
    return restored;
  }
  const double recorded_stake = point.books.trade_amount;
  point.books.trade_amount = next_stake(settings, point.books, profit_percent);
  if (point.last_cycle > 0 && std::fabs(recorded_stake - point.books.trade_amount) > 0.005) {
    restored.notes.push_back("the record's next stake " + text::fixed_two(recorded_stake) +
                             " is not the ladder's for " + std::to_string(point.books.num_losses) +
                             " losses since the last win; the ladder's " +
                             text::fixed_two(point.books.trade_amount) + " goes");
  }
  if (point.last_cycle == 0) point.books.trade_amount = settings.base_amount;
  if (point.open_order) {
    OpenOrder& order = *point.open_order;
    if (order.stake > point.books.current_balance + 0.005) {
      restored.why_not = "row " + std::to_string(order.row) + " of the trade record has " +
                         text::fixed_two(order.stake) +
                         " in its stake column, more than the tracked balance " +
                         text::fixed_two(point.books.current_balance) + " of " + where;
      return restored;
    }
    const auto order_time = std::min(order.order_time, now);
    const auto latest = latest_result_due(order, settings, now);
    if (order.result_due > latest || order.result_due < order_time) {
      restored.notes.push_back("the open trade's recorded due time " + text::utc_time_text(order.result_due) +
                               " is not within the period and the waits of its order at " +
                               text::utc_time_text(order.order_time) + "; " + text::utc_time_text(latest) +
                               " stands");
      order.result_due = latest;
    }
  }
  restored.point = std::move(point);
  return restored;
}

std::vector<std::string> changed_settings(const std::string& recorded_json, const std::string& current_json) {
  std::vector<std::string> changes;
  const nlohmann::json recorded = nlohmann::json::parse(recorded_json, nullptr, false);
  const nlohmann::json current = nlohmann::json::parse(current_json, nullptr, false);
  if (!recorded.is_object() || !current.is_object()) return changes;
  const auto value = [](const nlohmann::json& object, const std::string& name) -> std::string {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? text::quoted(it->get<std::string>()) : "unset";
  };
  std::vector<std::string> names;
  for (const auto& [name, ignored] : recorded.items()) names.push_back(name);
  for (const auto& [name, ignored] : current.items()) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string before = value(recorded, name);
    const std::string now = value(current, name);
    if (before == now) continue;
    std::string change = name;
    change += " was ";
    change += before;
    change += ", now ";
    change += now;
    changes.push_back(std::move(change));
  }
  return changes;
}

}  // namespace velmora::session
