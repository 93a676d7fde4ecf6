#include "coordination/trade_status.h"

namespace velmora::coordination {

std::string_view trade_status_text(TradeStatus status) {
  switch (status) {
    case TradeStatus::idle:
      return "idle";
    case TradeStatus::active:
      return "active";
    case TradeStatus::none:
      return "none";
    case TradeStatus::stop:
      return "stop";
    case TradeStatus::resume:
      return "resume";
    case TradeStatus::pause:
      return "pause";
    case TradeStatus::hold_pause:
      return "hold_pause";
  }
  return "stop";
}

}  // namespace velmora::coordination
