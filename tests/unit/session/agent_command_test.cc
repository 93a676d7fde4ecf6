// velmora-agent as a process with a setting it cannot use: it ends at once with exit status 2 and one line
// naming the setting, before it waits for a browser (none listens here), and leaves the status file as it
// was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/scratch_folder.h"

namespace velmora {
namespace {

std::string read_whole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(AgentCommand, ASettingItCannotUseEndsItBeforeItWaitsForTheBrowser) {
  const char* binary_dir = std::getenv("VELMORA_BINARY_DIR");
  ASSERT_NE(binary_dir, nullptr);
  struct Case {
    std::string env;
    std::string line;
  } cases[] = {
      {"TRADE_CAPITAL=100",
       "velmora-agent: TIME_PERIOD is not set; it must be one of S5, S15, S30, M1, M3, M5, M30, H1, H4, the "
       "expiry of every trade\n"},
      {"TIME_PERIOD=m1",
       "velmora-agent: TIME_PERIOD is set to \"m1\", but it must be one of S5, S15, S30, M1, M3, M5, M30, "
       "H1, "
       "H4 (exactly, in capitals); did you mean M1?\n"},
      {"TIME_PERIOD=M1 TRADE_AMOUNT=1.0000001",
       "velmora-agent: TRADE_AMOUNT is set to \"1.0000001\", but the base stake is money, in whole cents: "
       "1.0000001 is finer than a cent\n"},
      {"TIME_PERIOD=M1 MAX_SESSION_LOSS=lots",
       "velmora-agent: MAX_SESSION_LOSS is set to \"lots\", which is not a number\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    const testing::ScratchFolder folder(u8"agent-command");
    const std::string status = "BOT_NAME: velmora\nTRADE_STATUS: resume\n";
    std::ofstream(folder.path() / "default_values.txt", std::ios::binary) << status;
    const std::string command = "cd '" + folder.path().string() + "' && env -i HOME='" +
                                folder.path().string() + "' " + c.env + " '" + binary_dir +
                                "/velmora-agent' >out.txt 2>err.txt </dev/null";
    const auto started = std::chrono::steady_clock::now();
    const int result = std::system(command.c_str());
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(WIFEXITED(result));
    EXPECT_EQ(WEXITSTATUS(result), 2);
    // The wait for a browser that does not listen is 30 s; the refusal comes before it.
    EXPECT_LT(took, std::chrono::seconds(15));
    EXPECT_EQ(read_whole(folder.path() / "err.txt"), c.line);
    EXPECT_EQ(read_whole(folder.path() / "out.txt"), "");
    EXPECT_EQ(read_whole(folder.path() / "default_values.txt"), status);
  }
}

}  // namespace
}  // namespace velmora
