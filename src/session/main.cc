// velmora-agent: wires the real adapters (browser attachment, the broker page, the Tk windows) to the
// trading session and turns its end into the process's exit status.
#include <iostream>
#include <memory>
#include <optional>

#include "browser/driver_folder.h"
#include "browser/driver_launcher.h"
#include "page/page_broker.h"
#include "session/session_loop.h"
#include "session/settings.h"
#include "windows/tk_operator.h"

extern char** environ;

namespace {

velmora::Environment process_environment() {
  velmora::Environment env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    env.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return env;
}

}  // namespace

int main() {
  const velmora::Environment env = process_environment();
  velmora::TkOperator op;

  // Declared before the broker so the page adapter goes first and the driver process last.
  std::optional<velmora::browser::Attachment> attachment;
  std::optional<velmora::page::PageBroker> broker;

  auto attach = [&]() -> velmora::Broker& {
    velmora::browser::prepare_driver_folder();
    auto provisioning = velmora::browser::makers_provisioning(op);
    attachment.emplace(velmora::browser::driver_launcher(*provisioning, op));
    broker.emplace(attachment->session, op, velmora::time_period_setting(env), std::cout);
    return *broker;
  };
  return velmora::run_agent(env, attach, op, std::cout, std::cerr);
}
