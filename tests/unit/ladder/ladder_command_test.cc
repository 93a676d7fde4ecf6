// velmora-ladder as a process: it takes its settings from its own environment.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velmora {
namespace {

TEST(LadderCommand, TheCommandReadsItsProcessEnvironment) {
  const char* binary_dir = std::getenv("VELMORA_BINARY_DIR");
  ASSERT_NE(binary_dir, nullptr);
  struct Case {
    std::string env;
    int status;
    std::string shown;
  };
  for (const Case& c : {Case{"TIME_PERIOD=M1 TRADE_CAPITAL=10 'STACK_METHOD=Mart X'", 0,
                             "     3          9.47         17.18"},
                        Case{"", 2, ""}}) {
    SCOPED_TRACE(c.env);
    const std::string command = "env -i " + c.env + " '" + binary_dir + "/velmora-ladder' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) printed.append(buffer, n);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_NE(printed.find(c.shown), std::string::npos) << printed;
    if (c.status != 0) {
      EXPECT_EQ(printed, "");
    }
  }
}

}  // namespace
}  // namespace velmora
