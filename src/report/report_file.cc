#include "report/report_file.h"

#include <sstream>
#include <utility>

#include "platform/atomic_file.h"
#include "report/html_report.h"
#include "report/journal_source.h"
#include "report/session_books.h"

namespace velmora::report {

std::filesystem::path report_path_for(const std::filesystem::path& journal) {
  return journal.parent_path() / (journal.stem().string() + "_report.html");
}

std::filesystem::path write_report_for(const std::filesystem::path& journal) {
  ReportBuilder builder;
  read_journal(journal, [&builder](const JournalRow& row) { builder.add(row); });
  const Report report = std::move(builder).finish();
  std::ostringstream page;
  write_html_report(report, journal.filename().string(), page);
  std::filesystem::path target = report_path_for(journal);
  platform::replace_file(target, page.str());
  return target;
}

}  // namespace velmora::report
