// The rules that tie a result on the page to this order, over what the page's watch answered: how its
// amounts read, which new row or notification is booked, during the wait and after its grace, what makes
// the wait go on, and which earlier notifications are still due. Plain values in and out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::page {

// An amount as the page shows it, with every "$" removed: "$1.92" and "+$1.92" give 1.92, "$0" gives 0.
// Throws std::runtime_error quoting the text when the rest is not a number ("$1,250.00", "").
double payout_amount(std::string_view amount_text);

// The balance text read as a number, the thousands separators ignored: "1,234.56" gives 1234.56; nothing
// when the rest is not a number.
std::optional<double> balance_amount(std::string_view shown);

// Whether a trade of this stake can pay amount: from 0 up to twice the stake and a cent.
bool plausible_payout(double amount, double stake);

// A notification or closed-trade row as the watch saw it.
struct Shown {
  std::optional<std::string> text;  // none: no value element, or it left the page while read
  double at = 0;                    // when it appeared, page clock
};

// One answer of the page's watch: what appeared no sooner than the period less 1 s after the click.
struct Watch {
  std::string key;                       // tells one answer from the next
  double since = 0;                      // when the watch began; a reload changes it
  std::int64_t rows = 0;                 // closed-trade rows listed
  std::int64_t fresh = 0;                // of them, new since the time rule's threshold
  std::vector<Shown> fresh_rows;         // the first few of those, in document order
  std::optional<std::string> first_row;  // the first row listed, new or not
  std::vector<Shown> notes;              // new notifications
  std::int64_t since_click = 0;          // notifications that appeared since the click, any time
  double now = 0;                        // the page's clock at the answer
  std::vector<std::optional<double>>
      balances;  // each balance shown since the click, in order; none: unreadable
};

// What the watch shows, weighed for this order.
struct Verdict {
  enum Kind { keep_waiting, row, notification, undecidable } kind = keep_waiting;
  double amount = 0;
  double at = 0;
  std::string why;  // for keep_waiting and undecidable: what stands in the way
};

struct Rules {
  double stake = 0;
  std::int64_t rows_before = 0;
  std::size_t notices_due = 0;
};

// What the watch shows, for an order of rules.stake with rules.rows_before rows listed before it: one
// new row is booked (the row decides, whatever a notification says); several are booked only when the
// whole list is new and grew by one (its first row); otherwise the notifications, when every usable one
// agrees and no earlier one is due. An amount no trade of the stake pays is never booked; a row showing
// one is undecidable. Throws std::runtime_error for an amount text that is not a number.
Verdict weigh(const Watch& watch, const Rules& rules);

// What the page's balance does when an order opens, as the first order of a session shows it: falls by
// the stake (the page's word that the order opened), or stays until the trade closes.
enum class BalanceMove { unknown, moves, still };

// Whether the balance fell by the stake (within a cent) at some step from before, the balance shown in
// the click's task, through each balance shown since: the page's word that this order opened, whatever
// else (an earlier trade's payout) moved the balance meanwhile.
bool balance_fell(std::optional<double> before, const std::vector<std::optional<double>>& since,
                  double stake);

// Whether, after the stake's fall, the balance rose by amount (within a cent) at some step: the page paid
// a win of that amount since the order opened, as it does at the close of a trade it took the stake of.
bool balance_paid(std::optional<double> before, const std::vector<std::optional<double>>& since, double stake,
                  double amount);

// Whether the page says the order was ignored, once the wait has ended with nothing booked: the balance
// was read before the click and watched all along (no reload), no new closed-trades row came, and the
// balance never fell by the stake; on a page whose balance moves at an order that is enough (any
// notification is an earlier trade's), and on one not yet known, only when nothing at all came and the
// balance never changed.
bool order_ignored(BalanceMove move, bool watched_whole, std::optional<double> before, const Watch& watch,
                   double stake);

// After the grace, on a page that reloaded since the order (reloaded): no row has a time then, but a list
// with no new row that grew by one lists this trade first, and its first row is booked when a trade of
// the stake can pay it. Nothing otherwise. Throws std::runtime_error for an amount text that is not a
// number.
std::optional<Verdict> rebuilt_list_row(const Watch& watch, const Rules& rules, bool reloaded);

// What to add to why the wait could not tell, when an ignored click would look the same from here: no
// reload, no new row, and every notification since the click may pay off an earlier one still due.
// Empty otherwise.
std::string ignored_click_note(const Watch& watch, const Rules& rules, bool reloaded);

// The times (page clock) of bookings whose notification has not been seen, after this one: due, the
// ones before it, and now this booking's, less one for each notification that came since the click.
std::vector<double> still_due(std::vector<double> due, const Watch& watch);

}  // namespace velmora::page
