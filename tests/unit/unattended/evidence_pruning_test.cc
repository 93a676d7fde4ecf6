// The failure evidence holds the logged-in page, so diagnostics/ keeps only the newest folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "fakes/work_folder.h"
#include "page/failure_evidence.h"

namespace velmora::page {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

Names names_in(const fs::path& folder) {
  Names names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(EvidencePruning, KeepsTheNewestByTimeAndSerialAndNothingElseIsTouched) {
  fakes::WorkFolder work;
  const fs::path diagnostics = work.path() / "diagnostics";
  const Names evidence = {"20261223T235959Z",    "20261224T012501Z", "20261224T012501Z-2",
                          "20261224T012501Z-10", "20261224T012502Z", "20250101T000000Z"};
  // Names the agent never makes, and a file with an evidence name: none of them is the agent's to delete.
  const Names others = {"notes", "20261224T012501Z-x", "2026-12-24", "20261224T0125Z"};
  for (const auto& name : evidence) {
    fs::create_directories(diagnostics / name);
    std::ofstream(diagnostics / name / "page.html") << "<html>";
  }
  for (const auto& name : others) fs::create_directories(diagnostics / name);
  std::ofstream(diagnostics / "20200101T000000Z-3") << "a file";

  std::ostringstream err;
  prune_evidence_folders(diagnostics, 3, err);
  EXPECT_EQ(err.str(), "");
  Names expected = {"20261224T012501Z-10", "20261224T012502Z", "20261224T012501Z-2"};
  expected.insert(expected.end(), others.begin(), others.end());
  expected.push_back("20200101T000000Z-3");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(diagnostics), expected);

  prune_evidence_folders(diagnostics, kKeptEvidenceFolders, err);  // fewer than kept: nothing goes
  EXPECT_EQ(names_in(diagnostics), expected);
  prune_evidence_folders(work.path() / "no diagnostics yet", 3, err);
  EXPECT_NE(err.str().find("could not be listed"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace velmora::page
