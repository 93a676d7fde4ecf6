// What the controller sees while the last box of a session is up: an unexpected failure has already
// written "stop"; a page-failure stop writes it only once the operator has closed its box.
#include <gtest/gtest.h>

#include <sstream>

#include "coordination/status_file.h"
#include "fakes/fake_broker.h"
#include "fakes/fake_operator.h"
#include "fakes/fake_record.h"
#include "fakes/work_folder.h"
#include "page/page_failure.h"
#include "session/orderly_end.h"
#include "session/session_loop.h"

namespace velmora {
namespace {

// The record is the session's own concern, which these tests leave aside.
fakes::FakeRecord unused_record;

using coordination::kStatusFile;
using fakes::RecordedCall;
using fakes::WorkFolder;
using session::Broker;

class EndingOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    WorkFolder::write(kStatusFile, "BOT_NAME: velmora\nTRADE_STATUS: resume\n");
    op.watched_status_file = kStatusFile;
  }
  WorkFolder folder;
  fakes::FakeOperator op;
};

TEST_F(EndingOrder, AnUnexpectedFailureWritesStopBeforeItsBoxAndExitsOne) {
  struct Case {
    const char* what;
    bool attach_fails;
  } cases[] = {
      {"while attaching", true},
      {"the starting balance cannot be read", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkFolder::write(kStatusFile, "BOT_NAME: velmora\nTRADE_STATUS: resume\n");
    op.calls.clear();
    fakes::FakeBroker broker;
    broker.balance_text = std::nullopt;
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_agent(
        {{"TIME_PERIOD", "M1"}},
        [&]() -> Broker& {
          if (c.attach_fails) throw std::runtime_error("no browser answers");
          return broker;
        },
        op, unused_record, out, err);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(op.calls.size(), 1u);
    EXPECT_EQ(op.calls[0].name, "message_box");
    EXPECT_EQ(op.calls[0].trade_status, "stop");  // already there while the box is up
    EXPECT_EQ(err.str().rfind("velmora-agent: ", 0), 0u) << err.str();
  }
}

TEST_F(EndingOrder, APageFailureStopShowsItsBoxThenWritesStopAndEndsInOrder) {
  std::ostringstream console;
  fakes::FakeBroker broker;
  broker.payouts = {0};
  broker.before_call = [&](const std::string& name) {
    if (name == "enter_trade") {
      page::page_failure_stop(console, "module_functions enter_trade(): no call button",
                              "Call button not found");
    }
  };
  session::SessionSeams seams;
  seams.answer_remembered = [] { return true; };  // straight to trading, with no dialog
  std::ostringstream out;
  std::ostringstream err;
  const int status = run_agent(
      {{"TIME_PERIOD", "M1"}}, [&]() -> Broker& { return broker; }, op, unused_record, out, err, seams);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(console.str(), "module_functions enter_trade(): no call button\n");
  EXPECT_EQ(op.calls.back(),
            (RecordedCall{"message_box", {"Error", "Call button not found", "error"}, "resume"}));
  EXPECT_EQ(fakes::trade_status_in(kStatusFile), "stop");
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace velmora
