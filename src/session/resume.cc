#include "session/resume.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <system_error>

#include "platform/atomic_file.h"
#include "session/trade_journal.h"
#include "text/number_text.h"
#include "text/quoted.h"

namespace velmora::session {
namespace {

using Record = std::vector<std::string>;

// One journal row by column name.
class Row {
 public:
  Row(const Record& names, const Record& fields, std::size_t number) : number_(number) {
    for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i) fields_[names[i]] = fields[i];
  }

  std::string text(const std::string& name) const {
    const auto it = fields_.find(name);
    return it == fields_.end() ? std::string() : it->second;
  }
  bool has(const std::string& name) const { return fields_.count(name) != 0; }

  double amount(const std::string& name) const {
    const std::optional<double> value = text::parse_decimal(text(name));
    if (!value) fail(name);
    return *value;
  }
  int count(const std::string& name) const {
    const double value = amount(name);
    if (value < 0 || value != std::floor(value) || value > 1e9) fail(name);
    return static_cast<int>(value);
  }

  [[noreturn]] void fail(const std::string& name) const {
    throw std::runtime_error("row " + std::to_string(number_) + " of the trade journal has " +
                             text::quoted(text(name)) + " in its " + name + " column");
  }

 private:
  std::map<std::string, std::string> fields_;
  std::size_t number_;
};

// A row's session: the id that ties its starts, or for a row written before there was one, its start.
std::string session_of(const Row& row) {
  return row.has("session_id") ? row.text("session_id") : row.text("session_start");
}

bool is_booked(const std::string& kind) {
  return kind == row_kind_text(RowKind::trade) || kind == row_kind_text(RowKind::settled_by_balance);
}

ResumePoint point_of(const Row& row) {
  ResumePoint point;
  point.session_id = session_of(row);
  point.last_cycle = row.count("cycle");
  point.books.trade_amount = row.amount("next_stake");
  point.books.trade_type = row.text("next_direction");
  point.books.current_balance = row.amount("tracked_balance");
  point.books.total_profit = row.amount("total_profit");
  point.books.total_loss = row.amount("total_loss");
  point.books.num_losses = row.count("losses_since_last_win");
  point.books.num_cons_losses = row.count("next_consecutive_losses");
  point.starting_balance = row.amount("starting_balance");
  point.trade_capital = row.amount("trade_capital");
  return point;
}

bool near(double value, double target) {
  return std::fabs(value - target) <= kSettleTolerance;
}

}  // namespace

std::vector<std::vector<std::string>> csv_records(std::string_view text) {
  std::vector<Record> records;
  Record record;
  std::string field;
  bool quoted = false;
  bool any = false;  // the record has begun
  std::size_t line = 1;
  std::size_t quote_line = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      quote_line = line;
      any = true;
    } else if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
      any = true;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++line;
      if (any || !field.empty()) {
        record.push_back(std::move(field));
        records.push_back(std::move(record));
      }
      field.clear();
      record.clear();
      any = false;
    } else {
      field += c;
      any = true;
    }
  }
  if (quoted)
    throw std::runtime_error("a quote opened on line " + std::to_string(quote_line) + " is never closed");
  if (any || !field.empty()) {
    record.push_back(std::move(field));
    records.push_back(std::move(record));
  }
  return records;
}

LastSession last_session_of(std::string_view journal) {
  const std::vector<Record> records = csv_records(journal);
  LastSession last;
  if (records.size() < 2) return last;
  const Record& header = records.front();
  // Rows written after the header was: a journal begun by an older agent keeps its shorter header, and
  // the columns added since stand at the end of the longer rows in the order this agent writes them.
  const Record current = csv_records(journal_header()).front();
  const auto row_at = [&](std::size_t index) {
    const Record& fields = records[index];
    return Row(fields.size() > header.size() ? current : header, fields, index + 1);
  };

  const Row final_row = row_at(records.size() - 1);
  last.session_id = session_of(final_row);
  const std::string cycle = final_row.text("cycle");
  last.last_cycle = cycle.empty() ? 0 : final_row.count("cycle");
  const std::string kind = final_row.text("row_kind");
  const std::string note = final_row.text("note");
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
  // A failure's marker follows the session's last booked trade: the books are that trade's.
  for (std::size_t index = records.size() - 1; index >= 1; --index) {
    const Row row = row_at(index);
    if (session_of(row) != last.session_id) break;
    if (is_booked(row.text("row_kind"))) {
      last.point = point_of(row);
      return last;
    }
  }
  last.why_not = "it booked no trade";
  return last;
}

LastSession read_last_session(const std::filesystem::path& journal_file) {
  std::error_code ignored;
  if (!std::filesystem::exists(journal_file, ignored)) return {};
  try {
    return last_session_of(platform::read_file(journal_file));
  } catch (const std::exception& e) {
    throw std::runtime_error("the trade journal " + journal_file.string() + " cannot be read: " + e.what());
  }
}

Settlement settle_by_balance(double difference, double stake, double profit_percent) {
  const double won = calculate_profit(stake, profit_percent);
  std::vector<Outcome> fits;
  if (near(difference, -stake)) fits.push_back(Outcome::loss);
  if (near(difference, won)) fits.push_back(Outcome::win);
  if (near(difference, 0)) fits.push_back(Outcome::draw);
  if (fits.size() == 1) return {fits.front(), ""};
  const std::string numbers = "the page's balance stands " + text::shortest_text(difference) +
                              " from the tracked balance, and the open stake " + text::shortest_text(stake) +
                              " would make that -" + text::shortest_text(stake) + " (lost), " +
                              text::shortest_text(won) + " (won) or 0 (a draw or no trade)";
  if (fits.empty())
    return {std::nullopt, numbers + ": a deposit, a withdrawal or a trade by hand came between"};
  return {std::nullopt, numbers + ": the difference fits more than one of them"};
}

double settled_payout(Outcome outcome, double stake, double profit_percent) {
  switch (outcome) {
    case Outcome::loss:
      return 0;
    case Outcome::win:
      return stake + calculate_profit(stake, profit_percent);
    case Outcome::draw:
      return stake;
  }
  return stake;
}

}  // namespace velmora::session
