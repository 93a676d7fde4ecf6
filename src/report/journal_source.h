// Where the report's rows come from: the books' database, read-only and row by row, or a journal CSV,
// record by record; either way memory stays bounded however long the journal is.
#pragma once

#include <filesystem>
#include <functional>
#include <istream>

#include "report/journal_row.h"

namespace velmora::report {

using RowSink = std::function<void(const JournalRow&)>;

// Every row of the file, in the order written: a database when the file starts as SQLite's files do, else a
// CSV. Throws JournalError naming the file and what is wrong with it.
void read_journal(const std::filesystem::path& file, const RowSink& sink);
// The rows of a journal CSV with its header row; a column is found by its header name, so journals of 16
// columns, of 24, and the database's copy all read. Throws JournalError naming the line.
void read_journal_csv(std::istream& in, const RowSink& sink);

// The journal of a working folder: trade_journal.db, or when there is none trade_journal.csv.
std::filesystem::path default_journal(const std::filesystem::path& folder);

}  // namespace velmora::report
