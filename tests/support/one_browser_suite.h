// A test suite whose cases share one headless browser, started before the first case and stopped after
// the last, with the suite's fixture page loaded fresh for each case.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support/browser_harness.h"

namespace velmora::testing {

// Suite names its page in tests/fixtures as a public `static constexpr const char* kPage`.
template <typename Suite>
class OneBrowserSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { harness_ = std::make_unique<BrowserHarness>(Suite::kPage); }
  static void TearDownTestSuite() { harness_.reset(); }
  void SetUp() override { harness_->open(Suite::kPage); }

  webdriver::Session& session() { return harness_->session(); }

  inline static std::unique_ptr<BrowserHarness> harness_;
};

}  // namespace velmora::testing
