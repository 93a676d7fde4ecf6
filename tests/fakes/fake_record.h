// A session record in memory: what the session wrote to it, in order, and the last session it answers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fakes/recorded_call.h"
#include "session/record.h"

namespace velmora::fakes {

class FakeRecord : public session::SessionRecord, public CallRecorder {
 public:
  session::LastSession last;                   // what last_session answers
  std::vector<session::BookedCycle> bookings;  // every booking, in order
  std::vector<session::OrderIntent> intents;   // every intent, in order
  std::vector<std::string> ends;               // "orderly_end: <note>", ...
  std::optional<bool> opened_to_hold;          // open's must_hold, once opened

  void open(bool must_hold) override {
    record("record.open");
    opened_to_hold = must_hold;
  }
  session::LastSession last_session() override {
    record("record.last_session");
    return last;
  }
  void settings(const std::string& json) override { record("record.settings", {json}); }
  void begin(const session::SessionOpening& opening) override {
    record("record.begin", {amount_text(opening.starting_balance), amount_text(opening.trade_capital)});
    began = true;
  }
  void resume(const session::ResumePoint& point, const std::string& note) override {
    record("record.resume", {point.session_id, note});
    began = true;
  }
  void not_resumed(const session::ResumePoint& point, const std::string& why) override {
    record("record.not_resumed", {point.session_id, why});
  }
  void intent(const session::OrderIntent& intent) override {
    intents.push_back(intent);
    record("record.intent", {std::to_string(intent.cycle), amount_text(intent.stake), intent.direction});
  }
  void booked(const session::BookedCycle& booked) override {
    bookings.push_back(booked);
    record("record.booked", {std::to_string(booked.cycle)});
  }
  void retry(const session::OrderIntent& intent, const std::string& note) override {
    record("record.retry", {std::to_string(intent.cycle), note});
  }
  void ended(session::RowKind kind, const std::string& note) override {
    record("record.ended", {std::string(session::row_kind_text(kind)), note});
    if (began && ends.empty()) ends.push_back(std::string(session::row_kind_text(kind)) + ": " + note);
  }

  bool began = false;
};

}  // namespace velmora::fakes
