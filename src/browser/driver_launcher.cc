#include "browser/driver_launcher.h"

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include "browser/download_window.h"
#include "browser/driver_folder.h"
#include "browser/driver_installer.h"
#include "platform/home.h"
#include "session/orderly_end.h"

namespace velmora::browser {
namespace {

using session::MessageKind;
using session::Operator;
using session::OrderlyEnd;
using std::chrono::seconds;

constexpr seconds kRepairedPageLoadTimeout{60};

template <typename Installer>
class InstallerWindow : public LadderInstaller {
 public:
  void run() override { installer_.run(); }
  std::string get_driver_path() override { return installer_.get_driver_path(); }

 private:
  Installer installer_;
};

class MakersProvisioning : public DriverProvisioning {
 public:
  explicit MakersProvisioning(Operator& op) : op_(op) {}
  // The folder is looked up at each step, as the ladder looks up its driver path.
  void download_chromedriver_gui() override {
    browser::download_chromedriver_gui(op_, driver_folder(platform::home_folder()));
  }
  void download_edgedriver_gui() override {
    browser::download_edgedriver_gui(op_, driver_folder(platform::home_folder()));
  }
  std::unique_ptr<LadderInstaller> chrome_driver_installer() override {
    return std::make_unique<InstallerWindow<ChromeDriverInstaller>>();
  }
  std::unique_ptr<LadderInstaller> edge_driver_installer() override {
    return std::make_unique<InstallerWindow<EdgeDriverInstaller>>();
  }

 private:
  Operator& op_;
};

Attachment run_ladder(const BrowserTarget& target, const std::function<void()>& download_step,
                      const std::function<std::unique_ptr<LadderInstaller>()>& make_installer, Operator& op) {
  const std::filesystem::path driver = target.driver_in(driver_folder(platform::home_folder()));
  try {
    return attach(target, driver);  // the driver's default page-load timeout stays
  } catch (const AttachError& error) {
    // A download cannot make a browser listen: with nothing at this address, the next browser is tried
    // at once instead of after a download window.
    if (error.failure() == AttachFailure::nothing_listens) throw;
  } catch (const std::exception&) {
    // Whatever else the cause, the maker's current driver may repair it.
  }
  download_step();
  std::optional<Attachment> second;
  try {
    second.emplace(attach(target, driver));
  } catch (const AttachError& error) {
    // After a browser update the maker's page may still offer the older driver; the driver manager
    // knows the one that matches the installed browser.
    if (error.failure() != AttachFailure::driver_does_not_fit) throw;
  }
  if (second) {
    try {
      second->session.set_page_load_timeout(kRepairedPageLoadTimeout);
      return std::move(*second);
    } catch (const std::exception&) {
      // A driver that attaches but refuses the timeout does not fit the browser.
    }
  }
  second.reset();  // its driver stops before the installer's window comes up
  std::unique_ptr<LadderInstaller> installer = make_installer();
  installer->run();
  const std::filesystem::path installed = std::filesystem::u8path(installer->get_driver_path());
  try {
    Attachment third = attach(target, installed);
    third.session.set_page_load_timeout(kRepairedPageLoadTimeout);
    return third;
  } catch (const std::exception&) {
    op.message_box("Error", std::string(target.final_error_text), MessageKind::error);
    throw OrderlyEnd(0);
  }
}

std::string no_browser_reason(std::chrono::milliseconds waited) {
  const std::string span = waited.count() % 1000 == 0 ? std::to_string(waited.count() / 1000) + " s"
                                                      : std::to_string(waited.count()) + " ms";
  return "no browser listened at " + debugger_address(chrome_target()) + " (Chrome) or " +
         debugger_address(edge_target()) + " (Edge) within " + span;
}

}  // namespace

std::unique_ptr<DriverProvisioning> makers_provisioning(Operator& op) {
  return std::make_unique<MakersProvisioning>(op);
}

Attachment setup_chrome_driver(DriverProvisioning& provisioning, Operator& op) {
  return run_ladder(
      chrome_target(), [&] { provisioning.download_chromedriver_gui(); },
      [&] { return provisioning.chrome_driver_installer(); }, op);
}

Attachment setup_edge_driver(DriverProvisioning& provisioning, Operator& op) {
  return run_ladder(
      edge_target(), [&] { provisioning.download_edgedriver_gui(); },
      [&] { return provisioning.edge_driver_installer(); }, op);
}

Attachment driver_launcher(DriverProvisioning& provisioning, Operator& op,
                           std::chrono::milliseconds browser_start_wait) {
  const bool listening = wait_for_debugger({&chrome_target(), &edge_target()}, browser_start_wait) != nullptr;
  std::exception_ptr chrome_failure;
  try {
    return setup_chrome_driver(provisioning, op);
  } catch (const std::exception&) {
    // Chrome's ladder failed; its final box is an OrderlyEnd and does not come here.
    chrome_failure = std::current_exception();
  }
  try {
    return setup_edge_driver(provisioning, op);
  } catch (const std::exception& error) {
    if (listening) {
      // An Edge that is not there says nothing the operator can act on: what stopped the Chrome that
      // listened does.
      const auto* attach_error = dynamic_cast<const AttachError*>(&error);
      if (attach_error != nullptr && attach_error->failure() == AttachFailure::nothing_listens &&
          chrome_failure) {
        std::rethrow_exception(chrome_failure);
      }
      throw;
    }
    // What the ladders met last may be a download page; the operator first needs to hear that no
    // browser ever came up.
    throw AttachError(AttachFailure::nothing_listens,
                      no_browser_reason(browser_start_wait) + "; " + error.what());
  }
}

}  // namespace velmora::browser
