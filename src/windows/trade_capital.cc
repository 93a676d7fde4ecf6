#include "windows/trade_capital.h"

#include <exception>
#include <ostream>

#include "coordination/capital_check.h"
#include "session/orderly_end.h"
#include "text/agent_name.h"
#include "windows/fatal_message.h"
#include "windows/remembered_answer.h"

namespace velmora {
namespace {

using session::OrderlyEnd;

void remember_answer(std::ostream& warnings) {
  try {
    write_file(true);
  } catch (const std::exception& e) {
    // The operator's answer stands for this session; the next one asks again.
    warnings << text::kAgentName << ": warning: the answer could not be remembered: " << e.what() << '\n';
  }
}

}  // namespace

CapitalCheck check_trade_capital(std::optional<double> trade_capital, double balance,
                                 const CapitalWindows& windows, std::ostream& warnings) {
  const bool remembered = is_remembered(read_file(warnings));
  const coordination::SettledCapital settled = coordination::settle_trade_capital(
      trade_capital, balance, remembered,
      {windows.dialog, windows.over_balance, [&warnings] { remember_answer(warnings); }});
  // The over-balance box ends the session itself; a stand-in that returns is ended here.
  if (!settled.capital) throw OrderlyEnd(0);
  return {*settled.capital, settled.remembered};
}

}  // namespace velmora
