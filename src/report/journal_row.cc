#include "report/journal_row.h"

namespace velmora::report {

bool books_a_trade(const JournalRow& row) {
  return row.row_kind.empty() || row.row_kind == "trade" || row.row_kind == "settled" ||
         row.row_kind == "settled_by_balance";
}

bool ends_a_start(const JournalRow& row) {
  return row.row_kind == "orderly_end" || row.row_kind == "failure_end" || row.row_kind == "not_resumed";
}

std::string session_of(const JournalRow& row) {
  return row.session_id.empty() ? row.session_start : row.session_id;
}

}  // namespace velmora::report
