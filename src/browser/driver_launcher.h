// The attachment ladder: a bounded wait for a browser that is still starting, then Chrome first and Edge
// second; for each, an attach, the maker's driver download and a second attach, then the driver
// manager's installer (also when the second attach's driver refuses the browser's version) and a last
// attach, then the final box. A browser whose address the attach's probe finds silent skips the repairs.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "browser/attach.h"
#include "session/operator.h"

namespace velmora::browser {

// An installer window of the driver manager, as the ladder uses it.
class LadderInstaller {
 public:
  virtual ~LadderInstaller() = default;
  virtual void run() = 0;                     // returns when its window has closed
  virtual std::string get_driver_path() = 0;  // throws when no path was obtained
};

// The steps that repair a missing or unfit driver. main hands in makers_provisioning(); tests hand in
// stand-ins.
class DriverProvisioning {
 public:
  virtual ~DriverProvisioning() = default;
  // Returns normally also when nothing was downloaded; throws when the maker's page cannot be read.
  virtual void download_chromedriver_gui() = 0;
  virtual void download_edgedriver_gui() = 0;
  // Creating an installer builds its window and schedules the install.
  virtual std::unique_ptr<LadderInstaller> chrome_driver_installer() = 0;
  virtual std::unique_ptr<LadderInstaller> edge_driver_installer() = 0;
};

// The makers' download windows and the driver manager's installer windows over the real driver folder.
std::unique_ptr<DriverProvisioning> makers_provisioning(session::Operator& op);

// The ladders. Each returns the attachment or throws when it fails; the final box of either ends the
// process in the orderly way (OrderlyEnd, exit status 0) after op showed it.
Attachment setup_chrome_driver(DriverProvisioning& provisioning, session::Operator& op);
Attachment setup_edge_driver(DriverProvisioning& provisioning, session::Operator& op);

// First waits up to browser_start_wait for either debugger address to listen and goes on the moment one
// does (a browser the controller has only just started); tests shorten the wait through the argument.
// Then Chrome's ladder, and Edge's when Chrome's fails. A failure of Edge's ladder passes on unchanged,
// except when no browser listened within the wait: then the failure says so first, naming both
// addresses; and when nothing listens at Edge's address, Chrome's failure passes on instead.
Attachment driver_launcher(DriverProvisioning& provisioning, session::Operator& op,
                           std::chrono::milliseconds browser_start_wait = kBrowserStartWait);

}  // namespace velmora::browser
