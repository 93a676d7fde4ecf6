#include "session/session_loop.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "coordination/closing_sequences.h"
#include "session/orderly_end.h"
#include "session/stake_rules.h"
#include "text/number_text.h"
#include "text/one_line.h"
#include "text/quoted.h"

namespace velmora {
namespace {

constexpr std::string_view kAgentName = "velmora-agent";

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

// Turns the direction by the trade style and runs the stop test that the outcome calls for; true when
// the session has ended.
bool steer_and_test(Books& books, Outcome outcome, Broker& broker, Operator& op, const Settings& settings,
                    double starting_balance, double trade_capital, const SessionSeams& seams) {
  const bool oscillate = settings.trade_style == "Oscillate";
  const bool slide = settings.trade_style == "Slide";
  if (!oscillate && !slide) return false;
  if (outcome != Outcome::loss) {
    return win_status(broker, op, settings.bot_type, books.current_balance, starting_balance,
                      settings.target_profit);
  }
  if (oscillate) {
    books.trade_type = seams.draw_direction();
  } else {
    Turn turn =
        trade_based_on_losses(books.num_cons_losses, books.trade_type, settings.required_losses_to_switch);
    books.trade_type = std::move(turn.trade_type);
    books.num_cons_losses = turn.num_cons_losses;
  }
  return loss_status(broker, op, settings.bot_type, books.current_balance, books.trade_amount, trade_capital,
                     books.total_loss, books.total_profit);
}

std::string describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an unknown failure";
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

  const double starting_balance = read_starting_balance(broker, out);
  out.flush();
  books.current_balance = starting_balance;
  const double trade_capital = op.check_trade_capital(settings.trade_capital, starting_balance);
  double profit_percent = settings.profit_percent;
  if (reads_rate_from_page(settings)) {
    profit_percent = broker.percent_decimal();
    require_positive_page_payout_rate(profit_percent);
  }

  const PauseNotice show_pause_notice = [&op](const std::string& message) { op.pause_resume_GUI(message); };
  for (int cycle = 1;; ++cycle) {
    broker.time_period_check();
    launch_pause_status(show_pause_notice, seams.sleep);
    broker.enter_trade_amount(books.trade_amount);
    const auto order_time = seams.clock ? seams.clock() : std::chrono::system_clock::now();
    broker.enter_trade(books.trade_type);
    const PayoutReading reading = broker.get_payout();
    const double payout = reading.amount;

    const Outcome outcome = outcome_of(payout, books.trade_amount);
    book_outcome(books, outcome, profit_percent);
    const Totals totals = update_profits_and_losses(payout, books.profit, books.trade_amount,
                                                    books.total_profit, books.total_loss);
    books.total_profit = totals.total_profit;
    books.total_loss = totals.total_loss;
    if (seams.after_booking) {
      BookedCycle booked;
      static_cast<Books&>(booked) = books;
      booked.cycle = cycle;
      booked.order_time = order_time;
      booked.payout = payout;
      booked.outcome = outcome;
      booked.starting_balance = starting_balance;
      booked.payout_source = reading.source;
      booked.payout_after_click = reading.after_click;
      seams.after_booking(booked);
    }

    if (steer_and_test(books, outcome, broker, op, settings, starting_balance, trade_capital, seams)) {
      throw OrderlyEnd(0);
    }

    books.trade_amount = martingale_trade_amount(settings.base_amount, books.num_losses, profit_percent,
                                                 settings.martingale_profit);
    if (settings.bot_version == "amber" && broker.rate_differs_from_usual()) broker.pair_top();
    books.trade_amount = reset_trade_amount_if_exceeds_balance(books.trade_amount, books.current_balance,
                                                               settings.base_amount);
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
      // What this throws (no box, no status file) is a failure like any other, handled below.
      return closing::page_failure(
          [&] {
            if (seams.before_failure_box) seams.before_failure_box(stop.console_text());
          },
          [&] { op.message_box("Error", stop.box_text(), MessageKind::error); });
    }
  } catch (const OrderlyEnd& end) {
    out.flush();
    return end.exit_status();
  } catch (const ConfigError& e) {
    out.flush();
    err << kAgentName << ": " << e.what() << '\n';
    return 2;
  } catch (...) {
    out.flush();
    const std::string reason = describe(std::current_exception());
    err << kAgentName << ": " << text::one_line(reason) << '\n';
    err.flush();
    try {
      closing::failure_stop();
    } catch (...) {
      err << kAgentName << ": \"stop\" could not be written to the status file: "
          << text::one_line(describe(std::current_exception())) << '\n';
    }
    if (attached && seams.before_failure_box) {
      try {
        seams.before_failure_box(reason);
      } catch (...) {
        err << kAgentName << ": before the error box: " << text::one_line(describe(std::current_exception()))
            << '\n';
      }
    }
    try {
      op.message_box("Error", reason, MessageKind::error);
    } catch (...) {
      err << kAgentName
          << ": the error box could not be shown: " << text::one_line(describe(std::current_exception()))
          << '\n';
    }
    err.flush();
    return 1;
  }
}

}  // namespace velmora
