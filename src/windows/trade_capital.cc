#include "windows/trade_capital.h"

#include <exception>
#include <ostream>

#include "coordination/status_file.h"
#include "session/orderly_end.h"
#include "windows/fatal_message.h"
#include "windows/remembered_answer.h"

namespace velmora {
namespace {

void remember_answer(std::ostream& warnings) {
  try {
    write_file(true);
  } catch (const std::exception& e) {
    // The operator's answer stands for this session; the next one asks again.
    warnings << "velmora-agent: warning: the answer could not be remembered: " << e.what() << '\n';
  }
}

}  // namespace

CapitalCheck check_trade_capital(std::optional<double> trade_capital, double balance,
                                 const CapitalWindows& windows, std::ostream& warnings) {
  const bool remembered = is_remembered(read_file(warnings));
  if (!trade_capital || *trade_capital <= 0) {
    if (remembered) {
      return {balance, true};
    }
    update_trade_status("idle");
    const std::optional<DialogResult> result = windows.dialog();
    if (!result) {
      return {trade_capital.value_or(0), remembered};
    }
    if (!result->accepted) {
      throw OrderlyEnd(0);
    }
    update_trade_status("resume");
    if (result->keep_default) {
      remember_answer(warnings);
    }
    return {balance, true};
  }
  if (*trade_capital > balance) {
    update_trade_status("idle");
    windows.over_balance();
    // The box ends the session itself; this only keeps a stand-in that returns from starting trading.
    throw OrderlyEnd(0);
  }
  return {*trade_capital, remembered};
}

}  // namespace velmora
