// Unpacking archives made in the test: honest ones laid out in the driver folder, hostile ones refused
// with nothing written outside their target.
#include "browser/archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "browser/driver_download.h"
#include "browser/driver_folder.h"
#include "browser/file_name_case.h"
#include "platform/driver_names.h"
#include "support/scratch_folder.h"
#include "support/zip_builder.h"
#include "unit/platform/scratch.h"

namespace velmora::browser {
namespace {
namespace fs = std::filesystem;
using testing::read_bytes;
using testing::ScratchFolder;
using testing::write_bytes;
using testing::write_zip;
using testing::ZipEntry;

// Every path under root, relative, folders included.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    paths.insert(entry.path().lexically_relative(root).generic_string());
  }
  return paths;
}

void set_le32(std::string& bytes, size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// Makes every size field of the archive's entry number index claim size bytes.
void claim_size(const fs::path& file, std::uint32_t size, int index = 0) {
  std::string bytes = read_bytes(file);
  size_t local = bytes.find("PK\x03\x04");
  size_t central = bytes.find("PK\x01\x02");
  for (int i = 0; i < index; ++i) {
    local = bytes.find("PK\x03\x04", local + 4);
    central = bytes.find("PK\x01\x02", central + 4);
  }
  set_le32(bytes, local + 22, size);
  set_le32(bytes, central + 24, size);
  write_bytes(file, bytes);
}

// Execute permissions exist where paths use "/"; elsewhere every file counts as executable here.
bool is_executable(const fs::path& file) {
  if (fs::path::preferred_separator != '/') return fs::is_regular_file(file);
  return (fs::status(file).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

TEST(EntryNames, RefusesEveryNameThatCouldLeaveTheTarget) {
  const std::vector<std::string> refused = {
      "",      "../x",          "a/../../x", "/abs", "C:\\x", "C:x",  "a\\..\\b",
      "a/./b", "./a",           "a//b",      "..",   ".",     "x/..", std::string("a\0b", 3),
      "a\nb",  "//server/share"};
  for (const std::string& name : refused) {
    EXPECT_THROW(checked_entry_path(name), std::runtime_error) << name;
  }
  EXPECT_EQ(checked_entry_path("chromedriver-linux64/chromedriver"),
            fs::path("chromedriver-linux64/chromedriver"));
  EXPECT_EQ(checked_entry_path("Driver_Notes/"), fs::path("Driver_Notes"));
  EXPECT_EQ(checked_entry_path("a..b/c.d"), fs::path("a..b/c.d"));
}

// Names that Windows turns into a device or into another file's name, wherever they stand.
TEST(EntryNames, RefusesWhatWindowsWouldReadAsAnotherName) {
  struct Case {
    std::string name;
    const char* reason;
  };
  for (const Case& c : {
           Case{"CON", "device name"},
           Case{"top/nul", "device name"},
           Case{"top/NUL.txt", "device name"},
           Case{"aux.tar.gz", "device name"},
           Case{"Prn/x", "device name"},
           Case{"com1", "device name"},
           Case{"top/LPT9.log", "device name"},
           Case{"CON .txt", "device name"},
           Case{"conin$", "device name"},
           Case{"COM\xC2\xB9", "device name"},
           Case{"top/driver.exe.", "ends in a dot or a space"},
           Case{"top/driver.exe ", "ends in a dot or a space"},
           Case{"folder./x", "ends in a dot or a space"},
           Case{"folder /x", "ends in a dot or a space"},
       }) {
    try {
      checked_entry_path(c.name);
      ADD_FAILURE() << c.name << " passed";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
          << c.name << ": " << error.what();
    }
  }
  // Names that only look alike stay allowed.
  for (const std::string name : {"console", "nullable/x", "COM10", "LPT", "com1x.txt", "CONFIG.txt",
                                 ".hidden", "a.b.c", "auxiliary.dll"}) {
    EXPECT_NO_THROW(checked_entry_path(name)) << name;
  }
}

struct HostileArchive {
  const char* what;
  std::function<void(const fs::path& archive)> make;
  const char* reason;  // a part of the error message
};

class HostileArchives : public ::testing::TestWithParam<HostileArchive> {};

TEST_P(HostileArchives, AreRefusedWithNothingWritten) {
  const HostileArchive& c = GetParam();
  ScratchFolder scratch;
  const fs::path archive = scratch.path() / "archive.zip";
  const fs::path target = scratch.path() / "out" / "target";
  fs::create_directories(target);
  c.make(archive);
  const std::string before = read_bytes(archive);
  try {
    extract_archive(archive, target);
    ADD_FAILURE() << c.what << ": not refused";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << c.what << ": " << error.what();
  }
  EXPECT_EQ(tree(scratch.path()), (std::set<std::string>{"archive.zip", "out", "out/target"})) << c.what;
  EXPECT_EQ(read_bytes(archive), before) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Extraction, HostileArchives,
    ::testing::Values(
        HostileArchive{"parent folder",
                       [](const fs::path& a) {
                         write_zip(a, {{"ok", "1"}, {"../x", "evil"}});
                       },
                       "\"..\""},
        HostileArchive{"absolute path",
                       [](const fs::path& a) {
                         write_zip(a, {{"/abs", "evil"}});
                       },
                       "absolute"},
        HostileArchive{"drive letter",
                       [](const fs::path& a) {
                         write_zip(a, {{"C:\\x", "evil"}});
                       },
                       "colon"},
        HostileArchive{"drive letter with a slash",
                       [](const fs::path& a) {
                         write_zip(a, {{"C:/x", "evil"}});
                       },
                       "colon"},
        HostileArchive{"backslash parent",
                       [](const fs::path& a) {
                         write_zip(a, {{"a\\..\\b", "evil"}});
                       },
                       "backslash"},
        HostileArchive{"symbolic link",
                       [](const fs::path& a) {
                         write_zip(a, {{"ok", "1"}, {"link", "/etc/passwd", 0120777}});
                       },
                       "symbolic link"},
        HostileArchive{"an entry claiming 2 GB",
                       [](const fs::path& a) {
                         write_zip(a, {{"big", "small"}});
                         claim_size(a, 0x80000000u);
                       },
                       "limit"},
        HostileArchive{"10 000 entries",
                       [](const fs::path& a) {
                         std::vector<ZipEntry> entries;
                         entries.reserve(10000);
                         for (int i = 0; i < 10000; ++i) entries.push_back({"f" + std::to_string(i), ""});
                         write_zip(a, entries);
                       },
                       "10000 entries"},
        HostileArchive{"duplicate names",
                       [](const fs::path& a) {
                         write_zip(a, {{"dup1", "first"}, {"dup2", "second"}});
                         testing::patch_bytes(a, "dup2", "dup1");
                       },
                       "ZIP archive"},
        HostileArchive{"names differing only in case",
                       [](const fs::path& a) {
                         write_zip(a, {{"top/chromedriver.exe", "one"}, {"top/ChromeDriver.EXE", "two"}});
                       },
                       "twice"},
        HostileArchive{"names differing only in the case of a non-ASCII letter",
                       [](const fs::path& a) {
                         write_zip(a, {{"top/\xC3\x84.txt", "one"}, {"top/\xC3\xA4.txt", "two"}});
                       },
                       "twice"},
        HostileArchive{"a Cyrillic folder and a file differing only in case",
                       [](const fs::path& a) {
                         write_zip(a, {{"\xD0\x96", "file"}, {"\xD0\xB6/x", "inside"}});
                       },
                       "both as a file and as a folder"},
        HostileArchive{"a folder and a file differing only in case",
                       [](const fs::path& a) {
                         write_zip(a, {{"Notes", "file"}, {"notes/x", "inside"}});
                       },
                       "both as a file and as a folder"},
        HostileArchive{"a device name",
                       [](const fs::path& a) {
                         write_zip(a, {{"ok", "1"}, {"top/nul.txt", "x"}});
                       },
                       "device name"},
        HostileArchive{"a file and a folder of one name",
                       [](const fs::path& a) {
                         write_zip(a, {{"x", "file"}, {"x/y", "inside"}});
                       },
                       "both as a file and as a folder"},
        HostileArchive{"truncated archive",
                       [](const fs::path& a) {
                         write_zip(a, {{"chromedriver", std::string(5000, 'c')}});
                         const std::string bytes = read_bytes(a);
                         write_bytes(a, bytes.substr(0, bytes.size() / 2));
                       },
                       "ZIP archive"},
        HostileArchive{"an error page instead of an archive",
                       [](const fs::path& a) { write_bytes(a, "<html><body>404 Not Found</body></html>"); },
                       "ZIP archive"}));

// Which names the file system takes for one: upper-casing character by character in the Basic
// Multilingual Plane, one-to-one only.
TEST(FileNameCase, FoldsAsTheWindowsFileSystemCompares) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  for (const Case& c : {
           Case{"chromedriver.EXE", "ChromeDriver.exe", true},
           Case{"\xC3\x84.txt", "\xC3\xA4.txt", true},           // Ä, ä
           Case{"\xC3\xBF", "\xC5\xB8", true},                   // ÿ, Ÿ: far apart in the table
           Case{"\xCF\x83\xCF\x82", "\xCE\xA3\xCE\xA3", true},   // σς, ΣΣ: both sigmas are one
           Case{"\xC4\x81", "\xC4\x80", true},                   // ā, Ā: alternating pairs
           Case{"\xE1\xB8\x81", "\xE1\xB8\x80", true},           // ḁ, Ḁ: three bytes
           Case{"\xEF\xBD\x81", "\xEF\xBC\xA1", true},           // fullwidth a, A
           Case{"\xC3\x9F", "SS", false},                        // ß has no one-letter upper case
           Case{"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", false},  // Deseret: beyond the plane
           Case{"\xC3\x84.txt", "A.txt", false},
           Case{"a\xFF"
                "b",
                "A\xFF"
                "B",
                true},  // a stray byte is kept as it is
           Case{"a\xFF"
                "b",
                "a\xFE"
                "b",
                false},
       }) {
    EXPECT_EQ(folded_file_name(c.a) == folded_file_name(c.b), c.same) << c.a << " / " << c.b;
  }
}

TEST(Extraction, StopsAnEntryThatInflatesBeyondTheCap) {
  ScratchFolder scratch;
  const fs::path archive = scratch.path() / "archive.zip";
  write_zip(archive, {{"bomb", std::string(4096, 'z')}});
  fs::create_directories(scratch.path() / "target");
  ExtractionLimits limits;
  limits.max_bytes = 1000;
  EXPECT_THROW(extract_archive(archive, scratch.path() / "target", limits), std::runtime_error);
  EXPECT_TRUE(fs::is_empty(scratch.path() / "target"));

  // The announced size is a lie here: only the bytes actually read are trusted.
  claim_size(archive, 10);
  EXPECT_THROW(extract_archive(archive, scratch.path() / "target", limits), std::runtime_error);
  EXPECT_TRUE(fs::is_empty(scratch.path() / "target"));
}

// A failed entry leaves the files already unpacked and the archive, but none of the extractor's own
// temporary files.
TEST(Extraction, AFailureMidwayRemovesOnlyItsTemporaryFile) {
  ScratchFolder scratch;
  const fs::path archive = scratch.path() / "archive.zip";
  const fs::path target = scratch.path() / "target";
  write_zip(archive, {{"first", "written"}, {"second", std::string(4096, 'z')}});
  // The second entry inflates past the limit although it announces 10 bytes: its write stops half-way.
  claim_size(archive, 10, 1);
  ExtractionLimits limits;
  limits.max_bytes = 1000;
  EXPECT_THROW(extract_archive(archive, target, limits), std::runtime_error);
  EXPECT_EQ(tree(target), (std::set<std::string>{"first"}));
  EXPECT_EQ(read_bytes(target / "first"), "written");
  EXPECT_TRUE(fs::exists(archive));
}

TEST(Extraction, NeverWritesThroughALinkAlreadyInTheTarget) {
  ScratchFolder scratch;
  const fs::path outside = scratch.path() / "outside";
  const fs::path target = scratch.path() / "target";
  fs::create_directories(outside);
  fs::create_directories(target);
  std::error_code no_links;
  fs::create_directory_symlink(outside, target / "sub", no_links);
  if (no_links) GTEST_SKIP() << "this system makes no symbolic links here: " << no_links.message();
  const fs::path archive = scratch.path() / "archive.zip";
  write_zip(archive, {{"sub/x", "evil"}});
  EXPECT_THROW(extract_archive(archive, target), std::runtime_error);
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST(Extraction, ReplacesFilesAndCreatesFolders) {
  ScratchFolder scratch;
  const fs::path target = scratch.path() / "target";
  fs::create_directories(target);
  write_bytes(target / "driver", "old");
  const fs::path archive = scratch.path() / "archive.zip";
  write_zip(archive, {{"driver", "new", 0100755}, {"notes/", ""}, {"notes/deep/credits.html", "<p>c</p>"}});
  extract_archive(archive, target);
  EXPECT_EQ(read_bytes(target / "driver"), "new");
  EXPECT_TRUE(is_executable(target / "driver"));
  EXPECT_EQ(read_bytes(target / "notes/deep/credits.html"), "<p>c</p>");
  EXPECT_EQ(tree(target),
            (std::set<std::string>{"driver", "notes", "notes/deep", "notes/deep/credits.html"}));
}

class Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = scratch_.path() / "Drivers";
    create_driver_folders(folder_);
  }
  const platform::DriverNames& names_ = platform::driver_names();
  ScratchFolder scratch_;
  fs::path folder_;
};

TEST_F(Layout, ChromeArchiveFolderMovesIntoChromedriverReplacingTheOldDriver) {
  const std::string top(names_.chromedriver_folder);
  fs::create_directories(folder_ / "chromedriver");
  write_bytes(folder_ / "chromedriver" / names_.chromedriver, "old driver");
  write_bytes(folder_ / "chromedriver" / "kept.txt", "kept");
  write_zip(folder_ / names_.chromedriver_archive,
            {{top + "/", ""},
             {top + "/" + std::string(names_.chromedriver), "new driver"},  // no execute bit in the archive
             {top + "/LICENSE.chromedriver", "license"}});
  lay_out_chromedriver(folder_, TransferLimits{});
  EXPECT_EQ(read_bytes(chromedriver_path(folder_)), "new driver");
  EXPECT_TRUE(is_executable(chromedriver_path(folder_)));
  const std::string driver = "chromedriver/" + std::string(names_.chromedriver);
  EXPECT_EQ(tree(folder_), (std::set<std::string>{"chromedriver", driver, "chromedriver/LICENSE.chromedriver",
                                                  "chromedriver/kept.txt", "msedgedriver"}));
}

TEST_F(Layout, ChromeArchiveMayNotReachOutsideItsFolder) {
  write_bytes(folder_ / "msedgedriver" / names_.msedgedriver, "edge driver");
  write_zip(folder_ / names_.chromedriver_archive,
            {{std::string(names_.chromedriver_folder) + "/" + std::string(names_.chromedriver), "chrome"},
             {"msedgedriver/" + std::string(names_.msedgedriver), "replaced"}});
  EXPECT_THROW(lay_out_chromedriver(folder_, TransferLimits{}), std::runtime_error);
  EXPECT_EQ(read_bytes(folder_ / "msedgedriver" / names_.msedgedriver), "edge driver");
  EXPECT_FALSE(fs::exists(folder_ / names_.chromedriver_folder));
  EXPECT_TRUE(fs::exists(folder_ / names_.chromedriver_archive));  // a failed step leaves its archive
}

// Links already in the driver folder are never followed: not the chromedriver folder, and not an
// entry of it that the new layout replaces (its target folder keeps its content).
TEST_F(Layout, ChromeLayoutNeverMovesOrDeletesThroughALink) {
  const std::string top(names_.chromedriver_folder);
  const fs::path outside = scratch_.path() / "outside";
  fs::create_directories(outside);
  write_bytes(outside / "precious", "kept");
  std::error_code no_links;
  fs::create_directories(folder_ / "chromedriver");
  fs::create_directory_symlink(outside, folder_ / "chromedriver" / "notes", no_links);
  if (no_links) GTEST_SKIP() << "this system makes no symbolic links here: " << no_links.message();
  write_zip(folder_ / names_.chromedriver_archive, {{top + "/" + std::string(names_.chromedriver), "new"},
                                                    {top + "/notes/credits.html", "credits"}});
  lay_out_chromedriver(folder_, TransferLimits{});
  EXPECT_EQ(read_bytes(outside / "precious"), "kept");
  EXPECT_FALSE(fs::is_symlink(folder_ / "chromedriver" / "notes"));
  EXPECT_EQ(read_bytes(folder_ / "chromedriver" / "notes" / "credits.html"), "credits");

  fs::remove_all(folder_ / "chromedriver");
  fs::create_directory_symlink(outside, folder_ / "chromedriver");
  write_zip(folder_ / names_.chromedriver_archive, {{top + "/" + std::string(names_.chromedriver), "new"}});
  EXPECT_THROW(lay_out_chromedriver(folder_, TransferLimits{}), std::runtime_error);
  EXPECT_EQ(tree(outside), (std::set<std::string>{"precious"}));
}

TEST_F(Layout, EdgeArchiveUnpacksIntoMsedgedriverAndGoes) {
  write_bytes(msedgedriver_path(folder_), "old");
  write_zip(folder_ / "msedgedriver" / names_.edgedriver_archive,
            {{std::string(names_.msedgedriver), "new edge"}, {"Driver_Notes/credits.html", "credits"}});
  lay_out_edgedriver(folder_, TransferLimits{});
  EXPECT_EQ(read_bytes(msedgedriver_path(folder_)), "new edge");
  EXPECT_TRUE(is_executable(msedgedriver_path(folder_)));
  EXPECT_EQ(
      tree(folder_ / "msedgedriver"),
      (std::set<std::string>{std::string(names_.msedgedriver), "Driver_Notes", "Driver_Notes/credits.html"}));
}

// An archive that unpacks cleanly but holds no driver must not count as a driver laid out.
TEST_F(Layout, ALayoutWithoutTheDriverIsAFailure) {
  const std::string top(names_.chromedriver_folder);
  write_zip(folder_ / names_.chromedriver_archive, {{top + "/LICENSE.chromedriver", "license"}});
  EXPECT_THROW(lay_out_chromedriver(folder_, TransferLimits{}), std::runtime_error);
  write_zip(folder_ / "msedgedriver" / names_.edgedriver_archive, {{"Driver_Notes/credits.html", "credits"}});
  try {
    lay_out_edgedriver(folder_, TransferLimits{});
    ADD_FAILURE() << "an Edge archive without its driver was laid out";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(std::string(names_.msedgedriver)), std::string::npos)
        << error.what();
  }
}

// What decides is the archive's own content, never a driver already there: an archive without the
// driver, or with a folder under the driver's name, fails before anything is unpacked, and the working
// driver stays as it was, for both browsers.
TEST_F(Layout, AnArchiveWithoutItsDriverAsAFileLeavesTheWorkingDriverAsItWas) {
  const std::string top(names_.chromedriver_folder);
  const std::string chrome(names_.chromedriver);
  const std::string edge(names_.msedgedriver);
  struct Case {
    const char* name;
    bool chrome;
    std::vector<ZipEntry> entries;
  };
  const std::vector<Case> cases{
      {"Chrome, no driver", true, {{top + "/LICENSE.chromedriver", "new license"}}},
      {"Chrome, the driver a folder",
       true,
       {{top + "/LICENSE.chromedriver", "new license"},
        {top + "/" + chrome + "/", ""},
        {top + "/" + chrome + "/x", "inside"}}},
      {"Chrome, the folder and a license only",
       true,
       {{top + "/", ""}, {top + "/LICENSE.chromedriver", "new"}}},
      {"Edge, no driver", false, {{"Driver_Notes/credits.html", "new credits"}}},
      {"Edge, the driver a folder",
       false,
       {{"Driver_Notes/credits.html", "new credits"}, {edge + "/", ""}, {edge + "/x", "inside"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    create_driver_folders(folder_);
    const fs::path driver = c.chrome ? chromedriver_path(folder_) : msedgedriver_path(folder_);
    fs::create_directories(driver.parent_path());
    write_bytes(driver, "working driver");
    // What an earlier, interrupted Chrome layout may have left unpacked must not count either.
    fs::create_directories(folder_ / top);
    write_bytes(folder_ / top / chrome, "stale unpacked driver");
    const auto before = tree(folder_);
    const fs::path archive = c.chrome ? folder_ / names_.chromedriver_archive
                                      : folder_ / "msedgedriver" / names_.edgedriver_archive;
    write_zip(archive, c.entries);
    try {
      c.chrome ? lay_out_chromedriver(folder_, TransferLimits{})
               : lay_out_edgedriver(folder_, TransferLimits{});
      ADD_FAILURE() << "laid out";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.chrome ? chrome : edge), std::string::npos) << error.what();
    }
    EXPECT_EQ(read_bytes(driver), "working driver");
    auto after = tree(folder_);
    after.erase(fs::relative(archive, folder_).generic_string());  // a failed step leaves its archive
    EXPECT_EQ(after, before);
  }
}

// The old driver is renamed aside before the new one moves in, so a driver still running (which
// Windows will not let be replaced) never blocks an update; what is left aside goes at the next start.
TEST_F(Layout, TheOldDriverIsMovedAsideAndItsLeftoverClearedAtTheNextStart) {
  const fs::path driver = msedgedriver_path(folder_);
  write_bytes(driver, "running driver");
  // Held open as a running program's image is (on Windows a plain open file cannot be renamed at all;
  // a running driver can, and the Windows tests run one).
  std::ifstream running;
  if (fs::path::preferred_separator == '/') running.open(driver, std::ios::binary);
  write_zip(folder_ / "msedgedriver" / names_.edgedriver_archive,
            {{std::string(names_.msedgedriver), "new"}});
  lay_out_edgedriver(folder_, TransferLimits{});
  EXPECT_EQ(read_bytes(driver), "new");
  if (running.is_open()) {
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(running), std::istreambuf_iterator<char>()),
              "running driver");
  }

  // What an update leaves while the old driver runs, and what is not its to remove.
  const fs::path leftover = folder_ / "msedgedriver" / temporary_name(driver.filename(), "replaced");
  write_bytes(leftover, "old driver, once running");
  write_bytes(folder_ / "msedgedriver" / ".notes.replaced", "too short to be one of ours");
  write_bytes(folder_ / "msedgedriver" / "x.replaced", "no leading dot");
  remove_leftovers(folder_, {"replaced"});
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(folder_ / "msedgedriver" / ".notes.replaced"));
  EXPECT_TRUE(fs::exists(folder_ / "msedgedriver" / "x.replaced"));
  EXPECT_TRUE(fs::exists(driver));
}

TEST(TemporaryNames, AreUniqueAndHidden) {
  std::set<fs::path> names;
  for (int i = 0; i < 100; ++i) names.insert(temporary_name("chromedriver.exe", "unpacking"));
  EXPECT_EQ(names.size(), 100u);
  const std::string one = names.begin()->string();
  EXPECT_EQ(one.rfind(".chromedriver.exe.", 0), 0u) << one;
  EXPECT_TRUE(one.ends_with(".unpacking")) << one;
}

TEST(DriverFolder, StartUpStepCreatesTheFoldersAndToleratesThemExisting) {
  ScratchFolder scratch;
  const fs::path folder = driver_folder(scratch.path());
  EXPECT_EQ(folder, scratch.path() / "AppData" / "Roaming" / "Velmora" / "Drivers");
  create_driver_folders(folder);
  create_driver_folders(folder);
  EXPECT_TRUE(fs::is_directory(folder / "msedgedriver"));

  write_bytes(scratch.path() / "blocked", "a file where a folder belongs");
  EXPECT_THROW(create_driver_folders(scratch.path() / "blocked"), std::runtime_error);
}

TEST(DriverFolder, StartUpStepUsesTheUsersProfileFolder) {
  ScratchFolder scratch;
  const char* before = std::getenv("USERPROFILE");
  const fs::path saved = before != nullptr ? fs::u8path(before) : fs::path();
  platform::testing::set_environment("USERPROFILE", scratch.path());
  const fs::path folder = prepare_driver_folder();
  platform::testing::set_environment("USERPROFILE", saved);
  EXPECT_EQ(folder, scratch.path() / "AppData/Roaming/Velmora/Drivers");
  EXPECT_TRUE(fs::is_directory(folder / "msedgedriver"));
  EXPECT_EQ(chromedriver_path(folder), folder / "chromedriver" / platform::driver_names().chromedriver);
  EXPECT_EQ(msedgedriver_path(folder), folder / "msedgedriver" / platform::driver_names().msedgedriver);
}

}  // namespace
}  // namespace velmora::browser
