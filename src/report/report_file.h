// The report file of a journal, written beside it: trade_journal_report.html for trade_journal.db (or .csv).
#pragma once

#include <filesystem>

namespace velmora::report {

std::filesystem::path report_path_for(const std::filesystem::path& journal);
// Reads the journal and writes its report whole, replacing an earlier one only once the new one is complete.
// Returns the report's path. Throws JournalError for a journal that cannot be read, std::runtime_error for a
// report that cannot be written.
std::filesystem::path write_report_for(const std::filesystem::path& journal);

}  // namespace velmora::report
