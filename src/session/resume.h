// Taking up a session that the last start left without an orderly end: its books as the journal holds
// them after its last booked trade, and the one trade that start may have placed but not booked, settled
// from the page's balance.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/session_loop.h"
#include "session/stake_rules.h"

namespace velmora::session {

// What a later start continues from: the books as the next cycle of the session starts.
struct ResumePoint {
  std::string session_id;
  int last_cycle = 0;  // the last trade booked
  Books books;         // the next stake and direction, the tracked balance, the totals and counters
  double starting_balance = 0;
  double trade_capital = 0;
};

// The journal's last session, and whether it can be resumed.
struct LastSession {
  std::string session_id;  // empty when the journal holds no session
  int last_cycle = 0;
  std::optional<ResumePoint> point;  // set when the session ended without an orderly end
  std::string why_not;               // otherwise: why there is nothing to resume
};

// The records of a CSV text, each a list of fields; a quoted field may hold commas, doubled quotes and
// line breaks. Throws std::runtime_error naming the line of a quote that is never closed.
std::vector<std::vector<std::string>> csv_records(std::string_view text);

// The last session of a journal's text. Rows are read by the header's names, so a journal written before
// the resume columns existed reads as it is; its sessions recorded no ends, so none of them is resumed.
// Throws std::runtime_error naming the row when the last session's last row cannot be read.
LastSession last_session_of(std::string_view journal);

// The same for the journal file; a missing file holds no session. Throws std::runtime_error naming the
// file when it cannot be read.
LastSession read_last_session(const std::filesystem::path& journal_file);

// How far the page's balance may stand from the books' rule and still fit it: the page pays whole cents
// while the books keep the stake times the rate unrounded, and a cent on top of that.
inline constexpr double kSettleTolerance = 0.015;

struct Settlement {
  std::optional<Outcome> outcome;  // draw also for an order that never opened: both leave the ladder
  std::string why_not;             // without an outcome: why the difference fits none
};

// The trade that may be open between the last booked trade and now, from the page's balance less the last
// tracked balance: about minus the stake is a loss, about stake x rate a win, about 0 a draw or no trade.
Settlement settle_by_balance(double difference, double stake, double profit_percent);

// The payout that an outcome settled from the balance stands for, as the page would have shown it.
double settled_payout(Outcome outcome, double stake, double profit_percent);

}  // namespace velmora::session
