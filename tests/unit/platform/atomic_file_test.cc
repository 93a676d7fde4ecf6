#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "coordination/status_file.h"
#include "unit/platform/scratch.h"

namespace velmora::platform {
namespace {

using coordination::update_trade_status;
using testing::Scratch;

std::vector<std::filesystem::path> names_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  return names;
}

std::string on_disk(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes go to disk exactly: no text-mode translation of line ends, nothing cut at a NUL.
TEST(ReplaceFile, WritesTheContentByteForByte) {
  Scratch scratch;
  const std::filesystem::path target = scratch.path() / "default_values.txt";
  const std::string large(3 * 1024 * 1024 + 17, 'x');
  for (const std::string& content :
       std::vector<std::string>{"TRADE_STATUS: pause\n", "A: 1\r\nB: 2\r\n", "lone\rcarriage",
                                std::string("nul\0inside", 10), "Zoë Ärnström ✓", "", large}) {
    replace_file(target, content);
    EXPECT_EQ(on_disk(target), content) << content.substr(0, 40);
    EXPECT_EQ(read_file(target), content) << content.substr(0, 40);
  }
  EXPECT_EQ(names_in(scratch.path()), std::vector<std::filesystem::path>{"default_values.txt"});
}

// A controller that keeps the status file open for reading must not stop the agent's writes: the
// replacement waits for it or, when it holds on for good, rewrites the content in place.
TEST(ReplaceFile, SucceedsWhileAnotherHandleHoldsTheFileOpenForReading) {
  Scratch scratch;
  const std::filesystem::path target = scratch.path() / "default_values.txt";
  for (const auto held : {std::chrono::milliseconds(300), std::chrono::milliseconds::max()}) {
    replace_file(target, "TRADE_STATUS: resume\n");
    auto reader = std::make_unique<std::ifstream>(target, std::ios::binary);
    ASSERT_TRUE(reader->is_open());
    std::thread release;
    if (held != std::chrono::milliseconds::max()) {
      release = std::thread([&reader, held] {
        std::this_thread::sleep_for(held);
        reader->close();
      });
    }
    replace_file(target, "TRADE_STATUS: pause\n");
    if (release.joinable()) release.join();
    EXPECT_EQ(read_file(target), "TRADE_STATUS: pause\n");
    EXPECT_EQ(names_in(scratch.path()), std::vector<std::filesystem::path>{"default_values.txt"});
    reader.reset();
  }
}

TEST(ReplaceFile, ReadingDoesNotStandInTheWayOfAReplacement) {
  Scratch scratch;
  const std::filesystem::path target = scratch.path() / "default_values.txt";
  replace_file(target, "first");
  for (int round = 0; round < 20; ++round) {
    EXPECT_EQ(read_file(target).size(), 5u);
    replace_file(target, round % 2 == 0 ? "secnd" : "third");
  }
  EXPECT_EQ(read_file(target), "third");
}

TEST(ReplaceFile, FailsNamingTheFileAndLeavesNothingBehind) {
  Scratch scratch;
  const std::filesystem::path folder_target = scratch.path() / "a folder";
  std::filesystem::create_directory(folder_target);
  const std::filesystem::path missing_parent = scratch.path() / "missing" / "default_values.txt";
  for (const auto& [target, named] : std::vector<std::pair<std::filesystem::path, std::string>>{
           {folder_target, "a folder"}, {missing_parent, "missing"}}) {
    try {
      replace_file(target, "TRADE_STATUS: stop\n");
      ADD_FAILURE() << "no error for " << named;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder_target));
  EXPECT_EQ(names_in(scratch.path()), std::vector<std::filesystem::path>{"a folder"});
}

TEST(ReadFile, AMissingFileOrAFolderIsAnErrorNamingIt) {
  Scratch scratch;
  for (const char* name : {"absent.txt", "."}) {
    const std::filesystem::path file = scratch.path() / name;
    try {
      read_file(file);
      ADD_FAILURE() << "no error for " << name;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("velmora-platform-"), std::string::npos) << e.what();
    }
  }
}

// The status file as the controller sees it: Windows tools expect CR LF, so every line the agent
// writes ends with it there; elsewhere lines end with LF.
TEST(StatusWrite, EndsEveryLineTheWayTheSystemDoes) {
#ifdef _WIN32
  const std::string end = "\r\n";
#else
  const std::string end = "\n";
#endif
  Scratch scratch(u8"Zoë");
  const std::filesystem::path status = scratch.path() / "default_values.txt";
  for (const std::string& controllers :
       {std::string("BOT_NAME: velmora\nTRADE_STATUS: resume\nLANG: en\n"),
        std::string("BOT_NAME: velmora\r\nTRADE_STATUS: resume\r\nLANG: en\r\n")}) {
    replace_file(status, controllers);
    update_trade_status("pause", status);
    EXPECT_EQ(on_disk(status), "BOT_NAME: velmora" + end + "TRADE_STATUS: pause" + end + "LANG: en" + end);
  }
}

}  // namespace
}  // namespace velmora::platform
