#include "agent_records.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <utility>

#include "report/journal_source.h"
#include "report/report_file.h"
#include "report/session_summary.h"
#include "text/one_line.h"
#include "text/utc_time.h"

namespace velmora::app {

AgentRecords::AgentRecords(const std::filesystem::path& folder, bool err_is_console)
    : folder_(folder), err_is_console_(err_is_console) {
  if (err_is_console_) return;
  log_ = std::make_unique<report::RotatingLog>(folder_ / report::kLogFile);
  err_buffer_ = std::cerr.rdbuf();
  tee_ = std::make_unique<report::TeeToLog>(err_buffer_, *log_);
  std::cerr.rdbuf(tee_.get());
}

AgentRecords::~AgentRecords() {
  if (err_buffer_ != nullptr) std::cerr.rdbuf(err_buffer_);
}

std::function<void(const std::string& line)> AgentRecords::cycle_line_sink() {
  if (!log_) return {};
  return [this](const std::string& line) { log_->write_line(line); };
}

void AgentRecords::session_ended(session::SessionEnd end, const std::string& note) {
  const std::string kind = end == session::SessionEnd::orderly ? "orderly end" : "failure";
  const std::string why = text::one_line(note);
  how_it_ended_ = why.empty() || why == kind ? kind : kind + ": " + why;
}

void AgentRecords::finish(const session::SessionTally& tally, int exit_status, std::ostream& err) {
  const std::string summary = tally.cycles > 0 ? session::summary_line(tally) : std::string();
  if (log_ && !summary.empty()) log_->write_line(summary);
  report::SessionSummary facts;
  facts.ended_at = text::utc_time_text(std::chrono::system_clock::now());
  facts.summary_line = summary;
  facts.cycles = tally.cycles;
  facts.wins = tally.wins;
  facts.losses = tally.losses;
  facts.draws = tally.draws;
  facts.net_profit = tally.net_profit;
  facts.largest_stake = tally.largest_stake;
  facts.how_it_ended = how_it_ended_;
  facts.exit_status = exit_status;
  try {
    report::write_session_summary(folder_, facts);
  } catch (const std::exception& e) {
    err << "velmora-agent: " << report::kSummaryFile << " not written: " << text::one_line(e.what())
        << std::endl;
  }
  const std::filesystem::path journal = report::default_journal(folder_);
  std::error_code missing;
  if (!std::filesystem::exists(journal, missing)) return;  // no session ran: there is nothing to report
  try {
    report::write_report_for(journal);
  } catch (const std::exception& e) {
    err << "velmora-agent: the journal's report not written: " << text::one_line(e.what()) << std::endl;
  }
}

}  // namespace velmora::app
