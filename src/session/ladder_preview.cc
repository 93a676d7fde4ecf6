#include "session/ladder_preview.h"

#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "session/orderly_end.h"
#include "session/stake_rules.h"
#include "text/number_text.h"
#include "text/quoted.h"

namespace velmora::session {
namespace {

constexpr std::string_view kCommandName = "velmora-ladder";

// The loss test's recovery-fund condition, for a fresh start with no profit booked.
bool loss_test_ends(double trade_capital, double total_loss, double total_profit, double stake_lost) {
  const double real_loss = total_loss - total_profit;
  const double tradable_fund = trade_capital - real_loss;
  return tradable_fund < stake_lost;
}

std::string right(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string money(double amount) {
  return text::fixed_two(amount);
}

void print_table(const LadderPreview& preview, double trade_capital, std::ostream& out) {
  out << right("losses", 6) << right("stake", 14) << right("at risk", 14) << right("profit if won", 15)
      << right("net if won", 12) << "  capital\n";
  for (const LadderStep& step : preview.steps) {
    out << right(std::to_string(step.num_losses), 6) << right(money(step.stake), 14)
        << right(money(step.at_risk), 14) << right(money(step.profit_if_won), 15)
        << right(money(step.net_if_won), 12) << "  "
        << (step.covered ? "covered" : "not covered, " + money(step.at_risk - trade_capital) + " short")
        << '\n';
  }
}

void print_loss_test_end(const LadderPreview& preview, double trade_capital, std::ostream& out) {
  if (preview.cut_short) {
    out << "The capital still covers step " << kMaxLadderSteps - 1 << "; the preview stops there.\n";
    return;
  }
  out << "The trade capital survives " << preview.losses_survived << " loss"
      << (preview.losses_survived == 1 ? "" : "es") << " in a row; " << preview.losses_survived + 1
      << " in a row end the session through the loss test.\nWorst case: "
      << worst_case_text(preview, trade_capital) << ".\n";
}

// The ladder up to the step a limit refuses, and what the run loses before it.
void print_limit_end(LadderPreview preview, const LimitEnd& end, double trade_capital, std::ostream& out) {
  preview.steps.resize(static_cast<std::size_t>(end.losses));
  print_table(preview, trade_capital, out);
  const double lost = preview.steps.back().at_risk;
  out << limit_passed_text(end.passed, end.losses + 1) << ".\nThe limit ends the session after " << end.losses
      << " loss" << (end.losses == 1 ? "" : "es") << " in a row, which lose " << money(lost) << " in all"
      << (lost > trade_capital ? ", more than the trade capital of " : ", within the trade capital of ")
      << money(trade_capital) << ".\n";
}

}  // namespace

std::string worst_case_text(const LadderPreview& preview, double trade_capital) {
  if (preview.cut_short) return "";
  const auto index = static_cast<std::size_t>(preview.losses_survived);
  if (index >= preview.steps.size()) return "";
  const LadderStep& last = preview.steps[index];
  const int run = preview.losses_survived + 1;
  std::string text = "the last stake the loss test lets the session place is " + money(last.stake) +
                     " (stake " + std::to_string(run) + ", after " + std::to_string(preview.losses_survived) +
                     " loss" + (preview.losses_survived == 1 ? "" : "es") + " in a row); " +
                     std::to_string(run) + (run == 1 ? " loss in a row loses " : " losses in a row lose ") +
                     money(last.at_risk) + " in all";
  if (last.at_risk > trade_capital) {
    text += ", " + money(last.at_risk - trade_capital) + " more than the trade capital of " +
            money(trade_capital);
  } else {
    text += ", within the trade capital of " + money(trade_capital);
  }
  return text;
}

LadderPreview preview_ladder(double base_amount, double profit_percent, double martingale_profit,
                             double trade_capital) {
  if (!(base_amount > 0)) throw std::invalid_argument("the base stake must be above 0");
  if (!(profit_percent > 0)) throw std::invalid_argument("the payout rate must be above 0");
  if (!(trade_capital > 0)) throw std::invalid_argument("the trade capital must be above 0");

  LadderPreview preview;
  double at_risk = 0;
  double total_profit = 0;
  double total_loss = 0;
  bool session_ended = false;
  for (int num_losses = 0; num_losses < kMaxLadderSteps; ++num_losses) {
    LadderStep step;
    step.num_losses = num_losses;
    step.stake = martingale_trade_amount(base_amount, num_losses, profit_percent, martingale_profit);
    step.profit_if_won = calculate_profit(step.stake, profit_percent);
    step.net_if_won = step.profit_if_won - at_risk;
    at_risk += step.stake;
    step.at_risk = at_risk;
    step.covered = at_risk <= trade_capital;
    preview.steps.push_back(step);

    if (!session_ended) {
      // This step lost, booked as the session books a loss.
      const Totals totals = update_profits_and_losses(0, 0, step.stake, total_profit, total_loss);
      total_profit = totals.total_profit;
      total_loss = totals.total_loss;
      session_ended = loss_test_ends(trade_capital, total_loss, total_profit, step.stake);
      if (!session_ended) preview.losses_survived = num_losses + 1;
    }
    if (!step.covered && session_ended) return preview;
  }
  preview.cut_short = true;
  return preview;
}

std::optional<LimitEnd> limit_end(const LadderPreview& preview, const Settings& settings,
                                  double trade_capital) {
  for (const LadderStep& step : preview.steps) {
    if (!preview.cut_short && step.num_losses > preview.losses_survived) break;
    // Every stake before this one was lost: the tracked balance is down by them.
    const double tracked_balance = trade_capital - (step.at_risk - step.stake);
    if (const std::optional<LimitPassed> passed =
            limit_passed(settings, step.stake, trade_capital, tracked_balance)) {
      return LimitEnd{step.num_losses, *passed};
    }
  }
  return std::nullopt;
}

int run_ladder(const Environment& env, std::ostream& out, std::ostream& err) {
  Settings settings;
  try {
    std::ostringstream agent_lines;  // the agent's own start-up lines; the preview says it differently
    settings = read_settings(env, agent_lines);
  } catch (const ConfigError& e) {
    err << kCommandName << ": " << e.what() << '\n';
    return 2;
  }
  if (!settings.trade_capital) {
    err << kCommandName
        << ": TRADE_CAPITAL is not set (0 or less). The agent would then offer the starting balance as the "
           "capital, and only the broker's page shows that balance; set TRADE_CAPITAL to the capital to "
           "preview.\n";
    return 2;
  }

  const double capital = *settings.trade_capital;
  const LadderPreview preview =
      preview_ladder(settings.base_amount, settings.profit_percent, settings.martingale_profit, capital);
  out << "Stake ladder of stack method " << text::quoted(settings.stack_method) << " (martingale profit "
      << text::shortest_text(settings.martingale_profit)
      << (settings.method == StackMethod::other ? ", from MARTINGALE_PROFIT" : "") << "), base stake "
      << text::shortest_text(settings.base_amount) << ", payout rate "
      << text::shortest_text(settings.profit_percent) << ", trade capital " << text::shortest_text(capital)
      << '\n';
  if (reads_rate_from_page(settings)) {
    out << "Edition " << text::quoted(*settings.bot_version)
        << " reads the payout rate from the page at start-up; this preview uses PROFIT_PERCENT.\n";
  }
  if (const std::optional<LimitEnd> end = limit_end(preview, settings, capital)) {
    print_limit_end(preview, *end, capital, out);
  } else {
    print_table(preview, capital, out);
    print_loss_test_end(preview, capital, out);
  }
  out << "With a balance no larger than the capital, a ladder stake above the tracked balance falls back to "
         "the base stake, which stretches the run at the base stake.\n";
  return 0;
}

}  // namespace velmora::session
