// What the agent leaves in its working folder for an operator who saw no console: agent.log with the lines
// standard error would have shown on one, and at each end session_summary.txt and the journal's report.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "report/agent_log.h"
#include "session/session_loop.h"
#include "session/trade_journal.h"

namespace velmora::app {

class AgentRecords {
 public:
  // With standard error no console, from now on every line of std::cerr also goes to folder/agent.log.
  AgentRecords(const std::filesystem::path& folder, bool err_is_console);
  AgentRecords(const AgentRecords&) = delete;
  AgentRecords& operator=(const AgentRecords&) = delete;
  ~AgentRecords();  // std::cerr writes to standard error alone again

  // Where the cycle lines that a console would show go into the log; nothing with a console.
  std::function<void(const std::string& line)> cycle_line_sink();
  void session_ended(session::SessionEnd end, const std::string& note);
  // The summary line into the log, session_summary.txt, and the report beside the journal. What cannot be
  // written costs a line on err; the exit status stays the session's.
  void finish(const session::SessionTally& tally, int exit_status, std::ostream& err);

 private:
  std::filesystem::path folder_;
  bool err_is_console_;
  std::unique_ptr<report::RotatingLog> log_;
  std::unique_ptr<report::TeeToLog> tee_;
  std::streambuf* err_buffer_ = nullptr;
  std::string how_it_ended_;
};

}  // namespace velmora::app
