#include "check/resume_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "session/trade_journal.h"
#include "support/scratch_folder.h"

namespace velmora::check {
namespace {

using namespace std::chrono;
using session::BookedCycle;
using session::kJournalFile;
using session::kRecordFile;
using session::Outcome;
using session::RowKind;
using session::Settings;
using session::TradeJournal;

constexpr auto kStart = sys_days{year{2026} / 12 / 24};

BookedCycle loss(int cycle, double stake, double balance, double total_loss, double next) {
  BookedCycle b;
  b.cycle = cycle;
  b.trade_amount = stake;
  b.trade_type = "call";
  b.outcome = Outcome::loss;
  b.current_balance = balance;
  b.total_loss = total_loss;
  b.num_losses = cycle;
  b.num_cons_losses = cycle;
  b.starting_balance = 1000;
  b.trade_capital = 100;
  b.next_trade_amount = next;
  b.next_trade_type = "call";
  b.next_num_cons_losses = cycle;
  return b;
}

// A session killed after two losses at 1 and 1.09 (tracked balance 997.91), its third trade at 2.27 out.
void write_killed_session(const std::filesystem::path& folder, bool third_order_out,
                          double forged_next = 2.27) {
  std::ostringstream err;
  TradeJournal journal(folder, kStart, "", err, false);
  journal.open(true);
  journal.begin({1000, 100, 1, "call"});
  journal.booked(loss(1, 1, 999, 1, 1.09));
  journal.booked(loss(2, 1.09, 997.91, 2.09, forged_next));
  if (third_order_out)
    journal.intent({3, 2.27, "call", kStart + minutes(2), kStart + minutes(2) + seconds(20)});
}

Settings resuming() {
  Settings settings;
  settings.resume_session = true;
  return settings;
}

TEST(ResumeCheck, SaysWhatAStartWouldDoAsTheAgentWould) {
  testing::ScratchFolder folder;
  write_killed_session(folder.path(), true);
  const std::string open =
      "a start would resume the session 2026-12-24T00:00:00.000Z after its trade 2 with "
      "trade capital 100.00: trade 3 at stake 2.27 may be open until "
      "2026-12-24T00:02:20.000Z";
  struct Case {
    const char* name;
    std::optional<double> balance;
    Mark mark;
    std::string reason;
  } cases[] = {
      {"the open trade lost: the next ladder stake", 995.64, Mark::ok,
       open + ", by the balance now a loss, and then the next trade goes at stake 4.73"},
      {"it won: the base stake", 999.9984, Mark::ok,
       open + ", by the balance now a win, and then the next trade goes at stake 1.00"},
      {"never opened: the same stake", 997.91, Mark::ok,
       open + ", by the balance now a draw or an order that never opened, and then the next trade goes at "
              "stake 2.27"},
      {"the page was not read", std::nullopt, Mark::note,
       open + "; it is settled from the page once closed (the page's balance was not read here)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Finding finding = check_resume(resuming(), folder.path(), c.balance, std::nullopt);
    EXPECT_EQ(finding.check, "resume");
    EXPECT_EQ(finding.mark, c.mark);
    EXPECT_EQ(finding.reason, c.reason);
  }
  const Finding deposit = check_resume(resuming(), folder.path(), 1097.91, std::nullopt);
  EXPECT_EQ(deposit.mark, Mark::note);
  EXPECT_EQ(deposit.reason.rfind("a start would not trade on the session", 0), 0u) << deposit.reason;

  {
    std::ostringstream err;
    TradeJournal journal(folder.path(), kStart + hours(1), "", err, false);
    journal.open(true);
    session::ResumePoint point;
    point.session_id = "2026-12-24T00:00:00.000Z";
    journal.resume(point, "resumed");
    journal.ended(RowKind::orderly_end, "Target profit reached");
  }
  EXPECT_EQ(check_resume(resuming(), folder.path(), 995.64, std::nullopt).reason,
            "nothing to resume in the last session 2026-12-24T00:00:00.000Z: it ended in the orderly way "
            "(Target profit reached)");
  Settings off = resuming();
  off.resume_session = false;
  EXPECT_EQ(check_resume(off, folder.path(), 995.64, std::nullopt).mark, Mark::note);
}

TEST(ResumeCheck, PredictsTheLaddersStakeAndTheLowerCapitalNotTheRecords) {
  testing::ScratchFolder folder;
  write_killed_session(folder.path(), false, 1e9);
  Settings settings = resuming();
  settings.trade_capital = 5;
  const Finding finding = check_resume(settings, folder.path(), 997.91, std::nullopt);
  EXPECT_EQ(finding.mark, Mark::ok);
  EXPECT_EQ(
      finding.reason.rfind("a start would resume the session 2026-12-24T00:00:00.000Z after its trade 2: "
                           "no trade was open, trade 3 goes at stake 2.27 with trade capital 5.00",
                           0),
      0u)
      << finding.reason;
  EXPECT_NE(finding.reason.find("the record's next stake 1000000000.00 is not the ladder's"),
            std::string::npos)
      << finding.reason;
}

TEST(ResumeCheck, ReadsAnEarlierAgentsJournalWithoutWritingAnything) {
  testing::ScratchFolder folder;
  std::ofstream(folder.path() / kJournalFile)
      << "session_start,cycle,edition,order_time,direction,stake,payout,outcome,profit_booked,tracked_"
         "balance,"
         "total_profit,total_loss,losses_since_last_win,consecutive_losses,payout_read_from,payout_ms_after_"
         "click,session_id,row_kind,starting_balance,trade_capital,next_stake,next_direction,next_"
         "consecutive_"
         "losses,note\n"
         "S,1,,T,call,1.00,0.00,loss,-1.00,999.00,0.00,1.00,1,1,notification,4210,S,trade,1000.00,100.00,1."
         "09,"
         "call,1,\n";
  const Finding finding = check_resume(resuming(), folder.path(), 999.0, std::nullopt);
  EXPECT_EQ(finding.mark, Mark::ok) << finding.reason;
  EXPECT_NE(finding.reason.find("trade 2 at stake 1.09"), std::string::npos) << finding.reason;
  EXPECT_FALSE(std::filesystem::exists(folder.path() / kRecordFile));
}

}  // namespace
}  // namespace velmora::check
