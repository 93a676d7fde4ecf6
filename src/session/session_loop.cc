#include "session/session_loop.h"

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <stdexcept>

#include "coordination/closing_sequences.h"
#include "coordination/pause.h"
#include "session/capital_check.h"
#include "session/limits.h"
#include "session/orderly_end.h"
#include "session/resume.h"
#include "session/stake_rules.h"
#include "session/time_periods.h"
#include "text/agent_name.h"
#include "text/failure_text.h"
#include "text/number_text.h"
#include "text/one_line.h"
#include "text/quoted.h"
#include "text/utc_time.h"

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

// Where the cycles begin: a fresh session at the page's balance, or a resumed one where it left off.
struct SessionStart {
  Books books;
  double starting_balance = 0;
  double trade_capital = 0;
  int first_cycle = 1;
  double profit_percent = 0;  // the payout rate that every cycle books with
  // The resumed session's open trade, settled from the page: booked as the first thing.
  std::optional<BookedCycle> settled;
  // The outcome and stake of the resumed session's last booking, for the stop tests before its first
  // order; nothing for a fresh session or one whose first booking is settled here.
  std::optional<Outcome> last_outcome;
  double last_stake = 0;
  bool resumed = false;
};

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

// The stop test that an outcome of a trade of stake calls for.
std::optional<StopEnd> stop_end(const Books& books, Outcome outcome, double stake, const SessionStart& start,
                                const Settings& settings) {
  if (outcome != Outcome::loss)
    return win_end(books.current_balance, start.starting_balance, settings.target_profit);
  return loss_end(books.current_balance, stake, start.trade_capital, books.total_loss, books.total_profit);
}

// A stop test's end: on record the moment it is decided, so that no later start trades again whatever
// happens at the window; then the reload, the window and the statuses; then the orderly end.
[[noreturn]] void end_by_stop_test(StopEnd end, const Books& books, const SessionStart& start, Broker& broker,
                                   Operator& op, SessionRecord& record, const Settings& settings) {
  record.ended(RowKind::orderly_end, std::string(stop_end_words(end)));
  show_stop_end(broker, op, settings.account, end, books.current_balance - start.starting_balance);
  throw OrderlyEnd(0);
}

void tell(const SessionSeams& seams, const HeartbeatState& state) {
  if (seams.heartbeat) seams.heartbeat(state);
}

// The controller's pause, before a cycle's stake: the notice through the operator; each poll of the hold
// (the one caller of this sleep) tells the heartbeat that the agent is paused.
Sleeper hold_sleep(const SessionSeams& seams, int cycle) {
  return [&seams, cycle](std::chrono::milliseconds wait) {
    tell(seams, {AgentActivity::paused, cycle, std::nullopt, "", cycle - 1});
    seams.sleep(wait);
  };
}

void pause_if_asked(Operator& op, const SessionSeams& seams, int cycle) {
  const PauseNotice show_pause_notice = [&op](const std::string& message) { op.pause_resume_GUI(message); };
  launch_pause_status(show_pause_notice, hold_sleep(seams, cycle));
}

// The order held while the page's payout rate is below MIN_PAYOUT_RATE; each poll tells the heartbeat why.
RateHold hold_for_rate(Broker& broker, const Settings& settings, const SessionSeams& seams, int cycle) {
  const RateHoldSteps steps{
      seams.sleep,
      [&](const std::string& reason) {
        tell(seams, {AgentActivity::holding, cycle, std::nullopt, "", cycle - 1, reason});
      },
      [] { return coordination::pause_requested(); }};
  return hold_for_payout_rate(broker, settings, steps);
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

// Until a trade that an earlier start may have left open has closed on the page, keeping the heartbeat
// fresh with the real due time.
void await_result(const SessionSeams& seams, int trade, int last_booked,
                  std::chrono::system_clock::time_point due) {
  while (now(seams) < due) {
    tell(seams, {AgentActivity::waiting_result, trade, due, "", last_booked});
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - now(seams));
    seams.sleep(std::clamp(left, std::chrono::milliseconds(1), kHoldPollInterval));
  }
}

// The trade-capital step of a fresh start: the rule, with the operator's windows and the remembered
// answer. An end it decides (Cancel, a capital above the balance) is on record before its box, then
// throws OrderlyEnd{0}.
double settle_capital(Operator& op, SessionRecord& record, const Settings& settings,
                      const SessionOpening& opening, const SessionSeams& seams) {
  const auto end = [&](const std::string& why) {
    record.begin(opening);
    record.ended(RowKind::orderly_end, why);
  };
  const bool remembered = seams.answer_remembered && seams.answer_remembered();
  const auto dialog = [&]() -> std::optional<CapitalDialogAnswer> {
    const std::optional<CapitalDialogAnswer> answer = op.ask_trade_capital();
    if (answer && !answer->accepted) end("the trade capital dialog was cancelled");
    return answer;
  };
  const auto remember = [&seams] {
    if (seams.remember_answer) seams.remember_answer();
  };
  const auto over_balance = [&] {
    end("the trade capital is above the balance");
    op.popup_trade_capital_over_balance();
  };
  const CapitalSteps steps{dialog, over_balance, remember};
  const SettledCapital settled =
      settle_trade_capital(settings.trade_capital, opening.starting_balance, remembered, steps);
  if (!settled.capital) {
    end("the trade capital was not confirmed");
    throw OrderlyEnd(0);
  }
  return *settled.capital;
}

// The trade that the last start placed and never booked, settled from the page once it can no longer be
// open: its closed-trades row, else the balance. Nothing when the balance says it never opened, or drew.
// Throws when the page cannot tell: no order goes out beside one that may still be open.
std::optional<BookedCycle> settle_open_order(Broker& broker, const ResumePoint& point, double page_balance,
                                             double rate, std::string& how) {
  const OpenOrder& order = *point.open_order;
  Books books = point.books;
  books.trade_amount = order.stake;
  books.trade_type = order.direction;
  BookedCycle booked;
  booked.order_time = order.order_time;
  booked.settled_by_resume = true;
  if (const std::optional<PayoutReading> row = broker.closed_trade_since(order.order_time, order.stake)) {
    booked.payout = row->amount;
    booked.payout_source = PayoutSource::closed_trade_row;
    how = "its open trade " + std::to_string(order.cycle) + " settled from the page's closed-trades row";
  } else {
    const Settlement settlement =
        settle_by_balance(page_balance - point.books.current_balance, order.stake, rate);
    if (!settlement.outcome) {
      throw std::runtime_error("cannot resume the session " + point.session_id + ": its trade " +
                               std::to_string(order.cycle) + " at stake " + text::fixed_two(order.stake) +
                               " may still be open or closed in a way the page does not tell: " +
                               settlement.why_not + "; no order is placed beside it");
    }
    if (*settlement.outcome == Outcome::draw) {
      how = "its trade " + std::to_string(order.cycle) +
            " left the balance as it was: a draw or an order the page never opened, booked as neither; the "
            "ladder stays where it was";
      return std::nullopt;
    }
    booked.payout = settled_payout(*settlement.outcome, order.stake, rate);
    booked.settled_by_balance = true;
    how = "its open trade " + std::to_string(order.cycle) + " settled from the page's balance";
  }
  static_cast<Books&>(booked) = books;
  booked.cycle = order.cycle;
  return booked;
}

// A resumed session's first cycle: the restored books, the open trade settled once it has closed.
std::optional<SessionStart> resume_session(Broker& broker, SessionRecord& record, const Settings& settings,
                                           std::ostream& out, std::ostream& err, const SessionSeams& seams,
                                           const std::function<double()>& payout_rate) {
  LastSession last;
  try {
    last = record.last_session();
  } catch (const std::exception& e) {
    err << kAgentName << ": cannot resume: " << text::one_line(e.what()) << "; a fresh session starts"
        << std::endl;
    return std::nullopt;
  }
  if (!last.point) return std::nullopt;
  const double rate = payout_rate();
  RestoredPoint restored = restore_point(*last.point, settings, rate, now(seams));
  if (!restored.point) {
    // An order it may have left open is waited out first, so the fresh session's balance includes it.
    if (last.point->open_order) {
      const OpenOrder& order = *last.point->open_order;
      await_result(seams, order.cycle, last.point->last_cycle,
                   std::min(order.result_due, latest_result_due(order, settings, now(seams))));
    }
    err << kAgentName << ": cannot resume the session " << last.point->session_id << " after its trade "
        << last.point->last_cycle << ": " << restored.why_not << "; a fresh session starts" << std::endl;
    record.not_resumed(*last.point, restored.why_not);
    return std::nullopt;
  }
  ResumePoint& point = *restored.point;
  for (const std::string& note : restored.notes) err << kAgentName << ": resume: " << note << std::endl;
  for (const std::string& change : changed_settings(point.settings_json, settings.recorded_as))
    err << kAgentName << ": resume: the setting " << change << std::endl;

  if (point.open_order)
    await_result(seams, point.open_order->cycle, point.last_cycle, point.open_order->result_due);
  if (point.legacy && seams.left_result_due) {
    await_result(seams, point.last_cycle + 1, point.last_cycle,
                 std::min(*seams.left_result_due, now(seams) + result_settles_within(settings)));
  }
  const double page_balance = read_starting_balance(broker, out);
  out.flush();

  SessionStart start;
  start.resumed = true;
  start.books = point.books;
  start.starting_balance = point.starting_balance;
  start.trade_capital = point.trade_capital;
  start.first_cycle = point.last_cycle + 1;
  start.profit_percent = rate;
  start.last_outcome = point.last_outcome;
  start.last_stake = point.last_stake;
  std::string how = "no trade was open";
  if (point.open_order) {
    start.settled = settle_open_order(broker, point, page_balance, rate, how);
  } else if (point.legacy && point.last_cycle > 0) {
    // The earlier agent recorded no intents: the next stake may have gone out.
    const Settlement settlement =
        settle_by_balance(page_balance - point.books.current_balance, point.books.trade_amount, rate);
    if (!settlement.outcome) {
      err << kAgentName << ": cannot resume the session " << point.session_id << " after its trade "
          << point.last_cycle << ": " << settlement.why_not << "; a fresh session starts" << std::endl;
      record.not_resumed(point, settlement.why_not);
      return std::nullopt;
    }
    BookedCycle booked;
    static_cast<Books&>(booked) = point.books;
    booked.cycle = point.last_cycle + 1;
    booked.order_time = now(seams);
    booked.payout = settled_payout(*settlement.outcome, point.books.trade_amount, rate);
    booked.settled_by_balance = true;
    start.settled = booked;
    how = "the trade it may have left open settled from the page's balance";
  }
  const std::string line =
      "resuming the session " + point.session_id + " from trade " +
      std::to_string(start.settled ? start.settled->cycle : start.first_cycle) + " at stake " +
      text::fixed_two(start.settled ? start.settled->trade_amount : start.books.trade_amount) +
      " with trade capital " + text::fixed_two(start.trade_capital) + "; " + how;
  err << kAgentName << ": " << line << std::endl;
  record.resume(point, line);
  return start;
}

// From the record's last session and the starting balance to the first cycle. A resumed session keeps
// its capital, so only a fresh one has the trade-capital step; the page's payout rate is read once, when
// first needed.
SessionStart start_session(Broker& broker, Operator& op, SessionRecord& record, const Settings& settings,
                           std::ostream& out, std::ostream& err, const SessionSeams& seams) {
  std::optional<double> page_rate;
  const std::function<double()> payout_rate = [&] {
    if (!reads_rate_from_page(settings)) return settings.profit_percent;
    if (!page_rate) {
      page_rate = broker.percent_decimal();
      require_positive_page_payout_rate(*page_rate);
    }
    return *page_rate;
  };
  if (settings.resume_session) {
    if (std::optional<SessionStart> resumed =
            resume_session(broker, record, settings, out, err, seams, payout_rate))
      return *resumed;
  }
  SessionStart start;
  start.starting_balance = read_starting_balance(broker, out);
  out.flush();
  start.books.trade_amount = settings.base_amount;
  start.books.trade_type = settings.trade_type;
  start.books.current_balance = start.starting_balance;
  SessionOpening opening{start.starting_balance, 0, start.books.trade_amount, start.books.trade_type};
  start.trade_capital = settle_capital(op, record, settings, opening, seams);
  start.profit_percent = payout_rate();
  opening.trade_capital = start.trade_capital;
  record.begin(opening);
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

void run_session(Broker& broker, Operator& op, SessionRecord& record, const Settings& settings,
                 std::ostream& out, std::ostream& err, const SessionSeams& seams) {
  const SessionStart start = start_session(broker, op, record, settings, out, err, seams);
  Books books = start.books;
  int cycle = start.first_cycle;
  BalanceWitness witness;
  std::ostream& notes = seams.notes ? *seams.notes : std::cerr;

  // Steps 6 to 11 of a cycle: book, steer, test for the end, size the next stake. The booking is on
  // record before the stop test, and the stop test's end before its window.
  const auto close_cycle = [&](BookedCycle booked) {
    const Outcome outcome = book_cycle(books, booked.payout, start.profit_percent);
    static_cast<Books&>(booked) = books;
    steer(books, outcome, settings, seams);
    const double stake = next_stake(settings, books, start.profit_percent);
    booked.cycle = cycle;
    booked.outcome = outcome;
    booked.starting_balance = start.starting_balance;
    booked.trade_capital = start.trade_capital;
    booked.next_trade_amount = stake;
    booked.next_trade_type = books.trade_type;
    booked.next_num_cons_losses = books.num_cons_losses;
    record.booked(booked);
    witness.since_match.push_back({cycle, booked.trade_amount, booked.payout, books.current_balance});
    tell(seams, {AgentActivity::trading, cycle, std::nullopt, "", cycle});

    if (const std::optional<StopEnd> end = stop_end(books, outcome, booked.trade_amount, start, settings))
      end_by_stop_test(*end, books, start, broker, op, record, settings);
    books.trade_amount = stake;
    if (settings.edition == Edition::amber && broker.rate_differs_from_usual()) broker.pair_top();
  };

  if (start.settled) {
    books.trade_amount = start.settled->trade_amount;
    books.trade_type = start.settled->trade_type;
    close_cycle(*start.settled);
    ++cycle;
  } else if (start.last_outcome) {
    // A resumed session whose end a kill or a failed write kept off the record ends here, before any
    // order, as its last booking's stop test would have ended it.
    if (const std::optional<StopEnd> end =
            stop_end(books, *start.last_outcome, start.last_stake, start, settings))
      end_by_stop_test(*end, books, start, broker, op, record, settings);
  }
  // A session held in a pause when its last start ended stays held until the controller resumes it.
  if (start.resumed && coordination::held_in_pause())
    coordination::hold_until_resume(hold_sleep(seams, cycle));

  for (;; ++cycle) {
    tell(seams, {AgentActivity::trading, cycle, std::nullopt, "", cycle - 1});
    // A limit's end is on record before its window, as a stop test's is.
    if (const std::optional<LimitPassed> passed =
            limit_passed(settings, books.trade_amount, start.starting_balance, books.current_balance)) {
      record.ended(RowKind::orderly_end, limit_passed_text(*passed, cycle));
      limit_status(broker, op, settings, books.trade_amount, start.starting_balance, books.current_balance,
                   cycle, out);
      throw OrderlyEnd(0);
    }
    broker.time_period_check();
    pause_if_asked(op, seams, cycle);
    while (hold_for_rate(broker, settings, seams, cycle) == RateHold::pause_asked) {
      pause_if_asked(op, seams, cycle);
    }
    check_books(broker, settings.balance_check, books.current_balance, witness, notes, seams.sleep);
    std::chrono::system_clock::time_point order_time;
    // Every attempt's intent is on record before its click, a retry's as much as the first.
    const auto intent_now = [&] {
      order_time = now(seams);
      return OrderIntent{cycle, books.trade_amount, books.trade_type, order_time,
                         order_time + result_settles_within(settings)};
    };
    const PayoutReading reading = place_until_taken(
        [&] {
          broker.enter_trade_amount(books.trade_amount);
          record.intent(intent_now());
          broker.enter_trade(books.trade_type);
          tell(seams,
               {AgentActivity::waiting_result, cycle, result_due(settings, order_time), "", cycle - 1});
          return broker.get_payout(books.trade_amount);
        },
        {cycle, 1, books.trade_amount, books.trade_type, ""},
        [&](const OrderRetry& retry) {
          const std::string line = retry_line(retry);
          notes << kAgentName << ": " << line << std::endl;
          record.retry({retry.cycle, retry.stake, retry.direction, now(seams), now(seams)}, line);
          if (seams.order_retried) seams.order_retried(retry);
        });
    BookedCycle booked;
    booked.order_time = order_time;
    booked.payout = reading.amount;
    booked.payout_source = reading.source;
    booked.payout_after_click = reading.after_click;
    close_cycle(booked);
  }
}

std::string settings_json(const Environment& env) {
  nlohmann::json given = nlohmann::json::object();
  for (const std::string_view name : setting_names()) {
    const auto it = env.find(std::string(name));
    if (it != env.end()) given[std::string(name)] = it->second;
  }
  // A setting's text may hold anything the environment does; the record keeps it as valid JSON.
  return given.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int run_agent(const Environment& env, const std::function<Broker&()>& attach, Operator& op,
              SessionRecord& record, std::ostream& out, std::ostream& err, const SessionSeams& seams) {
  bool attached = false;
  try {
    try {
      // Judged before the browser is awaited, so that a setting that cannot be used ends the start at
      // once; its lines are printed where they always were, after the attach.
      std::ostringstream setting_lines;
      Settings settings = read_settings(env, setting_lines);
      settings.recorded_as = settings_json(env);
      Broker& broker = attach();
      attached = true;
      out << setting_lines.str();
      out.flush();
      record.open(settings.resume_session);
      record.settings(settings.recorded_as);
      run_session(broker, op, record, settings, out, err, seams);
    } catch (const PageFailure& stop) {
      out.flush();
      record.ended(RowKind::failure_end, stop.console_text());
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
    // Every end decided in the session is on record already; this covers the ends of the windows.
    record.ended(RowKind::orderly_end, "orderly end");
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
    try {
      record.ended(RowKind::failure_end, reason);
    } catch (...) {
      err << kAgentName << ": " << text::one_line(text::describe(std::current_exception())) << '\n';
    }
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
