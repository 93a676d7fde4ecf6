#include "page/failure_evidence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "coordination/status_file.h"
#include "fakes/fake_broker.h"
#include "fakes/fake_driver.h"
#include "fakes/fake_operator.h"
#include "fakes/fake_record.h"
#include "fakes/work_folder.h"
#include "page/page_broker.h"
#include "session/orderly_end.h"
#include "session/session_loop.h"
#include "support/browser_harness.h"

namespace velmora::page {
namespace {

// The record is the session's own concern, which these tests leave aside.
fakes::FakeRecord unused_record;

namespace fs = std::filesystem;
using coordination::kStatusFile;
using fakes::WorkFolder;
using session::Broker;
using session::SessionSeams;

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::string_view kControllerFile = "BOT_NAME: velmora\nTRADE_STATUS: active\n";

velmora::testing::BrowserHarness& harness() {
  static velmora::testing::BrowserHarness shared(velmora::testing::fixture_url("page_expiry.html") +
                                                 "?header=missing");
  return shared;
}

// The folders under diagnostics/ of the working folder.
std::vector<fs::path> evidence_folders() {
  std::vector<fs::path> folders;
  if (!fs::exists("diagnostics")) return folders;
  for (const auto& entry : fs::directory_iterator("diagnostics")) folders.push_back(entry.path());
  return folders;
}

// Checks one evidence folder: a PNG screenshot, the fixture's HTML and the failure's text.
void expect_page_evidence(const fs::path& folder, const std::string& reason) {
  const std::string png = WorkFolder::read(folder / "page.png");
  EXPECT_GT(png.size(), kPngSignature.size());
  EXPECT_EQ(png.substr(0, kPngSignature.size()), kPngSignature);
  EXPECT_NE(WorkFolder::read(folder / "page.html").find("<title>expiry</title>"), std::string::npos);
  EXPECT_NE(WorkFolder::read(folder / "failure.txt").find("failure: " + reason), std::string::npos);
}

// A scripted broker whose expiry check is the real page's, so that a session meets its page-failure stop.
class ExpiryOnThePage : public fakes::FakeBroker {
 public:
  explicit ExpiryOnThePage(PageBroker& page) : page_(page) {}
  void time_period_check() override { page_.time_period_check(); }

 private:
  PageBroker& page_;
};

TEST(FailureEvidence, PageFailureStopSavesThePageBeforeItsBox) {
  WorkFolder folder;
  WorkFolder::write(kStatusFile, kControllerFile);
  fakes::FakeOperator op;
  std::vector<fs::path> folders_at_box;
  op.before_call = [&](const std::string&) { folders_at_box = evidence_folders(); };
  std::ostringstream console;
  std::ostringstream err;
  const std::string reason = "module_functions time_period_check(): element not reachable!";

  PageBroker page(harness().session(), op, "M5", console);
  ExpiryOnThePage broker(page);
  SessionSeams seams;
  seams.answer_remembered = [] { return true; };  // straight to trading, with no dialog
  seams.before_failure_box = [&](const std::string& failure) {
    save_failure_evidence(harness().session(), failure, err);
  };
  std::ostringstream out;
  EXPECT_EQ(
      run_agent(
          {{"TIME_PERIOD", "M5"}}, [&]() -> Broker& { return broker; }, op, unused_record, out, err, seams),
      0);

  EXPECT_EQ(op.names(), (std::vector<std::string>{"message_box"}));
  ASSERT_EQ(folders_at_box.size(), 1u) << "the evidence must be on disk when the box opens";
  expect_page_evidence(folders_at_box.front(), reason);
  EXPECT_EQ(fakes::trade_status_in(kStatusFile), "stop");
  EXPECT_EQ(console.str(), reason + "\n");  // standard output keeps only the page-failure line
  EXPECT_NE(err.str().find("evidence is in " + folders_at_box.front().string()), std::string::npos)
      << err.str();
}

TEST(FailureEvidence, UnexpectedFailureSavesThePageOnlyOnceTheBrowserIsAttached) {
  struct Case {
    std::string name;
    bool attach_fails;
    bool saving_throws;
    std::size_t folders;
  };
  for (const Case& c : {Case{"failure while trading", false, false, 1}, Case{"attach fails", true, false, 0},
                        Case{"the saving itself throws", false, true, 0}}) {
    SCOPED_TRACE(c.name);
    WorkFolder folder;
    WorkFolder::write(kStatusFile, kControllerFile);
    fakes::FakeBroker broker;
    broker.before_call = [](const std::string& name) {
      if (name == "enter_trade") throw std::runtime_error("the call button went away");
    };
    fakes::FakeOperator op;
    std::vector<fs::path> folders_at_box;
    op.before_call = [&](const std::string& name) {
      if (name == "message_box") folders_at_box = evidence_folders();
    };
    std::ostringstream out;
    std::ostringstream err;
    SessionSeams seams;
    seams.before_failure_box = [&](const std::string& reason) {
      if (c.saving_throws) throw std::runtime_error("disk full");
      save_failure_evidence(harness().session(), reason, err);
    };

    const int status = run_agent(
        {{"TIME_PERIOD", "M1"}},
        [&]() -> Broker& {
          if (c.attach_fails) throw std::runtime_error("no browser at the debugger address");
          return broker;
        },
        op, unused_record, out, err, seams);

    // The failure stays the one reported, with its box and "stop", whatever the saving did.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(op.names().back(), "message_box");
    EXPECT_EQ(fakes::trade_status_in(kStatusFile), "stop");
    EXPECT_EQ(evidence_folders().size(), c.folders);
    ASSERT_EQ(folders_at_box.size(), c.folders);
    if (c.folders == 1) {
      expect_page_evidence(folders_at_box.front(), "the call button went away");
    }
    if (c.saving_throws) {
      EXPECT_NE(err.str().find("disk full"), std::string::npos) << err.str();
    }
  }
}

TEST(FailureEvidence, AHookThatThrowsLeavesThePageFailureStopAsItIs) {
  WorkFolder folder;
  WorkFolder::write(kStatusFile, kControllerFile);
  fakes::FakeOperator op;
  std::ostringstream console;
  fakes::FakeBroker broker;
  broker.before_call = [&](const std::string& name) {
    if (name == "time_period_check") page_failure_stop(console, "line", "box");
  };
  SessionSeams seams;
  seams.answer_remembered = [] { return true; };
  seams.before_failure_box = [](const std::string&) { throw std::runtime_error("disk full"); };
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(
      run_agent(
          {{"TIME_PERIOD", "M1"}}, [&]() -> Broker& { return broker; }, op, unused_record, out, err, seams),
      0);
  EXPECT_EQ(op.calls.back(), (fakes::RecordedCall{"message_box", {"Error", "box", "error"}, ""}));
  EXPECT_EQ(fakes::trade_status_in(kStatusFile), "stop");
  EXPECT_EQ(console.str(), "line\n");
  EXPECT_EQ(err.str(), "");
}

TEST(FailureEvidence, ADriverThatDoesNotAnswerCostsTheScreenshotNotTheFailure) {
  WorkFolder folder;
  fakes::FakeDriver driver;
  driver.on("GET", "/session/[^/]+/screenshot", [](const httplib::Request&, httplib::Response& response) {
    std::this_thread::sleep_for(kEvidenceBudget + std::chrono::seconds(1));
    fakes::reply_value(response, "");
  });
  webdriver::Session session = webdriver::Session::create(driver.url(), nlohmann::json::object());
  std::ostringstream err;
  const auto start = std::chrono::steady_clock::now();

  const auto saved = save_failure_evidence(session, "the page went blank", err);

  // The budget went to the stalled screenshot; the transfer's own timer may fire a millisecond before the
  // budget as this test's clock counts it.
  EXPECT_GE(std::chrono::steady_clock::now() - start, kEvidenceBudget - std::chrono::milliseconds(100));
  ASSERT_TRUE(saved);
  EXPECT_NE(WorkFolder::read(*saved / "failure.txt").find("failure: the page went blank"), std::string::npos);
  EXPECT_FALSE(fs::exists(*saved / "page.png"));
  EXPECT_FALSE(fs::exists(*saved / "page.html"));  // the screenshot took the whole budget
  EXPECT_NE(err.str().find("not saved: page.png"), std::string::npos) << err.str();
  EXPECT_EQ(err.str().find('\n'), err.str().size() - 1) << "one line: " << err.str();
}

TEST(FailureEvidence, FolderNamesAreUtcBasicTimeAndNeverReused) {
  WorkFolder folder;
  fakes::FakeDriver driver;  // answers every command with null: no picture, no HTML
  webdriver::Session session = webdriver::Session::create(driver.url(), nlohmann::json::object());
  const auto at = std::chrono::sys_days{std::chrono::year{2026} / 2 / 28} + std::chrono::hours{23} +
                  std::chrono::minutes{5} + std::chrono::seconds{9} + std::chrono::milliseconds{999};
  std::ostringstream err;

  const auto first = save_failure_evidence(session, "first", err, {}, at);
  const auto second = save_failure_evidence(session, "second", err, {}, at);

  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->filename(), "20260228T230509Z");
  EXPECT_EQ(second->filename(), "20260228T230509Z-2");
  EXPECT_NE(WorkFolder::read(*first / "failure.txt").find("failure: first"), std::string::npos);
  EXPECT_NE(WorkFolder::read(*second / "failure.txt").find("failure: second"), std::string::npos);
}

TEST(FailureEvidence, AWorkingFolderThatTakesNoFolderIsReportedNotThrown) {
  WorkFolder folder;
  WorkFolder::write("diagnostics", "a file where the folder should be");
  fakes::FakeDriver driver;
  webdriver::Session session = webdriver::Session::create(driver.url(), nlohmann::json::object());
  std::ostringstream err;

  EXPECT_EQ(save_failure_evidence(session, "page gone", err), std::nullopt);
  EXPECT_NE(err.str().find("no folder for the failure's evidence"), std::string::npos) << err.str();
  EXPECT_EQ(WorkFolder::read("diagnostics"), "a file where the folder should be");
}

}  // namespace
}  // namespace velmora::page
