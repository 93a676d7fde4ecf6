#include "session/journal_columns.h"

#include <cmath>
#include <limits>

#include "text/number_text.h"

namespace velmora::session {

const std::array<JournalColumn, kColumnCount> kJournalColumns = {{
    {"session_start", ColumnType::text},
    {"cycle", ColumnType::integer},
    {"edition", ColumnType::text},
    {"order_time", ColumnType::text},
    {"direction", ColumnType::text},
    {"stake", ColumnType::amount},
    {"payout", ColumnType::amount},
    {"outcome", ColumnType::text},
    {"profit_booked", ColumnType::amount},
    {"tracked_balance", ColumnType::amount},
    {"total_profit", ColumnType::amount},
    {"total_loss", ColumnType::amount},
    {"losses_since_last_win", ColumnType::integer},
    {"consecutive_losses", ColumnType::integer},
    {"payout_read_from", ColumnType::text},
    {"payout_ms_after_click", ColumnType::integer},
    {"session_id", ColumnType::text},
    {"row_kind", ColumnType::text},
    {"starting_balance", ColumnType::amount},
    {"trade_capital", ColumnType::amount},
    {"next_stake", ColumnType::amount},
    {"next_direction", ColumnType::text},
    {"next_consecutive_losses", ColumnType::integer},
    {"note", ColumnType::text},
    {"result_due", ColumnType::text},
}};

std::optional<Column> column_named(std::string_view name) {
  for (std::size_t i = 0; i < kJournalColumns.size(); ++i) {
    if (kJournalColumns[i].name == name) return static_cast<Column>(i);
  }
  return std::nullopt;
}

namespace {

constexpr std::array<std::pair<RowKind, std::string_view>, 10> kKinds = {{
    {RowKind::session_start, "session_start"},
    {RowKind::settings, "settings"},
    {RowKind::intent, "intent"},
    {RowKind::trade, "trade"},
    {RowKind::settled, "settled"},
    {RowKind::order_retry, "order_retry"},
    {RowKind::resumed, "resumed"},
    {RowKind::orderly_end, "orderly_end"},
    {RowKind::failure_end, "failure_end"},
    {RowKind::not_resumed, "not_resumed"},
}};

}  // namespace

std::string_view row_kind_text(RowKind kind) {
  for (const auto& [k, text] : kKinds) {
    if (k == kind) return text;
  }
  return "trade";
}

std::optional<RowKind> row_kind_named(std::string_view text) {
  if (text == "settled_by_balance") return RowKind::settled;
  for (const auto& [kind, name] : kKinds) {
    if (name == text) return kind;
  }
  return std::nullopt;
}

RecordRow& RecordRow::set(Column column, Field value) {
  fields.at(static_cast<std::size_t>(column)) = std::move(value);
  return *this;
}

std::optional<std::string> RecordRow::text(Column column) const {
  if (const auto* value = std::get_if<std::string>(&at(column))) return *value;
  return std::nullopt;
}

std::optional<double> RecordRow::amount(Column column) const {
  if (const auto* value = std::get_if<double>(&at(column))) return *value;
  if (const auto* value = std::get_if<std::int64_t>(&at(column))) return static_cast<double>(*value);
  return std::nullopt;
}

std::optional<std::int64_t> RecordRow::count(Column column) const {
  if (const auto* value = std::get_if<std::int64_t>(&at(column))) return *value;
  return std::nullopt;
}

std::optional<RowKind> RecordRow::kind() const {
  const std::optional<std::string> kind_text = text(Column::row_kind);
  if (!kind_text) return std::nullopt;
  return row_kind_named(*kind_text);
}

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string field = "\"";
  for (const char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  field += '"';
  return field;
}

std::string csv_header() {
  std::string header;
  for (const JournalColumn& column : kJournalColumns) {
    if (!header.empty()) header += ',';
    header += column.name;
  }
  return header;
}

namespace {

std::string csv_value(const Field& field) {
  if (const auto* value = std::get_if<std::int64_t>(&field)) return std::to_string(*value);
  // Money in cents, as the page shows it: the books' full precision (a total loss of 4.359999999999999)
  // is binary noise to a reader.
  if (const auto* value = std::get_if<double>(&field)) return text::fixed_two(*value);
  if (const auto* value = std::get_if<std::string>(&field)) return csv_field(*value);
  return "";
}

}  // namespace

std::string csv_line(const RecordRow& row) {
  std::string line;
  for (std::size_t i = 0; i < row.fields.size(); ++i) {
    if (i > 0) line += ',';
    line += csv_value(row.fields[i]);
  }
  return line;
}

std::optional<Field> field_from_text(ColumnType type, std::string_view text) {
  if (text.empty()) return Field{};
  switch (type) {
    case ColumnType::text:
      return Field{std::string(text)};
    case ColumnType::amount: {
      const std::optional<double> value = text::parse_decimal(text);
      if (!value || !std::isfinite(*value)) return std::nullopt;
      return Field{*value};
    }
    case ColumnType::integer: {
      const std::optional<double> value = text::parse_decimal(text);
      if (!value || *value != std::floor(*value) || std::fabs(*value) > 9.0e15) return std::nullopt;
      return Field{static_cast<std::int64_t>(*value)};
    }
  }
  return std::nullopt;
}

}  // namespace velmora::session
