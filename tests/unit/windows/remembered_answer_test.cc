#include "windows/remembered_answer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "fakes/work_folder.h"

namespace velmora::windows {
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

TEST(RememberedAnswer, TheSessionsStepReadsAndKeepsTheAnswerAndAFailureCostsOneWarningEach) {
  WorkFolder work;
  std::ostringstream warnings;
  EXPECT_FALSE(answer_remembered(warnings));
  remember_answer(warnings);
  EXPECT_EQ(WorkFolder::read(kRememberedAnswerFile), "true");
  EXPECT_TRUE(answer_remembered(warnings));
  EXPECT_EQ(warnings.str(), "");

  // A folder in the file's place can be neither read nor replaced: the session goes on, told twice.
  std::filesystem::remove(kRememberedAnswerFile);
  std::filesystem::create_directory(kRememberedAnswerFile);
  EXPECT_FALSE(answer_remembered(warnings));
  remember_answer(warnings);
  std::istringstream lines(warnings.str());
  std::string read_line, write_line, more;
  std::getline(lines, read_line);
  std::getline(lines, write_line);
  EXPECT_FALSE(std::getline(lines, more)) << warnings.str();
  EXPECT_NE(read_line.find("cannot be read"), std::string::npos) << read_line;
  EXPECT_EQ(write_line.rfind("velmora-agent: warning: the answer could not be remembered: ", 0), 0u)
      << write_line;
  for (const std::string& line : {read_line, write_line}) {
    EXPECT_NE(line.find("stake_dialog_result.json"), std::string::npos) << line;
  }
  EXPECT_TRUE(std::filesystem::is_directory(kRememberedAnswerFile));
}

}  // namespace
}  // namespace velmora::windows
