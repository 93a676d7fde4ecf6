// velmora-agent: wires the real adapters (browser attachment, the broker page, the Tk windows) to the
// trading session and turns its end into the process's exit status.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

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
#include "session/resume.h"
#include "session/session_loop.h"
#include "session/settings.h"
#include "session/trade_journal.h"
#include "text/one_line.h"
#include "windows/remembered_answer.h"
#include "windows/tk_operator.h"

extern char** environ;

namespace {

// What the heartbeat that the last start left says it was waiting for, read before this start's first
// heartbeat replaces it.
std::optional<std::chrono::system_clock::time_point> left_result_due(const std::filesystem::path& file) {
  try {
    return velmora::coordination::awaited_result_due(velmora::platform::read_file(file));
  } catch (const std::exception&) {
    return std::nullopt;  // no heartbeat left, or none readable: nothing to wait for
  }
}

}  // namespace

int main() {
  const velmora::session::Environment env = velmora::session::environment_from(environ);
  const std::filesystem::path folder = std::filesystem::current_path();
  velmora::app::AgentRecords records(folder, velmora::platform::standard_error_is_console());
  velmora::windows::TkOperator op;
  velmora::session::TradeJournal journal(folder, std::chrono::system_clock::now(),
                                         velmora::session::edition_setting(env));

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

  const bool err_is_console = velmora::platform::standard_error_is_console();
  velmora::session::SessionSeams seams;
  seams.after_booking = records.with_cycle_lines(journal.recorder(std::cerr, err_is_console));
  seams.before_failure_box = save_evidence;
  seams.heartbeat = [&heartbeat](const velmora::coordination::HeartbeatState& state) {
    heartbeat.set(state);
  };
  seams.left_result_due = left_due;
  seams.answer_remembered = [] { return velmora::windows::answer_remembered(std::cerr); };
  seams.remember_answer = [] { velmora::windows::remember_answer(std::cerr); };
  seams.last_session = [&journal]() -> velmora::session::LastSession {
    try {
      return velmora::session::read_last_session(journal.file());
    } catch (const std::exception& e) {
      std::cerr << "velmora-agent: cannot resume: " << velmora::text::one_line(e.what())
                << "; a fresh session starts" << std::endl;
      return {};
    }
  };
  seams.resumed = [&](const velmora::session::ResumePoint& point) {
    journal.continue_session(point.session_id, point.last_cycle);
  };
  seams.not_resumed = [&](const velmora::session::ResumePoint& point, const std::string& why) {
    std::cerr << "velmora-agent: cannot resume the session " << point.session_id << " after its trade "
              << point.last_cycle << ": " << why << "; a fresh session starts" << std::endl;
    journal.record_not_resumed(point.session_id, point.last_cycle, why, std::cerr);
  };
  seams.session_ended = [&](velmora::session::SessionEnd end, const std::string& note) {
    records.session_ended(end, note);
    journal.record_end(end == velmora::session::SessionEnd::orderly ? velmora::session::RowKind::orderly_end
                                                                    : velmora::session::RowKind::failure_end,
                       note, std::cerr);
    velmora::coordination::HeartbeatState ending = heartbeat.step();
    ending.activity = velmora::coordination::AgentActivity::ending;
    ending.result_due.reset();
    ending.window.clear();
    heartbeat.set(ending);
  };
  const int status = velmora::session::run_agent(env, attach, op, std::cout, std::cerr, seams);
  journal.print_summary(std::cerr, err_is_console);
  records.finish(journal.tally(), status, std::cerr);
  return status;
}
