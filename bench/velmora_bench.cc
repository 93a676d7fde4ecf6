// velmora-bench: times the agent's WebDriver client and page operations, and the raw HTTP floor, on the
// simulated broker page through a chromedriver that bench/run has started. Each mode prints one JSON
// object; bench/report.py turns them into the table.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "browser/attach.h"
#include "coordination/pause.h"
#include "page/order_reading.h"
#include "page/page_broker.h"
#include "page/trade_result.h"
#include "platform/network.h"
#include "raw_http.h"
#include "session/operator.h"
#include "webdriver/errors.h"
#include "webdriver/keys.h"
#include "webdriver/session.h"

namespace {

using json = nlohmann::json;
using velmora::webdriver::Deadline;
using velmora::webdriver::Element;
using velmora::webdriver::Locator;
using velmora::webdriver::Session;
using velmora::webdriver::Strategy;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view kElementKey = "element-6066-11e4-a52e-4f735466cecf";
constexpr double kPauseAfterOrderMs = 3000;
// Trades last longer than the pause, so every cycle really waits for its notification.
constexpr std::string_view kCycleQuery = "?period=S5&expiry=4&miss=0&seed=";

struct Options {
  std::string mode;
  std::string driver_url;
  std::string debugger_address;
  std::string page_url;
  std::string chromedriver;
  int rounds = 10;
  int seconds = 60;
  long driver_pid = 0;
  std::string extra;  // more of the page's query for the cycles: "&remove=.closed-list"
};

Options parse_options(int argc, char** argv) {
  if (argc < 2)
    throw std::runtime_error("usage: velmora-bench MODE --driver URL --debugger ADDR --page URL ...");
  Options options;
  options.mode = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--driver") {
      options.driver_url = value;
    } else if (name == "--debugger") {
      options.debugger_address = value;
    } else if (name == "--page") {
      options.page_url = value;
    } else if (name == "--chromedriver") {
      options.chromedriver = value;
    } else if (name == "--rounds") {
      options.rounds = std::stoi(value);
    } else if (name == "--seconds") {
      options.seconds = std::stoi(value);
    } else if (name == "--driver-pid") {
      options.driver_pid = std::stol(value);
    } else if (name == "--extra") {
      options.extra = value;
    } else {
      throw std::runtime_error("unknown option " + name);
    }
  }
  return options;
}

double now_ms() {
  return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

template <typename F>
double timed_ms(F&& work) {
  const double start = now_ms();
  work();
  return now_ms() - start;
}

Locator css(std::string value) {
  return {Strategy::css_selector, std::move(value)};
}

// No window is part of what is measured: any call the page operations make on the operator is a fault.
class BenchOperator : public velmora::session::Operator {
 public:
  std::optional<velmora::session::CapitalDialogAnswer> ask_trade_capital() override {
    throw std::logic_error("no trade-capital dialog here");
  }
  void popup_trade_capital_over_balance() override { throw std::logic_error("no fatal box here"); }
  void pause_resume_GUI(const std::string& message) override {
    throw std::runtime_error("paused: " + message);
  }
  void display_target_profit_reached(double) override { throw std::logic_error("no end window here"); }
  void zero_balance() override { throw std::logic_error("no end window here"); }
  void out_of_recovery_fund_GUI() override { throw std::logic_error("no end window here"); }
  void session_limit_reached(velmora::session::SessionLimit, double) override {
    throw std::logic_error("no end window here");
  }
  void message_box(const std::string& title, const std::string& text,
                   velmora::session::MessageKind) override {
    throw std::runtime_error("message box " + title + ": " + text);
  }
};

Session attach(const Options& options) {
  return Session::create(
      options.driver_url,
      {{"browserName", "chrome"}, {"goog:chromeOptions", {{"debuggerAddress", options.debugger_address}}}});
}

// The page's clock (performance.now()) minus this process's steady clock, from the quickest of a few
// round trips; its error is at most half that round trip.
double page_clock_offset(Session& session) {
  double best_round_trip = 1e9;
  double offset = 0;
  for (int i = 0; i < 7; ++i) {
    const double before = now_ms();
    const double page = session.execute_script("return performance.now();", json::array()).get<double>();
    const double after = now_ms();
    if (after - before < best_round_trip) {
      best_round_trip = after - before;
      offset = page - (before + after) / 2;
    }
  }
  return offset;
}

long clock_ticks_of(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) throw std::runtime_error("no process " + std::to_string(pid));
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> values;
  for (std::string field; fields >> field;) values.push_back(field);
  // After the name: state is field 3, utime field 14, stime field 15.
  return std::stol(values.at(11)) + std::stol(values.at(12));
}

double own_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

json element_body(const std::string& id) {
  return {{std::string(kElementKey), id}};
}

// The same seven commands through the agent's client and as bare requests, alternating per round.
json bench_commands(const Options& options) {
  Session session = attach(options);
  session.navigate(options.page_url);
  velmora::bench::RawHttp raw(options.driver_url);
  const std::string base = "/session/" + session.id();

  const Element field = session.find(css(".value__val input"));
  const Element expiry = session.find(css(".value__val"));
  const Element header = session.find(css(".site-header"));
  const Element estimated = session.find(css(".estimated-profit-block__percent"));
  const std::string keys = std::string(velmora::webdriver::keys::backspace) + "1";

  const json find_body = {{"using", "css selector"}, {"value", ".btn-call"}};
  const json script_body = {{"script", "arguments[0].click();"},
                            {"args", json::array({element_body(estimated.id)})}};
  const json keys_body = {{"text", keys}};
  json double_click_steps = json::array(
      {{{"type", "pointerMove"}, {"duration", 0}, {"origin", element_body(field.id)}, {"x", 0}, {"y", 0}}});
  for (int i = 0; i < 2; ++i) {
    double_click_steps.push_back({{"type", "pointerDown"}, {"button", 0}});
    double_click_steps.push_back({{"type", "pointerUp"}, {"button", 0}});
  }
  const json double_click_body = {{"actions", json::array({{{"type", "pointer"},
                                                            {"id", "mouse"},
                                                            {"parameters", {{"pointerType", "mouse"}}},
                                                            {"actions", double_click_steps}}})}};

  struct Raw {
    std::string name;
    bool post;
    std::string path;
    std::string body;
  };
  const std::vector<Raw> raw_commands = {
      {"find", true, base + "/element", find_body.dump()},
      {"get text", false, base + "/element/" + expiry.id + "/text", ""},
      {"property", false, base + "/element/" + field.id + "/property/value", ""},
      {"script click", true, base + "/execute/sync", script_body.dump()},
      {"send keys", true, base + "/element/" + field.id + "/value", keys_body.dump()},
      {"element click", true, base + "/element/" + header.id + "/click", "{}"},
      {"double-click", true, base + "/actions", double_click_body.dump()},
  };
  const std::vector<std::pair<std::string, std::function<void()>>> agent_commands = {
      {"find", [&] { session.find(css(".btn-call")); }},
      {"get text", [&] { session.text(expiry); }},
      {"property", [&] { session.property(field, "value"); }},
      {"script click", [&] { session.script_click(estimated); }},
      {"send keys", [&] { session.send_keys(field, keys); }},
      {"element click", [&] { session.click(header); }},
      {"double-click", [&] { session.pointer_double_click(field); }},
  };

  json agent = json::object();
  json floor = json::object();
  for (int round = 0; round < options.rounds; ++round) {
    for (std::size_t i = 0; i < raw_commands.size(); ++i) {
      const auto& [name, run] = agent_commands[i];
      const auto run_raw = [&, &name = name] {
        const Raw& command = raw_commands[i];
        const auto reply = command.post ? raw.post(command.path, command.body) : raw.get(command.path);
        if (reply.status != 200)
          throw std::runtime_error("raw " + name + ": HTTP " + std::to_string(reply.status));
        floor[name].push_back(reply.milliseconds);
      };
      // Taking turns at going first, so that neither gains from what the other left behind.
      if (round % 2 == 1) run_raw();
      agent[name].push_back(timed_ms(run));
      if (round % 2 == 0) run_raw();
    }
  }
  return {{"agent", agent}, {"floor", floor}};
}

// An element inserted after a random delay; the time from its insertion (page clock) to the moment the
// presence wait returns it.
json bench_detection(const Options& options) {
  Session session = attach(options);
  session.navigate(options.page_url);
  std::mt19937 dice(7);
  std::uniform_int_distribution<int> delay_ms(100, 600);
  json latencies = json::array();
  for (int round = 0; round < options.rounds; ++round) {
    const std::string mark = "bench-mark-" + std::to_string(round);
    session.execute_script(
        "const mark = arguments[0];"
        "setTimeout(() => { const d = document.createElement('div'); d.className = mark;"
        " document.body.appendChild(d); window.__benchInserted = performance.now(); }, arguments[1]);",
        json::array({mark, delay_ms(dice)}));
    session.wait_for_presence(css("." + mark), Deadline::after(10s));
    const double returned = now_ms();
    const double offset = page_clock_offset(session);
    const double inserted =
        session.execute_script("return window.__benchInserted;", json::array()).get<double>();
    latencies.push_back(returned + offset - inserted);
  }
  return {{"detection_ms", latencies}};
}

// The result reading alone: a deal-close notification inserted at a random moment after the reading
// before the order, the earlier rounds' notifications still shown; the time from its insertion (page
// clock) to the moment get_payout returns its value.
json bench_notification(const Options& options) {
  Session session = attach(options);
  session.navigate(options.page_url);
  session.wait_for_presence(css(".btn-call"), Deadline::after(10s));
  BenchOperator op;
  std::mt19937 dice(11);
  std::uniform_int_distribution<int> delay_ms(100, 600);
  json latencies = json::array();
  for (int round = 0; round < options.rounds; ++round) {
    // The order is taken as placed 4 s ago, so what the page shows now is late enough to be its trade's.
    velmora::page::OrderReading before = velmora::page::read_before_order(session);
    before.clicked_at_ms = session.execute_script("return Date.now() - 4000;", json::array()).get<double>();
    session.execute_script(
        "setTimeout(() => {"
        " const row = document.createElement('div'); row.className = 'centered price-up';"
        " row.textContent = '$1.92'; document.getElementById('closed-list')?.prepend(row);"
        " const noty = document.createElement('div'); noty.className = 'deals-noty "
        "deals-noty--close-success';"
        " const value = document.createElement('div'); value.className = 'deals-noty__value';"
        " value.textContent = '$1.92'; noty.appendChild(value);"
        " document.getElementById('noty-area').appendChild(noty);"
        " window.__benchInserted = performance.now(); }, arguments[0]);",
        json::array({delay_ms(dice)}));
    if (velmora::page::get_payout(session, std::string("S5"), before, 1.0, op).reading.amount != 1.92) {
      throw std::runtime_error("the result reading read another value than the notification's");
    }
    const double returned = now_ms();
    const double offset = page_clock_offset(session);
    const double inserted =
        session.execute_script("return window.__benchInserted;", json::array()).get<double>();
    latencies.push_back(returned + offset - inserted);
  }
  return {{"detection_ms", latencies}};
}

// The reading before each order, with 3 and with 3,000 closed trades listed: its cost must not grow with
// the list. The first reading after a load starts the page's watch and is timed apart.
json bench_reading(const Options& options) {
  Session session = attach(options);
  json result = json::object();
  for (const int rows : {3, 3000}) {
    session.navigate(options.page_url);
    session.wait_for_presence(css(".btn-call"), Deadline::after(10s));
    session.execute_script(
        "const list = document.getElementById('closed-list');"
        "for (let i = 0; i < arguments[0]; ++i) {"
        " const row = document.createElement('div'); row.className = 'centered price-up';"
        " row.textContent = '$' + (i % 7) + '.92'; list.appendChild(row); }",
        json::array({rows}));
    const double first_start = now_ms();
    velmora::page::read_before_order(session);
    const double first = now_ms() - first_start;
    json times = json::array();
    for (int round = 0; round < options.rounds; ++round) {
      const double start = now_ms();
      const velmora::page::OrderReading reading = velmora::page::read_before_order(session);
      times.push_back(now_ms() - start);
      if (reading.rows_listed < rows) throw std::runtime_error("the reading counted fewer rows than listed");
    }
    result["reading_ms_" + std::to_string(rows)] = times;
    result["first_reading_ms_" + std::to_string(rows)] = first;
  }
  return result;
}

struct PageMoments {
  std::vector<double> orders;   // page clock of each order, in order
  std::vector<double> notices;  // page clock of each trade's close, by trade
};

PageMoments page_moments(Session& session) {
  const json log =
      json::parse(session.execute_script("return window.__logJson();", json::array()).get<std::string>());
  PageMoments moments;
  std::map<int, double> closed;
  for (const json& entry : log) {
    if (entry["kind"] == "trade") moments.orders.push_back(entry["t"].get<double>());
    if (entry["kind"] == "closed") closed[entry["id"].get<int>()] = entry["t"].get<double>();
  }
  for (std::size_t i = 0; i < moments.orders.size(); ++i) {
    const auto found = closed.find(static_cast<int>(i) + 1);
    moments.notices.push_back(found == closed.end() ? -1 : found->second);
  }
  return moments;
}

// Wall time from one order to the next, less the pause after the order and the rest of the time the page
// took to show the notification.
json own_cycle_times(const PageMoments& moments, int cycles) {
  json times = json::array();
  for (int i = 0; i < cycles && i + 1 < static_cast<int>(moments.orders.size()); ++i) {
    const double order = moments.orders[i];
    const double notice = moments.notices[i];
    if (notice < 0) throw std::runtime_error("trade " + std::to_string(i + 1) + " never closed");
    const double wall = moments.orders[i + 1] - order;
    times.push_back(wall - kPauseAfterOrderMs - std::max(0.0, notice - order - kPauseAfterOrderMs));
  }
  return times;
}

// Whole cycles through the agent's own page operations, as the session loop calls them.
json bench_cycle(const Options& options) {
  Session session = attach(options);
  session.navigate(options.page_url + std::string(kCycleQuery) + "11" + options.extra);
  BenchOperator op;
  std::ostringstream console;
  velmora::page::PageBroker broker(session, op, std::string("S5"), console);
  const double offset = page_clock_offset(session);
  const velmora::coordination::PauseNotice no_pause = [](const std::string& message) {
    throw std::runtime_error("paused: " + message);
  };
  json detection = json::array();
  std::vector<double> read_at;
  for (int cycle = 0; cycle <= options.rounds; ++cycle) {
    broker.time_period_check();
    velmora::coordination::launch_pause_status(no_pause);
    broker.page_balance();  // the books' check before the order
    broker.enter_trade_amount(1);
    broker.enter_trade("call");
    if (cycle == options.rounds) break;  // the last order only ends the cycle before it
    broker.get_payout(1);
    read_at.push_back(now_ms() + offset);
    broker.rate_differs_from_usual();
  }
  const PageMoments moments = page_moments(session);
  for (std::size_t i = 0; i < read_at.size(); ++i) detection.push_back(read_at[i] - moments.notices.at(i));
  return {{"cycle_ms", own_cycle_times(moments, options.rounds)}, {"detection_ms", detection}};
}

// The floor of a cycle: the commands the agent's cycle needs, each wait counted as one search of an
// element already there, as bare requests; the sum of their round trips.
json bench_floor_cycle(const Options& options) {
  Session session = attach(options);
  session.navigate(options.page_url + std::string(kCycleQuery) + "12" + options.extra);
  velmora::bench::RawHttp raw(options.driver_url);
  const std::string base = "/session/" + session.id();
  double sum = 0;
  const auto checked = [&](const velmora::bench::RawReply& reply, const std::string& what) {
    if (reply.status != 200)
      throw std::runtime_error("raw " + what + ": HTTP " + std::to_string(reply.status));
    sum += reply.milliseconds;
    return reply;
  };
  const auto find = [&](const std::string& selector) {
    return velmora::bench::element_id_of(
        checked(raw.post(base + "/element", json({{"using", "css selector"}, {"value", selector}}).dump()),
                selector)
            .body);
  };
  const auto pointer = [&](const std::string& id, int presses) {
    json steps = json::array(
        {{{"type", "pointerMove"}, {"duration", 0}, {"origin", element_body(id)}, {"x", 0}, {"y", 0}}});
    for (int i = 0; i < presses; ++i) {
      steps.push_back({{"type", "pointerDown"}, {"button", 0}});
      steps.push_back({{"type", "pointerUp"}, {"button", 0}});
    }
    const json body = {{"actions", json::array({{{"type", "pointer"},
                                                 {"id", "mouse"},
                                                 {"parameters", {{"pointerType", "mouse"}}},
                                                 {"actions", steps}}})}};
    checked(raw.post(base + "/actions", body.dump()), "actions");
  };
  const auto script = [&](const std::string& source, const json& args) {
    checked(raw.post(base + "/execute/sync", json({{"script", source}, {"args", args}}).dump()), "script");
  };
  const std::string backspace_body =
      json({{"text", std::string(velmora::webdriver::keys::backspace)}}).dump();

  json cycles = json::array();
  for (int cycle = 0; cycle < options.rounds; ++cycle) {
    sum = 0;
    const std::string expiry = find(".value__val");
    checked(raw.get(base + "/element/" + expiry + "/text"), "text");
    const std::string header = find(".site-header");
    checked(raw.post(base + "/element/" + header + "/click", "{}"), "click");
    const std::string field = find(".value__val input");
    pointer(field, 2);
    checked(raw.get(base + "/element/" + field + "/property/value"), "property");
    checked(raw.post(base + "/element/" + field + "/value", backspace_body), "send keys");
    checked(raw.post(base + "/element/" + field + "/value", R"({"text":"1"})"), "send keys");
    pointer(find(".estimated-profit-block__percent"), 1);
    // The books' check, and the reading before the order: one script each.
    script("const b = document.querySelector(arguments[0]); return b ? b.innerText : null;",
           json::array({".balance-info-block__balance span"}));
    script("return document.querySelectorAll(arguments[0]).length;", json::array({".centered.price-up"}));
    const std::string call = find(".btn-call");
    script("arguments[0].click();", json::array({element_body(call)}));
    // Not timed: the pause, then the page's own time until the notification is there.
    std::this_thread::sleep_for(3s);
    const std::string notice_body = R"({"using":"css selector","value":".deals-noty--close-success"})";
    while (raw.post(base + "/elements", notice_body).body.find(kElementKey) == std::string::npos) {
      std::this_thread::sleep_for(20ms);
    }
    // The result: the page's watch answers in one script once the notification is there.
    script("const v = document.querySelector(arguments[0]); return v ? v.innerText : null;",
           json::array({".deals-noty__value"}));
    const std::string rate = find(".value__val-start");
    checked(raw.get(base + "/element/" + rate + "/text"), "text");
    cycles.push_back(sum);
  }
  return {{"cycle_ms", cycles}};
}

// A wait for an element that never comes: this process's CPU time, the driver's, and the requests sent.
json bench_long_wait(const Options& options) {
  Session session = attach(options);
  session.navigate(options.page_url);
  session.wait_for_presence(css(".value__val"), Deadline::after(5s));  // the observer's set-up is done
  const std::uint64_t requests_before = session.requests_sent();
  const double cpu_before = own_cpu_ms();
  const long driver_before = clock_ticks_of(options.driver_pid);
  const double start = now_ms();
  try {
    session.wait_for_presence(css(".never-there"), Deadline::after(std::chrono::seconds(options.seconds)));
    throw std::runtime_error("the element that never comes was found");
  } catch (const velmora::webdriver::TimeoutError&) {
  }
  const double wall = now_ms() - start;
  const double tick_ms = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  return {
      {"wall_ms", wall},
      {"client_cpu_ms", own_cpu_ms() - cpu_before},
      {"driver_cpu_ms", static_cast<double>(clock_ticks_of(options.driver_pid) - driver_before) * tick_ms},
      {"requests", session.requests_sent() - requests_before}};
}

// With nothing listening at the debugger address, the time until the attach gives up and the ladder
// can move on. A free port of our own stands in for Chrome's fixed address, which tests may be using.
json bench_not_listening(const Options& options) {
  velmora::browser::BrowserTarget target = velmora::browser::chrome_target();
  target.debugger_port = velmora::platform::free_loopback_port();
  const std::filesystem::path driver = options.chromedriver;
  json times = json::array();
  std::string reason;
  for (int round = 0; round < options.rounds; ++round) {
    const double start = now_ms();
    try {
      velmora::browser::attach(target, driver);
      throw std::runtime_error("an attach succeeded with nothing listening");
    } catch (const velmora::browser::AttachError& e) {
      reason = e.what();
    }
    times.push_back(now_ms() - start);
  }
  return {{"not_listening_ms", times}, {"reason", reason}};
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = parse_options(argc, argv);
    json result;
    if (options.mode == "commands") {
      result = bench_commands(options);
    } else if (options.mode == "detect") {
      result = bench_detection(options);
    } else if (options.mode == "notification") {
      result = bench_notification(options);
    } else if (options.mode == "reading") {
      result = bench_reading(options);
    } else if (options.mode == "cycle") {
      result = bench_cycle(options);
    } else if (options.mode == "floor-cycle") {
      result = bench_floor_cycle(options);
    } else if (options.mode == "wait") {
      result = bench_long_wait(options);
    } else if (options.mode == "not-listening") {
      result = bench_not_listening(options);
    } else if (options.mode == "open") {
      attach(options).navigate(options.page_url);  // a fresh page for the next start-up run
      result = json::object();
    } else {
      throw std::runtime_error("unknown mode " + options.mode);
    }
    std::cout << result.dump() << '\n';
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "velmora-bench: " << e.what() << '\n';
    return 1;
  }
}
