#include "platform/home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/atomic_file.h"
#include "platform/executable_folder.h"
#include "unit/platform/scratch.h"

namespace velmora::platform {
namespace {

using testing::Scratch;
using testing::set_environment;

// Puts USERPROFILE and HOME back as they were when the test ends.
class HomeVariables : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_profile_ = current("USERPROFILE");
    saved_home_ = current("HOME");
  }
  void TearDown() override {
    set_environment("USERPROFILE", saved_profile_.value_or(std::filesystem::path()));
    set_environment("HOME", saved_home_.value_or(std::filesystem::path()));
  }

 private:
  static std::optional<std::filesystem::path> current(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::filesystem::u8path(value);
  }
  std::optional<std::filesystem::path> saved_profile_;
  std::optional<std::filesystem::path> saved_home_;
};

// A user whose name has letters outside ASCII (and outside any one ANSI code page) keeps them: the
// drivers are installed under the home folder, so a lost letter is a folder that does not exist.
TEST_F(HomeVariables, AHomeFolderWithNonAsciiLettersIsUsedAsItIs) {
  for (const std::u8string name : {u8"Zoë Ärnström", u8"Łukasz Żółć", u8"Ηλέκτρα", u8"山田太郎"}) {
    Scratch scratch(name);
    set_environment("USERPROFILE", scratch.path());
    const std::filesystem::path home = home_folder();
    EXPECT_EQ(home, scratch.path());
    std::filesystem::create_directories(home / ".cache" / "velmora");
    replace_file(home / ".cache" / "velmora" / "answer.json", "{\"stake\": 1}");
    EXPECT_EQ(read_file(scratch.path() / ".cache" / "velmora" / "answer.json"), "{\"stake\": 1}");
  }
}

TEST_F(HomeVariables, WithoutAHomeFolderTheErrorNamesTheVariable) {
  set_environment("USERPROFILE", {});
  set_environment("HOME", {});
  try {
    home_folder();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("USERPROFILE"), std::string::npos) << e.what();
  }
}

TEST(ExecutableFolder, HoldsTheRunningProgram) {
  const std::filesystem::path folder = executable_folder();
  EXPECT_TRUE(folder.is_absolute()) << folder;
  EXPECT_TRUE(std::filesystem::exists(folder / "platform_tests") ||
              std::filesystem::exists(folder / "platform_tests.exe"))
      << folder;
}

}  // namespace
}  // namespace velmora::platform
