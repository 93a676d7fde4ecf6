#include "session/session_loop.h"

#include <algorithm>
#include <random>
#include <stdexcept>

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
using coordination::HeartbeatState;
using coordination::kHoldPollInterval;
using coordination::launch_pause_status;
using coordination::PauseNotice;
using coordination::Sleeper;
using text::kAgentName;

// Books one cycle's outcome into the tracked balance, the cycle's profit and the loss counters.
void book_outcome(Books& books, Outcome outcome, double profit_percent) {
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
               double starting_balance, double trade_capital) {
  if (outcome != Outcome::loss) {
    return win_status(broker, op, settings.account, books.current_balance, starting_balance,
                      settings.target_profit);
  }
  return loss_status(broker, op, settings.account, books.current_balance, books.trade_amount, trade_capital,
                     books.total_loss, books.total_profit);
}

void tell(const SessionSeams& seams, const HeartbeatState& state) {
  if (seams.heartbeat) seams.heartbeat(state);
}

// About when the result of an order placed at order_time is due: the page's wait for it ends a second
// after the period.
std::optional<std::chrono::system_clock::time_point> result_due(
    const Settings& settings, std::chrono::system_clock::time_point order_time) {
  if (!settings.period) return std::nullopt;
  return order_time + std::chrono::seconds(settings.period->seconds + 1);
}

// A trade the last start left open must have closed on the page before its balance tells the outcome.
void await_left_result(const SessionSeams& seams, const ResumePoint& point,
                       std::chrono::system_clock::time_point due) {
  // A margin for the page's own clock and the last start's slow reading of it.
  const auto settled_by = due + std::chrono::seconds(2);
  const auto now = [&] { return seams.clock ? seams.clock() : std::chrono::system_clock::now(); };
  while (now() < settled_by) {
    tell(seams, {AgentActivity::waiting_result, point.last_cycle + 1, due, "", point.last_cycle});
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(settled_by - now());
    seams.sleep(std::clamp(left, std::chrono::milliseconds(1), kHoldPollInterval));
  }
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
  Books books;
  books.trade_amount = settings.base_amount;
  books.trade_type = settings.trade_type;

  std::optional<ResumePoint> point;
  if (settings.resume_session && seams.last_session) {
    point = seams.last_session().point;
    if (point && seams.left_result_due) await_left_result(seams, *point, *seams.left_result_due);
  }

  double starting_balance = read_starting_balance(broker, out);
  out.flush();
  books.current_balance = starting_balance;
  std::optional<double> page_rate;
  const auto payout_rate = [&] {
    if (!reads_rate_from_page(settings)) return settings.profit_percent;
    if (!page_rate) {
      page_rate = broker.percent_decimal();
      require_positive_page_payout_rate(*page_rate);
    }
    return *page_rate;
  };

  std::optional<Outcome> settled;
  if (point) {
    const Settlement settlement = settle_by_balance(starting_balance - point->books.current_balance,
                                                    point->books.trade_amount, payout_rate());
    settled = settlement.outcome;
    if (!settled) {
      if (seams.not_resumed) seams.not_resumed(*point, settlement.why_not);
      point.reset();
    }
  }
  double trade_capital = 0;
  int cycle = 1;
  if (point) {
    books = point->books;
    starting_balance = point->starting_balance;
    trade_capital = point->trade_capital;
    cycle = point->last_cycle + 1;
    if (seams.resumed) seams.resumed(*point);
  } else {
    trade_capital = op.check_trade_capital(settings.trade_capital, starting_balance);
  }
  const double profit_percent = payout_rate();

  // Steps 6 to 11 of a cycle: book, steer, test for the end, size the next stake.
  const auto close_cycle = [&](std::chrono::system_clock::time_point order_time, const PayoutReading& reading,
                               bool by_balance) {
    const double payout = reading.amount;
    const Outcome outcome = outcome_of(payout, books.trade_amount);
    book_outcome(books, outcome, profit_percent);
    const Totals totals = update_profits_and_losses(payout, books.profit, books.trade_amount,
                                                    books.total_profit, books.total_loss);
    books.total_profit = totals.total_profit;
    books.total_loss = totals.total_loss;
    BookedCycle booked;
    static_cast<Books&>(booked) = books;

    steer(books, outcome, settings, seams);
    const double next_stake = reset_trade_amount_if_exceeds_balance(
        martingale_trade_amount(settings.base_amount, books.num_losses, profit_percent,
                                settings.martingale_profit),
        books.current_balance, settings.base_amount);
    booked.cycle = cycle;
    booked.order_time = order_time;
    booked.payout = payout;
    booked.outcome = outcome;
    booked.starting_balance = starting_balance;
    booked.trade_capital = trade_capital;
    booked.next_trade_amount = next_stake;
    booked.next_trade_type = books.trade_type;
    booked.next_num_cons_losses = books.num_cons_losses;
    booked.settled_by_balance = by_balance;
    booked.payout_source = reading.source;
    booked.payout_after_click = reading.after_click;
    if (seams.after_booking) seams.after_booking(booked);
    tell(seams, {AgentActivity::trading, cycle, std::nullopt, "", cycle});

    if (stop_test(books, outcome, broker, op, settings, starting_balance, trade_capital)) throw OrderlyEnd(0);
    books.trade_amount = next_stake;
    if (settings.edition == Edition::amber && broker.rate_differs_from_usual()) broker.pair_top();
  };

  const auto now = [&] { return seams.clock ? seams.clock() : std::chrono::system_clock::now(); };
  if (settled) {
    PayoutReading reading;
    reading.amount = settled_payout(*settled, books.trade_amount, profit_percent);
    close_cycle(now(), reading, true);
    ++cycle;
  }

  const PauseNotice show_pause_notice = [&op](const std::string& message) { op.pause_resume_GUI(message); };
  // The pause's hold is the one caller of this sleep: each poll says the agent is paused.
  const Sleeper hold_sleep = [&](std::chrono::milliseconds wait) {
    tell(seams, {AgentActivity::paused, cycle, std::nullopt, "", cycle - 1});
    seams.sleep(wait);
  };
  for (;; ++cycle) {
    tell(seams, {AgentActivity::trading, cycle, std::nullopt, "", cycle - 1});
    broker.time_period_check();
    launch_pause_status(show_pause_notice, hold_sleep);
    broker.enter_trade_amount(books.trade_amount);
    const auto order_time = now();
    broker.enter_trade(books.trade_type);
    tell(seams, {AgentActivity::waiting_result, cycle, result_due(settings, order_time), "", cycle - 1});
    close_cycle(order_time, broker.get_payout(), false);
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
