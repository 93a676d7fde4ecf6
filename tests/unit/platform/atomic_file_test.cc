#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

// The cap is the largest size read: a file of exactly max_bytes is read whole, one byte more is refused,
// whether the size shows beforehand or only in the reading (a file of /proc tells no size).
TEST(ReadFile, AFileOfExactlyTheCapIsReadAndOneByteMoreIsRefused) {
  Scratch scratch;
  std::vector<std::filesystem::path> files;
  for (const std::size_t size : {0u, 5u, 64u * 1024u + 3u}) {
    files.push_back(scratch.path() / ("bytes-" + std::to_string(size)));
    replace_file(files.back(), std::string(size, 'x'));
  }
#ifdef __linux__
  files.emplace_back("/proc/self/cmdline");
#endif
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    const std::string whole = read_file(file);
    EXPECT_EQ(read_file(file, whole.size()), whole);
    if (whole.empty()) continue;
    try {
      read_file(file, whole.size() - 1);
      ADD_FAILURE() << "a file one byte over the cap was read";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("more than the " + std::to_string(whole.size() - 1) + " bytes"),
                std::string::npos)
          << e.what();
    }
  }
}

#ifndef _WIN32
// The heartbeat's kind of file: what stands at its name is replaced or refused, never written through, so
// a link placed there cannot make the agent overwrite the file it leads to.
TEST(ReplaceOwnFile, ALinkAtTheNameIsReplacedItselfAndWhatItLeadsToIsLeftAlone) {
  Scratch scratch;
  const std::filesystem::path own = scratch.path() / "agent_heartbeat.txt";
  const std::filesystem::path elsewhere = scratch.path() / "journal.csv";
  replace_file(elsewhere, "the operator's rows\n");
  for (const auto& [name, leads_to] : std::vector<std::pair<std::string, std::filesystem::path>>{
           {"a link to a file", elsewhere},
           {"a link to nothing", scratch.path() / "absent.txt"},
           {"a link to a folder", scratch.path()}}) {
    SCOPED_TRACE(name);
    std::filesystem::create_symlink(leads_to, own);
    replace_own_file(own, "STATE: trading\n");
    EXPECT_FALSE(std::filesystem::is_symlink(own));
    EXPECT_EQ(on_disk(own), "STATE: trading\n");
    EXPECT_EQ(on_disk(elsewhere), "the operator's rows\n");
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "absent.txt"));
    std::filesystem::remove(own);
  }
  EXPECT_EQ(names_in(scratch.path()).size(), 1u) << "a temporary file was left behind";
}

TEST(ReplaceOwnFile, AFolderOrFifoAtTheNameIsRefusedNamingItAndLeftAsItWas) {
  Scratch scratch;
  const std::filesystem::path folder = scratch.path() / "as a folder";
  std::filesystem::create_directory(folder);
  const std::filesystem::path fifo = scratch.path() / "as a fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& [own, kind] : std::vector<std::pair<std::filesystem::path, std::string>>{
           {folder, "it is a folder"}, {fifo, "it is a FIFO"}}) {
    try {
      replace_own_file(own, "STATE: trading\n");
      ADD_FAILURE() << "no refusal for " << kind;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(own.string()), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(kind), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_EQ(names_in(scratch.path()).size(), 2u) << "a temporary file was left behind";
}
#endif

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
