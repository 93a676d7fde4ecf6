#include "coordination/closing_sequences.h"

namespace velmora::coordination::closing {

void end_window(const Step& window, const Sleeper& sleep) {
  update_trade_status(TradeStatus::idle);
  window();
  update_trade_status(TradeStatus::active);
  sleep(kClosingWait);
  update_trade_status(TradeStatus::none);
}

void stop_test_end(const Step& reload, const Step& window) {
  update_trade_status(TradeStatus::idle);
  reload();
  window();
  update_trade_status(TradeStatus::active);
}

void pause(const Step& notice, const Step& hold, const std::filesystem::path& file) {
  notice();
  update_trade_status(TradeStatus::hold_pause, file);
  hold();
}

void pause_notice_up() {
  update_trade_status(TradeStatus::idle);
}

void capital_dialog_opens() {
  update_trade_status(TradeStatus::idle);
}

void capital_dialog_cancelled() {
  update_trade_status(TradeStatus::stop);
}

void capital_dialog_accepted() {
  update_trade_status(TradeStatus::resume);
}

void over_balance(const Step& fatal_box) {
  update_trade_status(TradeStatus::idle);
  fatal_box();
}

void failure_stop() {
  update_trade_status(TradeStatus::stop);
}

int page_failure(const Step& save_evidence, const Step& box) {
  try {
    save_evidence();
  } catch (...) {  // the evidence must never cost the stop its box or its "stop"
  }
  box();
  update_trade_status(TradeStatus::stop);
  return 0;
}

}  // namespace velmora::coordination::closing
