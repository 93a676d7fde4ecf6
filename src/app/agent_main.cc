// velmora-agent: wires the real adapters (browser attachment, the broker page, the Tk windows) to the
// trading session and turns its end into the process's exit status.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "agent_records.h"
#include "browser/driver_folder.h"
#include "browser/driver_launcher.h"
#include "coordination/heartbeat.h"
#include "gui/tk_app.h"
#include "page/failure_evidence.h"
#include "page/page_broker.h"
#include "platform/atomic_file.h"
#include "platform/console.h"
#include "platform/process.h"
#include "session/session_loop.h"
#include "session/settings.h"
#include "session/time_periods.h"
#include "session/trade_journal.h"
#include "windows/remembered_answer.h"
#include "windows/tk_operator.h"

extern char** environ;

namespace {

// The longest a result can be due after the heartbeat that announced it: the longest period, whatever
// this start's TIME_PERIOD, since the last start may have traded another, and a minute for the page.
std::chrono::seconds longest_result_wait() {
  int longest = 0;
  for (const auto& period : velmora::session::time_periods()) longest = std::max(longest, period.seconds);
  return std::chrono::seconds(longest) + std::chrono::minutes(1);
}

// What the heartbeat that the last start left says it was waiting for, read before this start's first
// heartbeat replaces it.
std::optional<std::chrono::system_clock::time_point> left_result_due(const std::filesystem::path& file) {
  std::string heartbeat;
  try {
    heartbeat = velmora::platform::read_file(file);
  } catch (const std::exception&) {
    return std::nullopt;  // no heartbeat left, or none readable: nothing to wait for
  }
  const velmora::coordination::DueReading reading = velmora::coordination::awaited_result_due(
      heartbeat, longest_result_wait(), std::chrono::system_clock::now());
  if (!reading.note.empty()) std::cerr << "velmora-agent: " << reading.note << std::endl;
  return reading.due;
}

// The session's hooks into this process: the heartbeat, the page's evidence before a failure's box, the
// remembered trade-capital answer, and what is left for the operator at the end.
velmora::session::SessionSeams agent_seams(velmora::coordination::Heartbeat& heartbeat,
                                           velmora::app::AgentRecords& records,
                                           const velmora::session::TradeJournal& journal,
                                           std::function<void(const std::string&)> save_evidence,
                                           std::optional<std::chrono::system_clock::time_point> left_due) {
  velmora::session::SessionSeams seams;
  seams.before_failure_box = std::move(save_evidence);
  seams.heartbeat = [&heartbeat](const velmora::coordination::HeartbeatState& state) {
    heartbeat.set(state);
  };
  seams.left_result_due = left_due;
  seams.answer_remembered = [] { return velmora::windows::answer_remembered(std::cerr); };
  seams.remember_answer = [] { velmora::windows::remember_answer(std::cerr); };
  seams.session_ended = [&](velmora::session::SessionEnd end, const std::string& note) {
    // The end the session put on record says how it ended; the note only what ended this start.
    records.session_ended(end, journal.end_note().empty() ? note : journal.end_note());
    velmora::coordination::HeartbeatState ending = heartbeat.step();
    ending.activity = velmora::coordination::AgentActivity::ending;
    ending.result_due.reset();
    ending.window.clear();
    heartbeat.set(ending);
  };
  return seams;
}

}  // namespace

int main() {
  const velmora::session::Environment env = velmora::session::environment_from(environ);
  const std::filesystem::path folder = std::filesystem::current_path();
  velmora::app::AgentRecords records(folder, velmora::platform::standard_error_is_console());
  velmora::windows::TkOperator op;
  const bool err_is_console = velmora::platform::standard_error_is_console();
  velmora::session::TradeJournal journal(folder, std::chrono::system_clock::now(),
                                         velmora::session::edition_setting(env), std::cerr, err_is_console);

  const std::filesystem::path heartbeat_file = folder / velmora::coordination::kHeartbeatFile;
  const auto left_due = left_result_due(heartbeat_file);
  velmora::coordination::Heartbeat heartbeat(heartbeat_file, velmora::platform::current_process_id(),
                                             std::cerr);
  heartbeat.set(velmora::coordination::HeartbeatState{});  // attaching
  velmora::gui::set_window_watch(
      [&heartbeat](const std::string& title, bool shown) { heartbeat.window(title, shown); });

  // Declared before the broker so the page adapter goes first and the driver process last.
  std::optional<velmora::browser::Attachment> attachment;
  std::optional<velmora::page::PageBroker> broker;

  // What the operator sends to whoever mends the locators when the broker changes the page.
  const auto save_evidence = [&](const std::string& reason) {
    if (attachment) velmora::page::save_failure_evidence(attachment->session, reason, std::cerr);
  };

  auto attach = [&]() -> velmora::session::Broker& {
    velmora::browser::prepare_driver_folder();
    auto provisioning = velmora::browser::makers_provisioning(op);
    attachment.emplace(velmora::browser::driver_launcher(*provisioning, op));
    // Half the heartbeat's interval, so a refresh is never late even when a slice runs long.
    attachment->session.set_wait_tick(
        [&heartbeat] { heartbeat.refresh(); },
        std::chrono::milliseconds(velmora::coordination::kHeartbeatInterval) / 2);
    broker.emplace(attachment->session, op, velmora::session::time_period_setting(env), std::cout);
    return *broker;
  };

  journal.copy_cycle_lines_to(records.cycle_line_sink());
  const velmora::session::SessionSeams seams =
      agent_seams(heartbeat, records, journal, save_evidence, left_due);
  const int status = velmora::session::run_agent(env, attach, op, journal, std::cout, std::cerr, seams);
  journal.print_summary();
  records.finish(journal.tally(), status, std::cerr);
  return status;
}
