// The stake ladder preview of velmora-ladder: for the settings in the environment, each step of the
// ladder the session would climb on losses in a row, up to the first the trade capital cannot cover, and
// how many losses in a row the capital survives before the loss test ends the session.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "session/limits.h"
#include "session/settings.h"

namespace velmora::session {

struct LadderStep {
  int num_losses = 0;        // losses since the last win: the position on the ladder
  double stake = 0;          // as the session would type it, rounded to cents
  double at_risk = 0;        // this stake and every stake lost before it on the way up
  double profit_if_won = 0;  // stake x payout rate
  double net_if_won = 0;     // profit_if_won less the stakes lost before it
  bool covered = false;      // at_risk within the trade capital
};

struct LadderPreview {
  std::vector<LadderStep> steps;  // up to and including the first step the capital does not cover
  // Losses in a row from a fresh start that leave the session trading; the next one ends it through the
  // loss test. Computed as the session books them, with the ladder's own stakes (a balance small enough
  // to force the fall-back to the base stake would stretch the run at the base stake).
  int losses_survived = 0;
  bool cut_short = false;  // the ladder reached kMaxLadderSteps before the capital ran out
};

// The worst case as the session plays it: the last stake the loss test still lets it place (the one after
// losses_survived losses) and what the whole run of losses loses with it, said plainly when that is more
// than the capital. Empty for a preview cut short, where no run ends the session.
std::string worst_case_text(const LadderPreview& preview, double trade_capital);

// Where the operator's limits end a run of losses from a fresh start, before the loss test would.
struct LimitEnd {
  int losses = 0;  // losses in a row after which a limit ends the session, before trade losses + 1
  LimitPassed passed;
};

// The first step of the run the session would play (up to the one after losses_survived losses) whose
// order MAX_STAKE or MAX_SESSION_LOSS refuses, as the session's limit test would at a fresh start with
// trade_capital as its balance; nothing when no limit is set or none ends the run.
std::optional<LimitEnd> limit_end(const LadderPreview& preview, const Settings& settings,
                                  double trade_capital);

inline constexpr int kMaxLadderSteps = 200;

// base_amount above 0, profit_percent above 0, trade_capital above 0; throws std::invalid_argument
// otherwise.
LadderPreview preview_ladder(double base_amount, double profit_percent, double martingale_profit,
                             double trade_capital);

// The whole command: reads the settings from env, prints the ladder on out (up to the step a limit ends
// the session at, when one does) and returns the exit status:
// 0 when printed, 2 with one line on err naming the setting for settings that give no ladder (any setting
// the agent refuses, or TRADE_CAPITAL not set).
int run_ladder(const Environment& env, std::ostream& out, std::ostream& err);

}  // namespace velmora::session
