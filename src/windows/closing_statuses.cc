#include "windows/closing_statuses.h"

#include "coordination/status_file.h"

namespace velmora {

void write_closing_statuses(const Sleeper& sleep) {
  update_trade_status("active");
  sleep(kClosingWait);
  update_trade_status("none");
}

}  // namespace velmora
