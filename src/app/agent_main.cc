// velmora-agent: wires the real adapters (browser attachment, the broker page, the Tk windows) to the
// trading session and turns its end into the process's exit status.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "browser/driver_folder.h"
#include "browser/driver_launcher.h"
#include "page/failure_evidence.h"
#include "page/page_broker.h"
#include "platform/console.h"
#include "session/session_loop.h"
#include "session/settings.h"
#include "session/trade_journal.h"
#include "windows/tk_operator.h"

extern char** environ;

int main() {
  const velmora::Environment env = velmora::environment_from(environ);
  velmora::TkOperator op;
  velmora::TradeJournal journal(std::filesystem::current_path(), std::chrono::system_clock::now(),
                                velmora::edition_setting(env));

  // Declared before the broker so the page adapter goes first and the driver process last.
  std::optional<velmora::browser::Attachment> attachment;
  std::optional<velmora::page::PageBroker> broker;

  // What the operator sends to whoever mends the locators when the broker changes the page.
  const auto save_evidence = [&](const std::string& reason) {
    if (attachment) velmora::page::save_failure_evidence(attachment->session, reason, std::cerr);
  };

  auto attach = [&]() -> velmora::Broker& {
    velmora::browser::prepare_driver_folder();
    auto provisioning = velmora::browser::makers_provisioning(op);
    attachment.emplace(velmora::browser::driver_launcher(*provisioning, op));
    broker.emplace(attachment->session, op, velmora::time_period_setting(env), std::cout);
    return *broker;
  };

  const bool err_is_console = velmora::platform::standard_error_is_console();
  velmora::SessionSeams seams;
  seams.after_booking = journal.recorder(std::cerr, err_is_console);
  seams.before_failure_box = save_evidence;
  const int status = velmora::run_agent(env, attach, op, std::cout, std::cerr, seams);
  journal.print_summary(std::cerr, err_is_console);
  return status;
}
