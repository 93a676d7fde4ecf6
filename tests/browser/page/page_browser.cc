#include "browser/page/page_browser.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include "coordination/status_file.h"
#include "fakes/recorded_call.h"
#include "session/orderly_end.h"
#include "support/browser_harness.h"

namespace velmora::page::testing {
namespace {

using coordination::kStatusFile;
using session::PageFailure;

std::string percent_encoded(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

velmora::testing::BrowserHarness& harness() {
  static auto shared = std::make_unique<velmora::testing::BrowserHarness>("page_balance.html");
  return *shared;
}

}  // namespace

webdriver::Session& browser() {
  return harness().session();
}

void open_page(const std::string& fixture, const QueryParams& params) {
  std::string url = velmora::testing::fixture_url(fixture);
  for (std::size_t i = 0; i < params.size(); ++i) {
    url += (i == 0 ? '?' : '&') + percent_encoded(params[i].first) + '=' + percent_encoded(params[i].second);
  }
  harness().open(url);
}

Log page_log() {
  return browser()
      .execute_script("return window.__log;", nlohmann::json::array())
      .get<std::vector<std::string>>();
}

StatusFolder::StatusFolder() {
  fakes::WorkFolder::write(kStatusFile, "BOT_STATUS: running\nTRADE_STATUS: active\nBALANCE: 100\n");
}

std::string StatusFolder::trade_status() const {
  return fakes::trade_status_in(kStatusFile);
}

void expect_page_failure_stop(const PageOperation& operation, const std::string& console_text,
                              const std::string& box_text) {
  StatusFolder folder;
  fakes::FakeOperator op;
  op.watched_status_file = kStatusFile;
  std::ostringstream console;
  try {
    operation(op, console);
    ADD_FAILURE() << "the operation returned; expected the page-failure stop";
  } catch (const PageFailure& stop) {
    EXPECT_EQ(stop.console_text(), console_text);
    EXPECT_EQ(stop.box_text(), box_text);
  }
  EXPECT_EQ(console.str(), console_text + "\n");
  // The session shows the box and writes "stop"; the page only reports.
  EXPECT_TRUE(op.calls.empty());
  EXPECT_EQ(folder.trade_status(), "active");
}

}  // namespace velmora::page::testing
