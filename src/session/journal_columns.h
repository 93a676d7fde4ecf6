// The books' record, one format for all of it: the columns of the database table, of the operator's CSV
// copy and of journals the earlier agent wrote, their types, and the kinds of row. Amounts are held
// exactly (the books' own doubles) in the database, which a resume reads back; the CSV copy shows them in
// cents, for people, and is never read back but for an earlier agent's journal imported once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora::session {

enum class Column : std::size_t {
  session_start,  // when the start that wrote the row began
  cycle,
  edition,
  order_time,
  direction,
  stake,
  payout,
  outcome,
  profit_booked,  // what the row did to the tracked balance: the column sums to the net profit
  tracked_balance,
  total_profit,
  total_loss,
  losses_since_last_win,
  consecutive_losses,
  payout_read_from,
  payout_ms_after_click,
  session_id,  // ties the starts of one session together
  row_kind,
  starting_balance,
  trade_capital,
  next_stake,
  next_direction,
  next_consecutive_losses,
  note,
  result_due,  // an intent's: by when the order's result must have shown
};
inline constexpr std::size_t kColumnCount = 25;

enum class ColumnType { text, integer, amount };

struct JournalColumn {
  std::string_view name;
  ColumnType type;
};

// In the order of the table and the CSV copy. The first 16 are those of the first journals; the next 8
// came with the resume; result_due with the intent.
extern const std::array<JournalColumn, kColumnCount> kJournalColumns;

// The column of a header name; nothing for a name this agent does not know.
std::optional<Column> column_named(std::string_view name);

// How a row came to be, in the row_kind column.
enum class RowKind {
  session_start,  // a session begins, before its first order
  settings,       // the settings the start ran with, as a JSON object in note
  intent,         // an order is about to go out; its cycle's booking closes it
  trade,          // a booked trade
  settled,        // a trade a resumed start settled from the page once it had closed
  order_retry,    // an order the page ignored, placed again
  resumed,        // a start continues the session
  orderly_end,    // the session ended in the orderly way; never resumed
  failure_end,    // a failure ended this start; the session can be resumed
  not_resumed,    // a start could not resume the session, which ends it for good
};
std::string_view row_kind_text(RowKind kind);
// Also the older agent's "settled_by_balance", read as settled. Nothing for a text of no kind.
std::optional<RowKind> row_kind_named(std::string_view text);

using Field = std::variant<std::monostate, std::int64_t, double, std::string>;

// One row of the record: its id (the order of writing; 0 before it is written) and its fields by column.
struct RecordRow {
  std::int64_t id = 0;
  std::array<Field, kColumnCount> fields;

  RecordRow& set(Column column, Field value);
  const Field& at(Column column) const { return fields.at(static_cast<std::size_t>(column)); }
  bool empty(Column column) const { return std::holds_alternative<std::monostate>(at(column)); }
  // The field as text, as an amount or as a count; nothing when it is empty or of another type.
  std::optional<std::string> text(Column column) const;
  std::optional<double> amount(Column column) const;
  std::optional<std::int64_t> count(Column column) const;
  std::optional<RowKind> kind() const;
};

// The CSV copy's header and one row of it, without a line end: amounts in cents, "." as the decimal
// point; texts that hold a comma, a quote or a line break quoted, quotes doubled.
std::string csv_header();
std::string csv_line(const RecordRow& row);
std::string csv_field(std::string_view text);

// A field of a CSV journal as its column's type: an amount or a count from its text, a text as it stands,
// empty for "". Nothing when the text is not of the type.
std::optional<Field> field_from_text(ColumnType type, std::string_view text);

}  // namespace velmora::session
