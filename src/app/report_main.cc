// velmora-report: writes the report of a journal beside it, one HTML file that opens offline in any browser.
// With no argument it reports on the journal of the working folder.
#include <exception>
#include <filesystem>
#include <iostream>

#include "report/journal_source.h"
#include "report/report_file.h"
#include "text/one_line.h"

int main(int argc, char** argv) {
  if (argc > 2 ||
      (argc == 2 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help"))) {
    std::cerr << "usage: velmora-report [trade_journal.db | trade_journal.csv]\n"
                 "Writes trade_journal_report.html beside the journal; with no argument, the journal of the "
                 "working folder.\n";
    return 2;
  }
  try {
    const std::filesystem::path journal =
        argc == 2 ? std::filesystem::path(argv[1])
                  : velmora::report::default_journal(std::filesystem::current_path());
    const std::filesystem::path written = velmora::report::write_report_for(journal);
    std::cout << "velmora-report: wrote " << written.string() << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "velmora-report: " << velmora::text::one_line(e.what()) << std::endl;
    return 1;
  }
}
