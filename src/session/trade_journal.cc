#include "session/trade_journal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/line_end.h"
#include "text/agent_name.h"
#include "text/number_text.h"
#include "text/one_line.h"

namespace velmora::session {
namespace {

using text::kAgentName;

constexpr std::array<std::string_view, 16> kColumns = {"session_start",
                                                       "cycle",
                                                       "edition",
                                                       "order_time",
                                                       "direction",
                                                       "stake",
                                                       "payout",
                                                       "outcome",
                                                       "profit_booked",
                                                       "tracked_balance",
                                                       "total_profit",
                                                       "total_loss",
                                                       "losses_since_last_win",
                                                       "consecutive_losses",
                                                       "payout_read_from",
                                                       "payout_ms_after_click"};

std::string_view outcome_text(Outcome outcome) {
  switch (outcome) {
    case Outcome::win:
      return "win";
    case Outcome::loss:
      return "loss";
    case Outcome::draw:
      return "draw";
  }
  return "draw";
}

std::string_view source_text(PayoutSource source) {
  switch (source) {
    case PayoutSource::notification:
      return "notification";
    case PayoutSource::closed_trade_row:
      return "closed_trades_row";
    case PayoutSource::after_the_grace:
      return "after_the_grace";
  }
  return "notification";
}

double profit_booked(const BookedCycle& booked) {
  switch (booked.outcome) {
    case Outcome::win:
      return booked.profit;
    case Outcome::loss:
      return -booked.trade_amount;
    case Outcome::draw:
      return 0;
  }
  return 0;
}

// A CSV field as a spreadsheet reads it back: quoted, with quotes doubled, when it holds a separator.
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

// Money in cents, as the page shows it: the books' full precision (a total loss of 4.359999999999999)
// is binary noise to a reader.
std::string amount(double value) {
  return text::fixed_two(value);
}

// The reason of the last failed file operation, from errno where the library left one.
std::string last_reason(int error_number) {
  if (error_number == 0) return "the write failed";
  return std::error_code(error_number, std::generic_category()).message();
}

}  // namespace

std::string edition_setting(const Environment& env) {
  const auto it = env.find("BOT_VERSION");
  return it == env.end() ? std::string() : it->second;
}

std::string journal_header() {
  std::string header;
  for (const std::string_view column : kColumns) {
    if (!header.empty()) header += ',';
    header += column;
  }
  return header + "," + resume_header();
}

std::string journal_row(std::string_view session_start, std::string_view edition, const BookedCycle& booked) {
  const std::array<std::string, kColumns.size()> fields = {
      std::string(session_start),
      std::to_string(booked.cycle),
      csv_field(edition),
      utc_time_text(booked.order_time),
      csv_field(booked.trade_type),
      amount(booked.trade_amount),
      amount(booked.payout),
      std::string(outcome_text(booked.outcome)),
      amount(profit_booked(booked)),
      amount(booked.current_balance),
      amount(booked.total_profit),
      amount(booked.total_loss),
      std::to_string(booked.num_losses),
      std::to_string(booked.num_cons_losses),
      std::string(booked.settled_by_balance ? "balance" : source_text(booked.payout_source)),
      std::to_string(booked.payout_after_click.count())};
  std::string row = fields[0];
  for (std::size_t i = 1; i < fields.size(); ++i) row += "," + fields[i];
  return row;
}

std::string cycle_line(const BookedCycle& booked) {
  std::string line(kAgentName);
  line += ": cycle " + std::to_string(booked.cycle) + ": " + booked.trade_type + " " +
          amount(booked.trade_amount) + " " + std::string(outcome_text(booked.outcome)) +
          ", tracked balance " + amount(booked.current_balance);
  // A direction from the environment may hold anything; the console line stays one line.
  return text::one_line(std::move(line));
}

SessionTally tallied(SessionTally tally, const BookedCycle& booked) {
  ++tally.cycles;
  switch (booked.outcome) {
    case Outcome::win:
      ++tally.wins;
      break;
    case Outcome::loss:
      ++tally.losses;
      break;
    case Outcome::draw:
      ++tally.draws;
      break;
  }
  tally.net_profit = booked.current_balance - booked.starting_balance;
  tally.largest_stake =
      tally.cycles == 1 ? booked.trade_amount : std::max(tally.largest_stake, booked.trade_amount);
  return tally;
}

std::string summary_line(const SessionTally& tally) {
  return std::string(kAgentName) + ": session summary: cycles " + std::to_string(tally.cycles) + ", wins " +
         std::to_string(tally.wins) + ", losses " + std::to_string(tally.losses) + ", draws " +
         std::to_string(tally.draws) + ", net profit " + text::fixed_two(tally.net_profit) +
         ", largest stake " + text::fixed_two(tally.largest_stake);
}

TradeJournal::TradeJournal(const std::filesystem::path& folder,
                           std::chrono::system_clock::time_point session_start, std::string edition)
    : file_(folder / kJournalFile),
      session_start_(utc_time_text(session_start)),
      session_id_(session_start_),
      edition_(std::move(edition)) {}

void TradeJournal::record(const BookedCycle& booked, std::ostream& err, bool err_is_console) {
  tally_ = tallied(tally_, booked);
  last_cycle_ = booked.cycle;
  const RowKind kind = booked.settled_by_balance ? RowKind::settled_by_balance : RowKind::trade;
  append(journal_row(session_start_, edition_, booked) + "," + resume_fields(session_id_, kind, booked), err);
  if (err_is_console) err << cycle_line(booked) << std::endl;
}

void TradeJournal::append(const std::string& row, std::ostream& err) {
  std::error_code ignored;
  const bool is_new =
      !std::filesystem::exists(file_, ignored) || std::filesystem::file_size(file_, ignored) == 0;
  std::string lines;
  if (is_new) lines += journal_header() + std::string(platform::kLineEnd);
  lines += row + std::string(platform::kLineEnd);

  errno = 0;
  std::ofstream out(file_, std::ios::binary | std::ios::app);
  if (out) {
    out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
    out.flush();
  }
  const int error_number = errno;
  if (!out && !warned_) {
    warned_ = true;
    err << kAgentName << ": the trade journal " << file_.string()
        << " cannot be written: " << last_reason(error_number) << "; trading goes on without it" << std::endl;
  }
}

std::function<void(const BookedCycle&)> TradeJournal::recorder(std::ostream& err, bool err_is_console) {
  return [this, &err, err_is_console](const BookedCycle& booked) { record(booked, err, err_is_console); };
}

void TradeJournal::print_summary(std::ostream& err, bool err_is_console) const {
  if (tally_.cycles == 0 || !err_is_console) return;
  err << summary_line(tally_) << std::endl;
}

// What the resume adds to the journal, kept apart from the cycle's own columns.
namespace {

constexpr std::array<std::string_view, 8> kResumeColumns = {
    "session_id", "row_kind",       "starting_balance",        "trade_capital",
    "next_stake", "next_direction", "next_consecutive_losses", "note"};

}  // namespace

std::string_view row_kind_text(RowKind kind) {
  switch (kind) {
    case RowKind::trade:
      return "trade";
    case RowKind::settled_by_balance:
      return "settled_by_balance";
    case RowKind::orderly_end:
      return "orderly_end";
    case RowKind::failure_end:
      return "failure_end";
    case RowKind::not_resumed:
      return "not_resumed";
  }
  return "trade";
}

std::string resume_header() {
  std::string header;
  for (const std::string_view column : kResumeColumns) {
    if (!header.empty()) header += ',';
    header += column;
  }
  return header;
}

std::string resume_fields(std::string_view session_id, RowKind kind, const BookedCycle& booked) {
  const std::string note = booked.settled_by_balance ? "the outcome was read from the page's balance" : "";
  return csv_field(session_id) + "," + std::string(row_kind_text(kind)) + "," +
         amount(booked.starting_balance) + "," + amount(booked.trade_capital) + "," +
         amount(booked.next_trade_amount) + "," + csv_field(booked.next_trade_type) + "," +
         std::to_string(booked.next_num_cons_losses) + "," + csv_field(note);
}

std::string marker_row(std::string_view session_start, std::string_view edition, std::string_view session_id,
                       int last_cycle, RowKind kind, std::string_view note) {
  // The cycle's columns after the cycle number, then the resume columns after the kind, stay empty.
  std::string row = std::string(session_start) + "," + (last_cycle > 0 ? std::to_string(last_cycle) : "") +
                    "," + csv_field(edition);
  row += std::string(kColumns.size() - 3, ',');
  row += "," + csv_field(session_id) + "," + std::string(row_kind_text(kind));
  row += std::string(kResumeColumns.size() - 3, ',');
  row += "," + csv_field(text::one_line(std::string(note)));
  return row;
}

void TradeJournal::continue_session(std::string session_id, int last_cycle) {
  session_id_ = std::move(session_id);
  last_cycle_ = last_cycle;
  continued_ = true;
}

void TradeJournal::record_end(RowKind kind, std::string_view note, std::ostream& err) {
  if (tally_.cycles == 0 && !continued_) return;
  append(marker_row(session_start_, edition_, session_id_, last_cycle_, kind, note), err);
}

void TradeJournal::record_not_resumed(std::string_view session_id, int last_cycle, std::string_view why,
                                      std::ostream& err) {
  append(marker_row(session_start_, edition_, session_id, last_cycle, RowKind::not_resumed, why), err);
}

}  // namespace velmora::session
