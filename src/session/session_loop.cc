#include "session/session_loop.h"

#include <algorithm>
#include <iostream>
#include <random>
#include <stdexcept>

#include "coordination/capital_check.h"
#include "coordination/closing_sequences.h"
#include "coordination/pause.h"
#include "session/orderly_end.h"
#include "session/resume.h"
#include "session/stake_rules.h"
#include "session/time_periods.h"
#include "text/agent_name.h"
#include "text/failure_text.h"
#include "text/number_text.h"
#include "text/one_line.h"
#include "text/quoted.h"

namespace velmora::session {
namespace {

namespace closing = coordination::closing;
using coordination::AgentActivity;
using coordination::CapitalAnswer;
using coordination::CapitalSteps;
using coordination::HeartbeatState;
using coordination::kHoldPollInterval;
using coordination::launch_pause_status;
using coordination::PauseNotice;
using coordination::settle_trade_capital;
using coordination::SettledCapital;
using coordination::Sleeper;
using text::kAgentName;

// Where the cycles begin: a fresh session at the page's balance, or a resumed one where it left off.
struct SessionStart {
  Books books;
  double starting_balance = 0;
  double trade_capital = 0;
  int first_cycle = 1;
  double profit_percent = 0;       // the payout rate that every cycle books with
  std::optional<Outcome> settled;  // the resumed session's open trade, settled from the balance
};

// Books one cycle's payout into the tracked balance, the cycle's profit, the loss counters and the
// totals; returns the outcome it read from the payout.
Outcome book_cycle(Books& books, double payout, double profit_percent) {
  const Outcome outcome = outcome_of(payout, books.trade_amount);
  switch (outcome) {
    case Outcome::loss:
      books.profit = 0;
      books.current_balance -= books.trade_amount;
      ++books.num_losses;
      ++books.num_cons_losses;
      break;
    case Outcome::win:
      books.profit = calculate_profit(books.trade_amount, profit_percent);
      books.current_balance += books.profit;
      books.num_losses = 0;
      books.num_cons_losses = 0;
      break;
    case Outcome::draw:
      break;
  }
  const Totals totals = update_profits_and_losses(payout, books.profit, books.trade_amount,
                                                  books.total_profit, books.total_loss);
  books.total_profit = totals.total_profit;
  books.total_loss = totals.total_loss;
  return outcome;
}

// Turns the direction after a loss by the trade style.
void steer(Books& books, Outcome outcome, const Settings& settings, const SessionSeams& seams) {
  if (outcome != Outcome::loss) return;
  if (settings.style == TradeStyle::oscillate) {
    books.trade_type = seams.draw_direction();
    return;
  }
  Turn turn =
      trade_based_on_losses(books.num_cons_losses, books.trade_type, settings.required_losses_to_switch);
  books.trade_type = std::move(turn.trade_type);
  books.num_cons_losses = turn.num_cons_losses;
}

// The stop test that the outcome calls for; true when the session has ended.
bool stop_test(const Books& books, Outcome outcome, Broker& broker, Operator& op, const Settings& settings,
               const SessionStart& start) {
  if (outcome != Outcome::loss) {
    return win_status(broker, op, settings.account, books.current_balance, start.starting_balance,
                      settings.target_profit);
  }
  return loss_status(broker, op, settings.account, books.current_balance, books.trade_amount,
                     start.trade_capital, books.total_loss, books.total_profit);
}

void tell(const SessionSeams& seams, const HeartbeatState& state) {
  if (seams.heartbeat) seams.heartbeat(state);
}

// The controller's pause, before a cycle's stake: the notice through the operator; each poll of the hold
// (the one caller of this sleep) tells the heartbeat that the agent is paused.
void pause_if_asked(Operator& op, const SessionSeams& seams, int cycle) {
  const PauseNotice show_pause_notice = [&op](const std::string& message) { op.pause_resume_GUI(message); };
  const Sleeper hold_sleep = [&](std::chrono::milliseconds wait) {
    tell(seams, {AgentActivity::paused, cycle, std::nullopt, "", cycle - 1});
    seams.sleep(wait);
  };
  launch_pause_status(show_pause_notice, hold_sleep);
}

// About when the result of an order placed at order_time is due: the page's wait for it ends a second
// after the period.
std::optional<std::chrono::system_clock::time_point> result_due(
    const Settings& settings, std::chrono::system_clock::time_point order_time) {
  if (!settings.period) return std::nullopt;
  return order_time + std::chrono::seconds(settings.period->seconds + 1);
}

std::chrono::system_clock::time_point now(const SessionSeams& seams) {
  return seams.clock ? seams.clock() : std::chrono::system_clock::now();
}

// A trade the last start left open must have closed on the page before its balance tells the outcome.
void await_left_result(const SessionSeams& seams, const ResumePoint& point,
                       std::chrono::system_clock::time_point due) {
  // A margin for the page's own clock and the last start's slow reading of it.
  const auto settled_by = due + std::chrono::seconds(2);
  while (now(seams) < settled_by) {
    tell(seams, {AgentActivity::waiting_result, point.last_cycle + 1, due, "", point.last_cycle});
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(settled_by - now(seams));
    seams.sleep(std::clamp(left, std::chrono::milliseconds(1), kHoldPollInterval));
  }
}

// The trade-capital step of a fresh start: the rule, with the operator's windows and the remembered
// answer; an end of the session it decides (Cancel, a capital above the balance) throws OrderlyEnd{0}.
double settle_capital(Operator& op, const Settings& settings, double balance, const SessionSeams& seams) {
  const bool remembered = seams.answer_remembered && seams.answer_remembered();
  const auto dialog = [&op]() -> std::optional<CapitalAnswer> {
    const std::optional<CapitalDialogAnswer> answer = op.ask_trade_capital();
    if (!answer) return std::nullopt;
    return CapitalAnswer{answer->accepted, answer->keep_default};
  };
  const auto remember = [&seams] {
    if (seams.remember_answer) seams.remember_answer();
  };
  const CapitalSteps steps{dialog, [&op] { op.popup_trade_capital_over_balance(); }, remember};
  const SettledCapital settled = settle_trade_capital(settings.trade_capital, balance, remembered, steps);
  if (!settled.capital) throw OrderlyEnd(0);
  return *settled.capital;
}

// From the last session's journal and the starting balance to the first cycle. A resumed session keeps
// its capital, so only a fresh one has the trade-capital step; the page's payout rate is read once, when
// first needed.
SessionStart start_session(Broker& broker, Operator& op, const Settings& settings, std::ostream& out,
                           const SessionSeams& seams) {
  std::optional<ResumePoint> point;
  if (settings.resume_session && seams.last_session) {
    point = seams.last_session().point;
    if (point && seams.left_result_due) await_left_result(seams, *point, *seams.left_result_due);
  }
  SessionStart start;
  start.starting_balance = read_starting_balance(broker, out);
  out.flush();
  std::optional<double> page_rate;
  const auto payout_rate = [&] {
    if (!reads_rate_from_page(settings)) return settings.profit_percent;
    if (!page_rate) {
      page_rate = broker.percent_decimal();
      require_positive_page_payout_rate(*page_rate);
    }
    return *page_rate;
  };

  if (point) {
    const Settlement settlement = settle_by_balance(start.starting_balance - point->books.current_balance,
                                                    point->books.trade_amount, payout_rate());
    if (settlement.outcome) {
      start.books = point->books;
      start.starting_balance = point->starting_balance;
      start.trade_capital = point->trade_capital;
      start.first_cycle = point->last_cycle + 1;
      start.settled = settlement.outcome;
      if (seams.resumed) seams.resumed(*point);
      start.profit_percent = payout_rate();
      return start;
    }
    if (seams.not_resumed) seams.not_resumed(*point, settlement.why_not);
  }
  start.books.trade_amount = settings.base_amount;
  start.books.trade_type = settings.trade_type;
  start.books.current_balance = start.starting_balance;
  start.trade_capital = settle_capital(op, settings, start.starting_balance, seams);
  start.profit_percent = payout_rate();
  return start;
}

}  // namespace

std::string random_trade_direction() {
  static std::mt19937 engine{std::random_device{}()};
  std::bernoulli_distribution put(0.5);
  return put(engine) ? "put" : "call";
}

Turn trade_based_on_losses(int num_cons_losses, const std::string& trade_type,
                           int required_losses_to_switch) {
  if (num_cons_losses < required_losses_to_switch) return {trade_type, num_cons_losses};
  return {trade_type == "call" ? "put" : "call", 0};
}

double starting_balance_amount(const std::string& shown) {
  std::string digits = shown;
  digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
  const std::optional<double> balance = text::parse_decimal(digits);
  if (!balance)
    throw std::runtime_error("the balance shown on the page, " + text::quoted(shown) + ", is not a number");
  return *balance;
}

double read_starting_balance(Broker& broker, std::ostream& out) {
  const std::optional<std::string> shown = broker.balance_start();
  if (!shown) throw std::runtime_error("the starting balance could not be read from the page");
  const double balance = starting_balance_amount(*shown);
  out << "Starting Balance " << text::shortest_text(balance) << '\n';
  return balance;
}

void run_session(Broker& broker, Operator& op, const Settings& settings, std::ostream& out,
                 const SessionSeams& seams) {
  const SessionStart start = start_session(broker, op, settings, out, seams);
  Books books = start.books;
  int cycle = start.first_cycle;
  BalanceWitness witness;
  std::ostream& notes = seams.notes ? *seams.notes : std::cerr;

  // Steps 6 to 11 of a cycle: book, steer, test for the end, size the next stake.
  const auto close_cycle = [&](std::chrono::system_clock::time_point order_time, const PayoutReading& reading,
                               bool by_balance) {
    const double payout = reading.amount;
    const Outcome outcome = book_cycle(books, payout, start.profit_percent);
    BookedCycle booked;
    static_cast<Books&>(booked) = books;

    steer(books, outcome, settings, seams);
    const double next_stake = reset_trade_amount_if_exceeds_balance(
        martingale_trade_amount(settings.base_amount, books.num_losses, start.profit_percent,
                                settings.martingale_profit),
        books.current_balance, settings.base_amount);
    booked.cycle = cycle;
    booked.order_time = order_time;
    booked.payout = payout;
    booked.outcome = outcome;
    booked.starting_balance = start.starting_balance;
    booked.trade_capital = start.trade_capital;
    booked.next_trade_amount = next_stake;
    booked.next_trade_type = books.trade_type;
    booked.next_num_cons_losses = books.num_cons_losses;
    booked.settled_by_balance = by_balance;
    booked.payout_source = reading.source;
    booked.payout_after_click = reading.after_click;
    if (seams.after_booking) seams.after_booking(booked);
    witness.since_match.push_back({cycle, booked.trade_amount, payout, books.current_balance});
    tell(seams, {AgentActivity::trading, cycle, std::nullopt, "", cycle});

    if (stop_test(books, outcome, broker, op, settings, start)) throw OrderlyEnd(0);
    books.trade_amount = next_stake;
    if (settings.edition == Edition::amber && broker.rate_differs_from_usual()) broker.pair_top();
  };

  if (start.settled) {
    PayoutReading reading;
    reading.amount = settled_payout(*start.settled, books.trade_amount, start.profit_percent);
    close_cycle(now(seams), reading, true);
    ++cycle;
  }

  for (;; ++cycle) {
    tell(seams, {AgentActivity::trading, cycle, std::nullopt, "", cycle - 1});
    broker.time_period_check();
    pause_if_asked(op, seams, cycle);
    check_books(broker, settings.balance_check, books.current_balance, witness, notes, seams.sleep);
    std::chrono::system_clock::time_point order_time;
    const PayoutReading reading = place_until_taken(
        [&] {
          broker.enter_trade_amount(books.trade_amount);
          order_time = now(seams);
          broker.enter_trade(books.trade_type);
          tell(seams,
               {AgentActivity::waiting_result, cycle, result_due(settings, order_time), "", cycle - 1});
          return broker.get_payout();
        },
        {cycle, 1, books.trade_amount, books.trade_type, ""},
        [&](const OrderRetry& retry) {
          notes << kAgentName << ": " << retry_line(retry) << std::endl;
          if (seams.order_retried) seams.order_retried(retry);
        });
    close_cycle(order_time, reading, false);
  }
}

int run_agent(const Environment& env, const std::function<Broker&()>& attach, Operator& op, std::ostream& out,
              std::ostream& err, const SessionSeams& seams) {
  bool attached = false;
  try {
    try {
      Broker& broker = attach();
      attached = true;
      const Settings settings = read_settings(env, out);
      out.flush();
      run_session(broker, op, settings, out, seams);
    } catch (const PageFailure& stop) {
      out.flush();
      if (seams.session_ended) seams.session_ended(SessionEnd::failure, stop.console_text());
      // What this throws (no box, no status file) is a failure like any other, handled below.
      return closing::page_failure(
          [&] {
            if (seams.before_failure_box) seams.before_failure_box(stop.console_text());
          },
          [&] { op.message_box("Error", stop.box_text(), MessageKind::error); });
    }
  } catch (const OrderlyEnd& end) {
    out.flush();
    if (seams.session_ended) seams.session_ended(SessionEnd::orderly, "orderly end");
    return end.exit_status();
  } catch (const ConfigError& e) {
    out.flush();
    err << kAgentName << ": " << e.what() << '\n';
    return 2;
  } catch (...) {
    out.flush();
    const std::string reason = text::describe(std::current_exception());
    err << kAgentName << ": " << text::one_line(reason) << '\n';
    err.flush();
    if (seams.session_ended) seams.session_ended(SessionEnd::failure, reason);
    try {
      closing::failure_stop();
    } catch (...) {
      err << kAgentName << ": \"stop\" could not be written to the status file: "
          << text::one_line(text::describe(std::current_exception())) << '\n';
    }
    if (attached && seams.before_failure_box) {
      try {
        seams.before_failure_box(reason);
      } catch (...) {
        err << kAgentName
            << ": before the error box: " << text::one_line(text::describe(std::current_exception())) << '\n';
      }
    }
    try {
      op.message_box("Error", reason, MessageKind::error);
    } catch (...) {
      err << kAgentName << ": the error box could not be shown: "
          << text::one_line(text::describe(std::current_exception())) << '\n';
    }
    err.flush();
    return 1;
  }
}

}  // namespace velmora::session
