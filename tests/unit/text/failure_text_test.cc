#include "text/failure_text.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>

namespace velmora::text {
namespace {

struct NotAStandardException {};

TEST(Describe, GivesWhatAStandardExceptionSaysAndNamesAnythingElseAsUnknown) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    std::string described;
  } cases[] = {
      {"runtime_error, line breaks kept", std::make_exception_ptr(std::runtime_error("first\nsecond\r\n")),
       "first\nsecond\r\n"},
      {"a subclass seen through std::exception",
       std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::permission_denied), "open")),
       std::system_error(std::make_error_code(std::errc::permission_denied), "open").what()},
      {"an int", std::make_exception_ptr(7), "an unknown failure"},
      {"a class of its own", std::make_exception_ptr(NotAStandardException{}), "an unknown failure"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(c.failure), c.described) << c.name;
}

}  // namespace
}  // namespace velmora::text
