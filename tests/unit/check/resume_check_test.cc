#include "check/resume_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "session/trade_journal.h"
#include "support/scratch_folder.h"

namespace velmora::check {
namespace {

using session::journal_header;
using session::kJournalFile;
using session::marker_row;
using session::RowKind;
using session::Settings;

// A session killed after two losses at 1 and 1.09 (tracked balance 997.91), its third trade at 2.27.
std::string killed_journal() {
  return journal_header() +
         "\nS,2,,T,call,1.09,0.0,loss,-1.09,997.91,0.0,2.09,2,2,notification,4210,S,trade,1000.0,100.0,2.27,"
         "call,2,\n";
}

TEST(ResumeCheck, SaysFromWhichTradeAndAtWhichStake) {
  testing::ScratchFolder folder;
  Settings settings;
  settings.resume_session = true;
  std::ofstream(folder.path() / kJournalFile) << killed_journal();

  struct Case {
    const char* name;
    std::optional<double> balance;
    Mark mark;
    std::string reason;
  } cases[] = {
      {"the open trade lost: the next ladder stake", 995.64, Mark::ok,
       "a start would resume the session S after its trade 2: trade 3 at stake 2.27 settles from the balance "
       "as "
       "a loss, and trade 4 goes at stake 4.73"},
      {"it won: the base stake", 999.9984, Mark::ok,
       "a start would resume the session S after its trade 2: trade 3 at stake 2.27 settles from the balance "
       "as "
       "a win, and trade 4 goes at stake 1.0"},
      {"never opened: the same stake", 997.91, Mark::ok,
       "a start would resume the session S after its trade 2: trade 3 at stake 2.27 settles from the balance "
       "as "
       "a draw or an order that never opened, and trade 4 goes at stake 2.27"},
      {"the page was not read", std::nullopt, Mark::note,
       "a start would resume the session S after its trade 2 with trade 3 at stake 2.27 if the page's "
       "balance "
       "fits (it was not read here)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Finding finding = check_resume(settings, folder.path(), c.balance, std::nullopt);
    EXPECT_EQ(finding.check, "resume");
    EXPECT_EQ(finding.mark, c.mark);
    EXPECT_EQ(finding.reason, c.reason);
  }
  const Finding deposit = check_resume(settings, folder.path(), 1097.91, std::nullopt);
  EXPECT_EQ(deposit.mark, Mark::note);
  EXPECT_EQ(deposit.reason.rfind("a start would not resume the session S after its trade 2: ", 0), 0u)
      << deposit.reason;

  std::ofstream(folder.path() / kJournalFile, std::ios::app)
      << marker_row("S2", "", "S", 2, RowKind::orderly_end, "orderly end") << "\n";
  EXPECT_EQ(check_resume(settings, folder.path(), 995.64, std::nullopt).reason,
            "nothing to resume in the last session S: it ended in the orderly way (orderly end)");
  settings.resume_session = false;
  EXPECT_EQ(check_resume(settings, folder.path(), 995.64, std::nullopt).mark, Mark::note);
}

}  // namespace
}  // namespace velmora::check
