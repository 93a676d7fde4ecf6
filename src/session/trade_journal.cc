#include "session/trade_journal.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "text/agent_name.h"
#include "text/number_text.h"
#include "text/one_line.h"

namespace velmora::session {
namespace {

using text::kAgentName;

constexpr std::string_view kCopiedThrough = "csv_copied_through";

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

std::int64_t integer(int value) {
  return static_cast<std::int64_t>(value);
}

}  // namespace

std::string edition_setting(const Environment& env) {
  const auto it = env.find("BOT_VERSION");
  return it == env.end() ? std::string() : it->second;
}

RecordRow booking_row(const BookedCycle& booked) {
  RecordRow row;
  const bool settled = booked.settled_by_resume || booked.settled_by_balance;
  row.set(Column::cycle, integer(booked.cycle))
      .set(Column::order_time, utc_time_text(booked.order_time))
      .set(Column::direction, booked.trade_type)
      .set(Column::stake, booked.trade_amount)
      .set(Column::payout, booked.payout)
      .set(Column::outcome, std::string(outcome_text(booked.outcome)))
      .set(Column::profit_booked, profit_booked(booked))
      .set(Column::tracked_balance, booked.current_balance)
      .set(Column::total_profit, booked.total_profit)
      .set(Column::total_loss, booked.total_loss)
      .set(Column::losses_since_last_win, integer(booked.num_losses))
      .set(Column::consecutive_losses, integer(booked.num_cons_losses))
      .set(Column::payout_read_from,
           std::string(booked.settled_by_balance ? "balance" : source_text(booked.payout_source)))
      .set(Column::payout_ms_after_click, static_cast<std::int64_t>(booked.payout_after_click.count()))
      .set(Column::row_kind, std::string(row_kind_text(settled ? RowKind::settled : RowKind::trade)))
      .set(Column::starting_balance, booked.starting_balance)
      .set(Column::trade_capital, booked.trade_capital)
      .set(Column::next_stake, booked.next_trade_amount)
      .set(Column::next_direction, booked.next_trade_type)
      .set(Column::next_consecutive_losses, integer(booked.next_num_cons_losses));
  if (booked.settled_by_balance) {
    row.set(Column::note, std::string("settled by a later start from the page's balance"));
  } else if (booked.settled_by_resume) {
    row.set(Column::note, std::string("settled by a later start from the page's closed-trades row"));
  }
  return row;
}

RecordRow intent_row(const OrderIntent& intent) {
  RecordRow row;
  row.set(Column::cycle, integer(intent.cycle))
      .set(Column::order_time, utc_time_text(intent.order_time))
      .set(Column::direction, intent.direction)
      .set(Column::stake, intent.stake)
      .set(Column::row_kind, std::string(row_kind_text(RowKind::intent)))
      .set(Column::result_due, utc_time_text(intent.result_due));
  return row;
}

RecordRow opening_row(const SessionOpening& opening) {
  RecordRow row;
  row.set(Column::direction, opening.first_direction)
      .set(Column::stake, opening.first_stake)
      .set(Column::tracked_balance, opening.starting_balance)
      .set(Column::row_kind, std::string(row_kind_text(RowKind::session_start)))
      .set(Column::starting_balance, opening.starting_balance);
  if (opening.trade_capital > 0) row.set(Column::trade_capital, opening.trade_capital);
  return row;
}

std::string cycle_line(const BookedCycle& booked) {
  std::string line(kAgentName);
  line += ": cycle " + std::to_string(booked.cycle) + ": " + booked.trade_type + " " +
          text::fixed_two(booked.trade_amount) + " " + std::string(outcome_text(booked.outcome)) +
          ", tracked balance " + text::fixed_two(booked.current_balance);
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
                           std::chrono::system_clock::time_point session_start, std::string edition,
                           std::ostream& err, bool err_is_console, std::chrono::milliseconds lock_wait)
    : folder_(folder),
      session_start_(utc_time_text(session_start)),
      session_id_(session_start_),
      edition_(std::move(edition)),
      err_(err),
      err_is_console_(err_is_console),
      lock_wait_(lock_wait) {}

void TradeJournal::open(bool must_hold) {
  must_hold_ = must_hold;
  std::error_code ignored;
  const bool fresh = !std::filesystem::exists(record_file(), ignored);
  db_ = std::make_unique<JournalDb>(record_file(), JournalDb::Mode::read_write, lock_wait_);
  if (fresh && std::filesystem::is_regular_file(copy_file(), ignored)) import_earlier_journal();
  copied_through_ = std::stoll(db_->meta(kCopiedThrough).value_or("0"));
  catch_up_copy();
}

void TradeJournal::import_earlier_journal() {
  std::string note;
  try {
    std::ifstream in(copy_file(), std::ios::binary);
    if (!in) throw std::runtime_error("it cannot be opened");
    db_->append_all([&](const auto& add) { for_each_journal_row(in, add, &note); });
    // Those rows stand in the CSV already.
    db_->set_meta(kCopiedThrough, std::to_string(db_->last_id()));
    if (!note.empty())
      err_ << kAgentName << ": the earlier trade journal " << copy_file().string() << ": " << note
           << std::endl;
  } catch (const RecordError&) {
    throw;
  } catch (const std::exception& e) {
    // What cannot be read stays in the CSV as it is; this agent's rows follow it there.
    err_ << kAgentName << ": the earlier trade journal " << copy_file().string()
         << " cannot be imported: " << text::one_line(e.what()) << "; its rows stay in that file only"
         << std::endl;
    db_->set_meta(kCopiedThrough, "0");
  }
}

LastSession TradeJournal::last_session() {
  return read_last_session(*db_);
}

void TradeJournal::write(RecordRow row) {
  row.set(Column::session_start, session_start_);
  row.set(Column::edition, edition_);
  row.set(Column::session_id, session_id_);
  if (!db_) return;
  try {
    db_->append(row);
  } catch (const RecordError& e) {
    if (must_hold_) throw;
    if (!warned_) {
      warned_ = true;
      err_ << kAgentName << ": " << text::one_line(e.what()) << "; trading goes on without it" << std::endl;
    }
    return;
  }
  catch_up_copy();
}

void TradeJournal::catch_up_copy() {
  std::vector<RecordRow> rows;
  std::int64_t through = copied_through_;
  try {
    db_->for_each_row_after(copied_through_, [&](const RecordRow& row) {
      rows.push_back(row);
      through = row.id;
    });
  } catch (const RecordError&) {
    return;
  }
  if (rows.empty()) return;
  std::string reason;
  if (!append_csv_copy(copy_file(), rows, reason)) {
    // The record holds every row; the copy catches up at a later write.
    if (!copy_warned_) {
      copy_warned_ = true;
      err_ << kAgentName << ": the journal's copy " << copy_file().string()
           << " cannot be written: " << reason << "; it is brought up to date once it can be" << std::endl;
    }
    return;
  }
  copy_warned_ = false;
  copied_through_ = through;
  try {
    db_->set_meta(kCopiedThrough, std::to_string(through));
  } catch (const RecordError&) {
    // A later start copies these rows again: a repeated row in the copy, never a lost one.
  }
}

void TradeJournal::settings(const std::string& settings_json) {
  RecordRow row;
  row.set(Column::row_kind, std::string(row_kind_text(RowKind::settings))).set(Column::note, settings_json);
  pending_settings_ = std::move(row);
}

void TradeJournal::begin(const SessionOpening& opening) {
  began_ = true;
  write(opening_row(opening));
  if (pending_settings_) write(*std::exchange(pending_settings_, std::nullopt));
}

void TradeJournal::resume(const ResumePoint& point, const std::string& note) {
  session_id_ = point.session_id;
  began_ = true;
  RecordRow row;
  row.set(Column::cycle, integer(point.last_cycle))
      .set(Column::row_kind, std::string(row_kind_text(RowKind::resumed)))
      .set(Column::tracked_balance, point.books.current_balance)
      .set(Column::starting_balance, point.starting_balance)
      .set(Column::trade_capital, point.trade_capital)
      .set(Column::next_stake, point.books.trade_amount)
      .set(Column::next_direction, point.books.trade_type)
      .set(Column::note, note);
  write(std::move(row));
  if (pending_settings_) write(*std::exchange(pending_settings_, std::nullopt));
}

void TradeJournal::not_resumed(const ResumePoint& point, const std::string& why) {
  const std::string own = std::exchange(session_id_, point.session_id);
  RecordRow row;
  row.set(Column::cycle, integer(point.last_cycle))
      .set(Column::row_kind, std::string(row_kind_text(RowKind::not_resumed)))
      .set(Column::note, text::one_line(why));
  write(std::move(row));
  session_id_ = own;
}

void TradeJournal::intent(const OrderIntent& intent) {
  write(intent_row(intent));
}

void TradeJournal::booked(const BookedCycle& booked) {
  tally_ = tallied(tally_, booked);
  write(booking_row(booked));
  if (err_is_console_) err_ << cycle_line(booked) << std::endl;
  if (cycle_sink_) cycle_sink_(cycle_line(booked));
}

void TradeJournal::retry(const OrderIntent& intent, const std::string& note) {
  RecordRow row = intent_row(intent);
  row.set(Column::row_kind, std::string(row_kind_text(RowKind::order_retry))).set(Column::note, note);
  write(std::move(row));
}

void TradeJournal::ended(RowKind kind, const std::string& note) {
  // The first end decided is the session's: an orderly end stays one whatever fails after it.
  if (!began_ || ended_) return;
  ended_ = true;
  end_note_ = text::one_line(note);
  RecordRow row;
  row.set(Column::row_kind, std::string(row_kind_text(kind))).set(Column::note, text::one_line(note));
  try {
    write(std::move(row));
  } catch (const RecordError& e) {
    // The end of a start that is already ending: said, not thrown again.
    err_ << kAgentName << ": " << text::one_line(e.what()) << std::endl;
  }
}

void TradeJournal::print_summary() const {
  if (tally_.cycles == 0 || !err_is_console_) return;
  err_ << summary_line(tally_) << std::endl;
}

}  // namespace velmora::session
