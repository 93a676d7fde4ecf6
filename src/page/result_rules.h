// The rules that tie a result on the page to this order, over what the page's watch answered: which
// new row or notification is booked, what makes the wait go on, and which earlier notifications are
// still due. Plain values in and out, apart from the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::page {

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

// The times (page clock) of bookings whose notification has not been seen, after this one: due, the
// ones before it, and now this booking's, less one for each notification that came since the click.
std::vector<double> still_due(std::vector<double> due, const Watch& watch);

}  // namespace velmora::page
