#include "coordination/status_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "coordination/pause.h"
#include "coordination/status_text.h"
#include "fakes/work_folder.h"
#include "platform/line_end.h"

namespace velmora::coordination {
namespace {

using fakes::WorkFolder;
using namespace std::string_literals;

std::string ended(std::string_view line) {
  return std::string(line) + std::string(platform::kLineEnd);
}

class StatusFile : public ::testing::Test {
 protected:
  WorkFolder folder;
};

TEST_F(StatusFile, WritingKeepsTheControllersLinesAndLeavesNothingBeside) {
  WorkFolder::write(kStatusFile, "BOT_NAME: velmora\r\nTRADE_STATUS: resume\r\nLANG: en");
  update_trade_status("idle");
  EXPECT_EQ(WorkFolder::read(kStatusFile),
            ended("BOT_NAME: velmora") + ended("TRADE_STATUS: idle") + "LANG: en");
  update_trade_status("hold_pause");
  EXPECT_FALSE(resume_requested());
  EXPECT_FALSE(pause_requested());
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) files.push_back(entry.path().filename());
  EXPECT_EQ(files, std::vector<std::filesystem::path>{kStatusFile});
}

TEST_F(StatusFile, AMissingFileIsAnErrorNamingItAndIsNeverCreated) {
  try {
    update_trade_status("stop");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("default_values.txt"), std::string::npos) << e.what();
  }
  EXPECT_THROW(pause_requested(), std::runtime_error);
  EXPECT_THROW(resume_requested(), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(kStatusFile));
}

TEST_F(StatusFile, AFileThatCannotBeReadFailsWithoutDamage) {
  std::filesystem::create_directory(kStatusFile);
  EXPECT_THROW(update_trade_status("stop"), std::runtime_error);
  EXPECT_THROW(pause_requested(), std::runtime_error);
  EXPECT_THROW(resume_requested(), std::runtime_error);
  EXPECT_TRUE(std::filesystem::is_directory(kStatusFile));
}

TEST_F(StatusFile, TheResumeCheckOfTheHoldNamesAFileItCannotRead) {
  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"missing", [] {}},
      {"a folder", [] { std::filesystem::create_directory(kStatusFile); }},
      {"UTF-16", [] { WorkFolder::write(kStatusFile, "\xFF\xFET\0R\0"s); }},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(kStatusFile);
    c.make();
    try {
      resume_requested();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("default_values.txt"), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
  std::filesystem::remove_all(kStatusFile);
  WorkFolder::write(kStatusFile, "A: 1\r\nTRADE_STATUS: resume\r\n");
  EXPECT_TRUE(resume_requested());
}

TEST_F(StatusFile, ReadsTheFileAfreshOnEveryCall) {
  WorkFolder::write(kStatusFile, "TRADE_STATUS: pause\n");
  EXPECT_TRUE(pause_requested());
  WorkFolder::write(kStatusFile, "TRADE_STATUS: resume\n");
  EXPECT_FALSE(pause_requested());
  EXPECT_TRUE(resume_requested());
  update_trade_status("hold_pause");  // an earlier "resume" is lost, as the controller knows
  EXPECT_FALSE(resume_requested());
}

TEST(RewriteRule, RebuildsFromAControllersWriteThatLandsMeanwhile) {
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    std::optional<std::string> rebuilt;
    std::size_t reads_used;
  } cases[] = {
      {"nothing changes",
       {"A: 1\nTRADE_STATUS: resume\n", "A: 1\nTRADE_STATUS: resume\n"},
       ended("A: 1") + ended("TRADE_STATUS: idle"),
       2},
      {"the controller asks for a pause meanwhile",
       {"TRADE_STATUS: resume\n", "TRADE_STATUS: pause\nB: 2\n", "TRADE_STATUS: pause\nB: 2\n"},
       ended("TRADE_STATUS: idle") + ended("B: 2"),
       3},
      {"a byte-order mark stays",
       {"\xEF\xBB\xBFTRADE_STATUS: resume\n", "\xEF\xBB\xBFTRADE_STATUS: resume\n"},
       "\xEF\xBB\xBF" + ended("TRADE_STATUS: idle"),
       2},
      {"no TRADE_STATUS line: nothing to write", {"A: 1\n"}, std::nullopt, 1},
      {"the line vanishes meanwhile", {"TRADE_STATUS: resume\n", ""}, std::nullopt, 2},
  };
  for (const Case& c : cases) {
    std::size_t next = 0;
    const std::optional<std::string> rebuilt =
        rebuild_trade_status("idle", [&] { return inspect_status_text(c.reads.at(next++)); });
    EXPECT_EQ(rebuilt, c.rebuilt) << c.what;
    EXPECT_EQ(next, c.reads_used) << c.what;
  }
  // A controller that never stops writing does not hold the agent up: the newest content is written.
  int reads = 0;
  const std::optional<std::string> rebuilt = rebuild_trade_status("idle", [&] {
    return inspect_status_text("N: " + std::to_string(reads++) + "\nTRADE_STATUS: pause\n");
  });
  EXPECT_EQ(rebuilt, ended("N: " + std::to_string(reads - 1)) + ended("TRADE_STATUS: idle"));
}

TEST(StatusText, TellsEncodingMarkAndLineEnds) {
  struct Case {
    std::string bytes;
    TextEncoding encoding;
    bool mark;
    LineEnds line_ends;
    std::string body;
  } cases[] = {
      {"TRADE_STATUS: pause\n", TextEncoding::utf8, false, LineEnds::lf, "TRADE_STATUS: pause\n"},
      {"\xEF\xBB\xBFTRADE_STATUS: pause\r\nA: 1\r\n", TextEncoding::utf8, true, LineEnds::crlf,
       "TRADE_STATUS: pause\r\nA: 1\r\n"},
      {"A: 1\rB: 2\n", TextEncoding::utf8, false, LineEnds::mixed, "A: 1\rB: 2\n"},
      {"A: 1\rB: 2", TextEncoding::utf8, false, LineEnds::cr, "A: 1\rB: 2"},
      {"", TextEncoding::utf8, false, LineEnds::none, ""},
      {"\xEF\xBB\xBF", TextEncoding::utf8, true, LineEnds::none, ""},
      // A stray zero byte in a controller's line is not UTF-16.
      {"A: 1\0"
       "2\nTRADE_STATUS: x\n"s,
       TextEncoding::utf8, false, LineEnds::lf,
       "A: 1\0"
       "2\nTRADE_STATUS: x\n"s},
      {"\xFF\xFET\0S\0"s, TextEncoding::utf16_little_endian, false, LineEnds::none, ""},
      {"\xFE\xFF\0T\0S"s, TextEncoding::utf16_big_endian, false, LineEnds::none, ""},
      {"T\0R\0:\0 \0p\0\n\0"s, TextEncoding::utf16_little_endian, false, LineEnds::none, ""},
      {"\0T\0R\0:\0 \0p\0\n"s, TextEncoding::utf16_big_endian, false, LineEnds::none, ""},
  };
  for (const Case& c : cases) {
    const StatusText text = inspect_status_text(c.bytes);
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(text.encoding, c.encoding) << encoding_name(text.encoding);
    EXPECT_EQ(text.byte_order_mark, c.mark);
    EXPECT_EQ(text.line_ends, c.line_ends) << line_ends_name(text.line_ends);
    EXPECT_EQ(text.body, c.body);
  }
}

// Notices said while it lives, in order.
class Notices {
 public:
  std::vector<std::string> said;

 private:
  StatusNoticeScope scope_{[this](const std::string& line) { said.push_back(line); }};
};

TEST_F(StatusFile, AByteOrderMarkIsReadPastAndKept) {
  Notices notices;
  WorkFolder::write(kStatusFile, "\xEF\xBB\xBFTRADE_STATUS: pause\r\nBOT_NAME: velmora\r\n");
  EXPECT_TRUE(pause_requested());
  update_trade_status("resume");
  EXPECT_EQ(WorkFolder::read(kStatusFile),
            "\xEF\xBB\xBF" + ended("TRADE_STATUS: resume") + ended("BOT_NAME: velmora"));
  EXPECT_TRUE(resume_requested());
  EXPECT_TRUE(notices.said.empty());
}

TEST_F(StatusFile, UTF16IsRefusedByNameAndLeftAlone) {
  const std::string little_endian =
      "\xFF\xFET\0R\0A\0D\0E\0_\0S\0T\0A\0T\0U\0S\0:\0 \0p\0a\0u\0s\0e\0\r\0\n\0"s;
  const std::string big_endian_without_mark =
      "\0T\0R\0A\0D\0E\0_\0S\0T\0A\0T\0U\0S\0:\0 \0p\0a\0u\0s\0e\0\n"s;
  for (const std::string& content : {little_endian, big_endian_without_mark}) {
    WorkFolder::write(kStatusFile, content);
    for (const auto& operation :
         std::vector<std::function<void()>>{[] { update_trade_status("stop"); }, [] { pause_requested(); }}) {
      try {
        operation();
        ADD_FAILURE() << "no error";
      } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("'default_values.txt'"), std::string::npos) << message;
        EXPECT_NE(message.find("UTF-16"), std::string::npos) << message;
        EXPECT_NE(message.find("save it as UTF-8"), std::string::npos) << message;
      }
    }
    EXPECT_THROW(resume_requested(), std::runtime_error);
    EXPECT_EQ(WorkFolder::read(kStatusFile), content);
  }
}

TEST_F(StatusFile, AFileWithoutAStatusLineIsReadAgainThenLeftAsItIsAndSaidOnce) {
  Notices notices;
  for (const char* content : {"", "BOT_NAME: velmora\n", "BOT_NAME: velmora"}) {
    WorkFolder::write(kStatusFile, content);
    const auto started = std::chrono::steady_clock::now();
    update_trade_status("stop");
    EXPECT_GE(std::chrono::steady_clock::now() - started, kHalfWrittenPatience * 9 / 10);
    EXPECT_EQ(WorkFolder::read(kStatusFile), content);
  }
  ASSERT_EQ(notices.said.size(), 1u);
  EXPECT_EQ(notices.said[0],
            "the status file 'default_values.txt' has no TRADE_STATUS line, so \"stop\" was not written and "
            "the file is left as it is; the agent writes statuses only into a TRADE_STATUS line");
  EXPECT_FALSE(pause_requested());
  EXPECT_EQ(notices.said.size(), 2u);
  EXPECT_EQ(notices.said[1],
            "the status file 'default_values.txt' has no TRADE_STATUS line, so no pause can be asked for "
            "through it");
}

TEST_F(StatusFile, AControllersWriteCaughtHalfWayIsWaitedFor) {
  Notices notices;
  struct Case {
    const char* what;
    std::function<void()> act;  // what the test does before the controller finishes its write
  } cases[] = {
      {"a status write", [] { update_trade_status("idle"); }},
      {"a pause check", [] { EXPECT_TRUE(pause_requested()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkFolder::write(kStatusFile, "BOT_NAME: velmora\n");  // truncated and half rewritten
    std::thread controller([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      WorkFolder::write(kStatusFile, "BOT_NAME: velmora\nTRADE_STATUS: pause\n");
    });
    c.act();
    controller.join();
  }
  EXPECT_EQ(WorkFolder::read(kStatusFile), "BOT_NAME: velmora\nTRADE_STATUS: pause\n");
  EXPECT_TRUE(notices.said.empty());
}

TEST_F(StatusFile, AReaderHoldingTheFileNeverGetsAStaleRetryBack) {
  // A reader that keeps the file open blocks a rename on Windows for as long as it holds it; each retry
  // reads the file again, so the line the controller added meanwhile survives. Elsewhere the rename goes
  // through at once and the controller's in-place write simply follows it.
  Notices notices;
  WorkFolder::write(kStatusFile, "TRADE_STATUS: resume\n");
  std::ifstream reader(kStatusFile, std::ios::binary);
  std::thread controller([&reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
      std::ofstream in_place(kStatusFile, std::ios::binary | std::ios::trunc);
      in_place << "TRADE_STATUS: pause\nADDED: 1\n";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    reader.close();
  });
  update_trade_status("idle");
  controller.join();
  EXPECT_NE(WorkFolder::read(kStatusFile).find("ADDED: 1"), std::string::npos)
      << WorkFolder::read(kStatusFile);
  EXPECT_TRUE(notices.said.empty());
}

class Pause : public ::testing::Test {
 protected:
  Sleeper sleeper() {
    return [this](std::chrono::milliseconds duration) {
      sleeps.push_back(duration);
      statuses_at_sleep.push_back(std::filesystem::exists(kStatusFile) ? WorkFolder::read(kStatusFile) : "");
      if (on_sleep) on_sleep(sleeps.size());
    };
  }
  PauseNotice notice() {
    return [this](const std::string& message) {
      notices.push_back(message);
      if (on_notice) on_notice();
    };
  }
  WorkFolder folder;
  std::vector<std::chrono::milliseconds> sleeps;
  std::vector<std::string> statuses_at_sleep;
  std::vector<std::string> notices;
  std::function<void(std::size_t)> on_sleep;
  std::function<void()> on_notice;
};

TEST_F(Pause, NoRequestReturnsAtOnceAndWritesNothing) {
  for (const char* content : {"TRADE_STATUS: resume\n", "TRADE_STATUS: hold_pause\n", "TRADE_STATUS: idle\n",
                              "TRADE_STATUS: Pause\n", "X: pause\n", "TRADE_STATUS : pause\n", "",
                              "A: 1\n\nTRADE_STATUS: stop\r\n"}) {
    WorkFolder::write(kStatusFile, content);
    launch_pause_status(notice(), sleeper());
    EXPECT_EQ(WorkFolder::read(kStatusFile), content);
  }
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(Pause, ARequestShowsTheNoticeThenHoldsUntilResume) {
  WorkFolder::write(kStatusFile, "BOT_NAME: velmora\nTRADE_STATUS: pause  \n");
  on_notice = [] { EXPECT_EQ(WorkFolder::read(kStatusFile), "BOT_NAME: velmora\nTRADE_STATUS: pause  \n"); };
  on_sleep = [](std::size_t n) {
    if (n == 3) WorkFolder::write(kStatusFile, "BOT_NAME: velmora\nTRADE_STATUS: resume\n");
  };
  launch_pause_status(notice(), sleeper());
  EXPECT_EQ(notices, std::vector<std::string>{"Trading has been paused."});
  EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(1000)));
  EXPECT_EQ(statuses_at_sleep.front(), ended("BOT_NAME: velmora") + ended("TRADE_STATUS: hold_pause"));
  // The controller's "resume" stays: nothing is written after the hold.
  EXPECT_EQ(WorkFolder::read(kStatusFile), "BOT_NAME: velmora\nTRADE_STATUS: resume\n");
}

TEST_F(Pause, AResumeWrittenWhileTheNoticeIsUpIsOverwritten) {
  WorkFolder::write(kStatusFile, "TRADE_STATUS: pause\n");
  on_notice = [] { WorkFolder::write(kStatusFile, "TRADE_STATUS: resume\n"); };
  on_sleep = [](std::size_t n) {
    if (n == 1) WorkFolder::write(kStatusFile, "TRADE_STATUS: resume\n");
  };
  launch_pause_status(notice(), sleeper());
  EXPECT_EQ(sleeps.size(), 1u);
}

TEST_F(Pause, TheHoldPollsAtOnceAndCountsAMissingFileAsNoResume) {
  WorkFolder::write(kStatusFile, "TRADE_STATUS: resume\n");
  hold_until_resume(sleeper());
  EXPECT_TRUE(sleeps.empty());  // no delay before the first poll

  WorkFolder::write(kStatusFile, "TRADE_STATUS: hold_pause\n");
  on_sleep = [](std::size_t n) {
    if (n == 1) std::filesystem::remove(kStatusFile);
    if (n == 4) WorkFolder::write(kStatusFile, "TRADE_STATUS: resume: now\nTRADE_STATUS:resume\n");
    if (n == 5) WorkFolder::write(kStatusFile, "X: 1\nTRADE_STATUS: resume\n");
  };
  hold_until_resume(sleeper());
  EXPECT_EQ(sleeps.size(), 5u);
}

TEST_F(Pause, AFileThatStaysUnreadableWhileHeldIsSaidOnce) {
  struct Case {
    const char* what;
    int unreadable_polls;
    std::size_t notices;
  } cases[] = {
      {"briefly missing while the controller replaces it", kLastingReadFailures - 1, 0},
      {"missing for good, then back", kLastingReadFailures * 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Notices notices;
    sleeps.clear();
    std::filesystem::remove(kStatusFile);
    on_sleep = [&c](std::size_t n) {
      if (static_cast<int>(n) == c.unreadable_polls) WorkFolder::write(kStatusFile, "TRADE_STATUS: resume\n");
    };
    hold_until_resume(sleeper());
    EXPECT_EQ(sleeps.size(), static_cast<std::size_t>(c.unreadable_polls));
    ASSERT_EQ(notices.said.size(), c.notices);
    if (c.notices > 0) {
      EXPECT_EQ(notices.said[0],
                "the status file 'default_values.txt' does not exist; still waiting for \"resume\" in it");
    }
  }
}

TEST_F(Pause, FailuresAtTheCheckOrOfTheNoticePassUp) {
  EXPECT_THROW(launch_pause_status(notice(), sleeper()), std::runtime_error);  // no status file
  WorkFolder::write(kStatusFile, "TRADE_STATUS: pause\n");
  on_notice = [] { throw std::runtime_error("the notice could not be shown"); };
  EXPECT_THROW(launch_pause_status(notice(), sleeper()), std::runtime_error);
  EXPECT_EQ(WorkFolder::read(kStatusFile), "TRADE_STATUS: pause\n");  // no "hold_pause" after a failed notice
  EXPECT_TRUE(sleeps.empty());
}

// What the controller may leave under the status file's name that is no file to rewrite: each is
// refused by name at the first read or write, nothing waits on it, and it stays as it was.
TEST_F(StatusFile, WhatIsNoRegularFileOrIsTooLargeIsRefusedByNameAndLeftAlone) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* reason;
  };
  const std::string oversized(kMaxStatusFileBytes - 20, 'x');
  const std::vector<Case> cases{
      {"a folder", [] { fs::create_directory(kStatusFile); }, "folder"},
      {"a file above the size cap",
       [&] { WorkFolder::write(kStatusFile, "TRADE_STATUS: pause\n" + oversized + "\n"); }, "bytes"},
#ifndef _WIN32
      // Opening a FIFO for reading waits for a writer that never comes.
      {"a FIFO", [] { ASSERT_EQ(::mkfifo(kStatusFile.c_str(), 0644), 0); }, "FIFO"},
      // Reading a device through a link would never end.
      {"a link to a device", [] { fs::create_symlink("/dev/zero", kStatusFile); }, "device"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const auto before = fs::symlink_status(kStatusFile).type();
    const auto size = fs::is_regular_file(kStatusFile) ? fs::file_size(kStatusFile) : 0;
    for (const std::function<void()>& use : std::vector<std::function<void()>>{
             [] { update_trade_status("idle"); }, [] { pause_requested(); }, [] { read_status_file(); }}) {
      try {
        use();
        ADD_FAILURE() << "no error";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("default_values.txt"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
      }
    }
    EXPECT_THROW(resume_requested(), std::runtime_error);
    EXPECT_EQ(fs::symlink_status(kStatusFile).type(), before);
    if (size != 0) {
      EXPECT_EQ(fs::file_size(kStatusFile), size);
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(".")) files.push_back(entry.path().filename());
    EXPECT_EQ(files, std::vector<fs::path>{kStatusFile});
    fs::remove_all(kStatusFile);
  }
}

// A controller that keeps its file elsewhere and links it in must go on seeing the agent's writes
// (and the agent its "resume"), so the link is written through and stays a link.
TEST_F(StatusFile, ALinkedFileIsWrittenThroughAndTheLinkStays) {
  namespace fs = std::filesystem;
  fs::create_directories("real");
  WorkFolder::write("real/status.txt", "BOT_NAME: velmora\nTRADE_STATUS: resume\n");
  fs::create_directory("work");
  const fs::path linked = "work/default_values.txt";
  const fs::path target = (fs::path("..") / "real" / "status.txt").make_preferred();
#ifdef _WIN32
  // The C++ library here makes no links; Windows itself does, also unprivileged.
  if (!::CreateSymbolicLinkW(linked.c_str(), fs::absolute("real/status.txt").make_preferred().c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
    GTEST_SKIP() << "no symbolic links here: error " << ::GetLastError();
#else
  fs::create_symlink(target, linked);
#endif
  std::string through;
  try {
    through = WorkFolder::read(linked);
  } catch (const std::exception& e) {
    // Wine makes such links but cannot read through them; its own links are tried by the Wine scenarios.
    GTEST_SKIP() << "a link made here cannot be read through: " << e.what();
  }
  ASSERT_EQ(through, WorkFolder::read("real/status.txt"));
  update_trade_status("hold_pause", linked);
#ifndef _WIN32
  EXPECT_TRUE(fs::is_symlink(linked));  // Wine shows its links as the files they lead to
#endif
  EXPECT_EQ(WorkFolder::read("real/status.txt"),
            ended("BOT_NAME: velmora") + ended("TRADE_STATUS: hold_pause"));
  // The controller's release, written into its own file, reaches the agent through the link.
  WorkFolder::write("real/status.txt", "BOT_NAME: velmora\nTRADE_STATUS: resume\n");
  EXPECT_TRUE(resume_requested(linked));
  for (const char* folder : {"real", "work"}) {
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << folder;
  }
}

}  // namespace
}  // namespace velmora::coordination
