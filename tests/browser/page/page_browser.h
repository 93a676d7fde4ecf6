// What the page tests share: one headless browser per test binary, a fixture page opened per case with its
// variant in the query, the record the page keeps of what it received, and the checks of how a page
// operation ends: through the page-failure stop, or by passing its failure to the caller.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "fakes/fake_operator.h"
#include "fakes/work_folder.h"
#include "session/orderly_end.h"
#include "webdriver/session.h"

namespace velmora::page::testing {

using QueryParams = std::vector<std::pair<std::string, std::string>>;
using PageOperation = std::function<void(session::Operator&, std::ostream&)>;
// What the page received, one entry an event, as page_log() gives it.
using Log = std::vector<std::string>;
// For the lower bounds on how long a page operation waits.
using Clock = std::chrono::steady_clock;

// The binary's browser, started on first use and stopped when the binary ends.
webdriver::Session& browser();

// Loads tests/fixtures/<fixture> with the given query parameters (percent-encoded here).
void open_page(const std::string& fixture, const QueryParams& params = {});

// The page's window.__log: what it received, in order.
Log page_log();

// A working folder, made the current one, whose status file reads "TRADE_STATUS: active" among the
// controller's other lines.
class StatusFolder {
 public:
  StatusFolder();
  std::string trade_status() const;

 private:
  fakes::WorkFolder folder_;
};

// Runs a page operation that must end in the page-failure stop, and checks the stop: the console line,
// and the stop's texts handed to the session, with no box shown and the status file still "active".
void expect_page_failure_stop(const PageOperation& operation, const std::string& console_text,
                              const std::string& box_text);

// Runs a page operation whose failure must pass to the caller as exactly the exception type Failure, with
// no box, no console line and the status file untouched.
template <typename Failure>
void expect_failure_passes(const PageOperation& operation) {
  StatusFolder folder;
  fakes::FakeOperator op;
  std::ostringstream console;
  try {
    operation(op, console);
    ADD_FAILURE() << "the operation returned; expected " << typeid(Failure).name();
  } catch (const std::exception& failure) {
    EXPECT_EQ(typeid(failure), typeid(Failure)) << typeid(failure).name() << ": " << failure.what();
  } catch (const session::PageFailure&) {
    ADD_FAILURE() << "the operation made a page-failure stop; expected its failure to pass";
  }
  EXPECT_TRUE(op.calls.empty());
  EXPECT_EQ(console.str(), "");
  EXPECT_EQ(folder.trade_status(), "active");
}

}  // namespace velmora::page::testing
