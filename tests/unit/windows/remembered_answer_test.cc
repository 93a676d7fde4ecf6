#include "windows/remembered_answer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "fakes/work_folder.h"

namespace velmora {
namespace {

using fakes::WorkFolder;

TEST(RememberedAnswer, OnlyATruthyJsonDocumentCountsAsRemembered) {
  struct Case {
    const char* content;
    bool remembered;
  };
  const Case cases[] = {
      {"true", true},    {" true\r\n", true},    {"1", true},           {"-0.5", true},
      {"1e-300", true},  {"\"no\"", true},       {"\"false\"", true},   {"[0]", true},
      {"[false]", true}, {"{\"a\":null}", true}, {"false", false},      {"null", false},
      {"0", false},      {"-0", false},          {"0.0", false},        {"\"\"", false},
      {"[]", false},     {"{}", false},          {"", false},           {"   \n", false},
      {"True", false},   {"tru", false},         {"true false", false}, {"{\"a\":", false},
  };
  WorkFolder work;
  for (const Case& c : cases) {
    WorkFolder::write(kRememberedAnswerFile, c.content);
    std::ostringstream warnings;
    EXPECT_EQ(is_remembered(read_file(warnings)), c.remembered) << '"' << c.content << '"';
    EXPECT_EQ(warnings.str(), "") << c.content;
  }
}

TEST(RememberedAnswer, AMissingFileIsFalseWithoutAWarning) {
  WorkFolder work;
  std::ostringstream warnings;
  EXPECT_EQ(read_file(warnings), nlohmann::json(false));
  EXPECT_EQ(warnings.str(), "");
}

TEST(RememberedAnswer, AFileThatCannotBeReadIsNotRememberedWithOneWarningLine) {
  WorkFolder work;
  std::filesystem::create_directory(kRememberedAnswerFile);
  std::ostringstream warnings;
  EXPECT_FALSE(is_remembered(read_file(warnings)));
  const std::string text = warnings.str();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  EXPECT_NE(text.find("stake_dialog_result.json"), std::string::npos) << text;
}

TEST(RememberedAnswer, WritingTrueLeavesExactlyFourCharactersInPlaceOfTheOldContent) {
  WorkFolder work;
  WorkFolder::write(kRememberedAnswerFile, "{\"a long\": [\"earlier\", \"document\"]}\n");
  write_file(true);
  EXPECT_EQ(WorkFolder::read(kRememberedAnswerFile), "true");
  std::ostringstream warnings;
  EXPECT_TRUE(is_remembered(read_file(warnings)));
}

TEST(RememberedAnswer, AFailedWriteNamesTheFileAndLeavesItAsItWas) {
  WorkFolder work;
  std::filesystem::create_directory(kRememberedAnswerFile);
  WorkFolder::write(kRememberedAnswerFile / "kept", "x");
  try {
    write_file(true);
    FAIL() << "wrote over a folder";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("stake_dialog_result.json"), std::string::npos) << e.what();
  }
  EXPECT_EQ(WorkFolder::read(kRememberedAnswerFile / "kept"), "x");
}

}  // namespace
}  // namespace velmora
