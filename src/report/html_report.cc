#include "report/html_report.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "report/chart_library.h"
#include "text/number_text.h"
#include "text/utc_time.h"

namespace velmora::report {
namespace {

using nlohmann::json;

constexpr std::string_view kStyle = R"css(
body{font:14px/1.4 system-ui,sans-serif;margin:1.5em auto;max-width:1100px;padding:0 1em;color:#222}
h1{font-size:1.5em}h2{font-size:1.25em;margin-top:1.6em}h3{font-size:1.1em;margin:0 0 .5em}
table{border-collapse:collapse;margin:.5em 0}th,td{border:1px solid #ccc;padding:.2em .6em;text-align:left}
td.n{text-align:right;font-variant-numeric:tabular-nums}th{background:#f4f4f4}
table.sessions{table-layout:fixed;width:100%}table.sessions th:first-child{width:3em}
table.sessions th:nth-child(2),table.sessions th:nth-child(3){width:10.5em}table.sessions th:nth-child(4){width:9em}
section.session{border-top:2px solid #888;margin-top:2em;padding-top:1em;content-visibility:auto;
contain-intrinsic-size:auto 1500px}
.chart{margin:.4em 0 1em}.chart-title{font-weight:600;margin-top:.6em}
.note{white-space:pre-wrap;word-break:break-word}code{font-size:.95em}
)css";

// Draws the charts from the points of #report-data; the numbers are in the tables already, so a browser
// without scripts still shows them.
constexpr std::string_view kDrawing = R"js(
(function () {
  "use strict";
  var data = JSON.parse(document.getElementById("report-data").textContent);
  var utc = function (ts) { return uPlot.tzDate(new Date(ts * 1e3), "Etc/UTC"); };
  var colours = { balance: "#1f6fb4", stake: "#b4651f", profit: "#2c8c3c", days: "#6a3fb4" };
  var labels = { balance: "tracked balance", stake: "stake", profit: "profit booked", days: "net" };
  function draw(element, points) {
    var kind = element.getAttribute("data-chart");
    var series = { label: labels[kind], stroke: colours[kind], width: 1.5 };
    if (kind === "profit") {
      series.paths = function () { return null; };
      series.points = { show: true, size: 5, fill: colours[kind] };
    } else if (kind === "stake") {
      series.paths = uPlot.paths.stepped({ align: 1 });
      series.points = { show: points[0].length <= 400 };
    } else if (kind === "days") {
      series.paths = uPlot.paths.bars({ size: [0.6, 60] });
      series.fill = "rgba(106,63,180,0.35)";
    } else {
      series.points = { show: points[0].length <= 400 };
    }
    var options = {
      width: Math.max(300, element.clientWidth || 900), height: 200, tzDate: utc,
      scales: { x: { time: true } }, series: [{}, series],
      cursor: { drag: { x: true, y: false } }, axes: [{}, { size: 70 }]
    };
    if (kind === "days") {
      var day = function (ts) { return new Date(ts * 1e3).toISOString().slice(0, 10); };
      options.series[0] = { value: function (u, ts) { return ts == null ? "--" : day(ts); } };
      options.axes = [{ incrs: [86400, 7 * 86400, 28 * 86400], space: 90,
                        values: function (u, splits) { return splits.map(day); } }, { size: 70 }];
    }
    var plot = new uPlot(options, points, element);
    element.setAttribute("data-drawn-points", String(plot.data[0].length));
  }
  function drawOnce(element) {
    if (element.hasAttribute("data-drawn-points")) return;
    var kind = element.getAttribute("data-chart");
    draw(element, kind === "days" ? data.days : data.sessions[+element.getAttribute("data-session")][kind]);
  }
  var charts = Array.prototype.slice.call(document.querySelectorAll(".chart[data-chart]"));
  if (!("IntersectionObserver" in window)) {
    charts.forEach(drawOnce);
    document.body.setAttribute("data-drawn", "true");
    return;
  }
  // A journal of thousands of sessions has thousands of charts: each is drawn when it comes near the view,
  // those of the first screens at once. data-drawn tells that these are drawn.
  var observer = new IntersectionObserver(function (entries) {
    entries.forEach(function (entry) {
      if (!entry.isIntersecting) return;
      observer.unobserve(entry.target);
      drawOnce(entry.target);
    });
    document.body.setAttribute("data-drawn", "true");
  }, { rootMargin: "1500px 0px" });
  charts.forEach(function (element) { observer.observe(element); });
})();
)js";

std::string money(double value) {
  return text::fixed_two(value);
}

json columns_of(const std::vector<ChartPoint>& points) {
  json x = json::array();
  json y = json::array();
  for (const ChartPoint& p : points) {
    x.push_back(p.x);
    y.push_back(p.y);
  }
  return json::array({std::move(x), std::move(y)});
}

// "2026-12-24T01:25:01.042Z" as "2026-12-24 01:25:01", short enough for a table's cell; other text as it is.
std::string shown_time(const std::string& time) {
  if (time.size() != 24 || time[10] != 'T' || time.back() != 'Z') return time;
  return time.substr(0, 10) + " " + time.substr(11, 8);
}

std::string how_it_ended(const SessionReport& s) {
  if (s.end_kind == "orderly_end") return "orderly end";
  if (s.end_kind == "failure_end") return "a failure ended it";
  if (s.end_kind == "not_resumed") return "not resumed";
  return "no end recorded (stopped, or still running)";
}

void cell(std::ostream& out, std::string_view text, bool number = false) {
  out << (number ? "<td class=\"n\">" : "<td>") << html_escaped(text) << "</td>";
}

void settings_table(std::ostream& out, const std::string& note) {
  const json settings = json::parse(note, nullptr, false);
  if (!settings.is_object()) {
    out << "<p class=\"note\">" << html_escaped(note) << "</p>";
    return;
  }
  out << "<table class=\"settings\"><tr><th>setting</th><th>value</th></tr>";
  for (const auto& [name, value] : settings.items()) {
    out << "<tr>";
    cell(out, name);
    cell(out, value.is_string() ? value.get<std::string>() : value.dump());
    out << "</tr>";
  }
  out << "</table>";
}

void chart(std::ostream& out, std::string_view kind, std::string_view title, std::size_t session,
           const Thinner& points, int trades) {
  out << "<div class=\"chart-title\">" << title << "</div><div class=\"chart\" data-chart=\"" << kind
      << "\" data-session=\"" << session << "\" data-points=\"" << points.points().size()
      << "\" data-trades=\"" << trades << "\"></div>";
}

void session_section(std::ostream& out, const SessionReport& s, std::size_t i) {
  const SessionTally& t = s.tally;
  out << "<section class=\"session\" id=\"session-" << i + 1 << "\"><h3>Session " << i + 1 << ": "
      << html_escaped(shown_time(s.started)) << " UTC</h3><table class=\"numbers\">";
  const auto row = [&out](std::string_view name, const std::string& value, bool number) {
    out << "<tr><th>" << name << "</th>";
    cell(out, value, number);
    out << "</tr>";
  };
  row("session", s.session_id, false);
  row("started (UTC)", shown_time(s.started), false);
  row("ended (UTC)", shown_time(s.ended), false);
  row("starts", std::to_string(s.starts), true);
  row("how it ended", how_it_ended(s), false);
  if (!s.end_note.empty()) row("end note", s.end_note, false);
  if (s.starting_balance) row("starting balance", money(*s.starting_balance), true);
  row("trades", std::to_string(t.trades), true);
  row("wins", std::to_string(t.wins), true);
  row("losses", std::to_string(t.losses), true);
  row("draws", std::to_string(t.draws), true);
  row("net", money(t.net), true);
  row("largest stake", money(t.largest_stake), true);
  row("largest drawdown", money(t.largest_drawdown), true);
  row("its length (trades)", std::to_string(t.largest_drawdown_trades), true);
  out << "</table>";
  if (s.settings.empty()) out << "<p>No settings recorded (an earlier agent's journal).</p>";
  for (std::size_t k = 0; k < s.settings.size(); ++k) {
    out << "<div class=\"chart-title\">" << (k == 0 ? "Settings" : "Settings changed at a later start")
        << "</div>";
    settings_table(out, s.settings[k]);
  }
  if (t.trades > 0) {
    chart(out, "balance", "Tracked balance", i, s.balance, t.trades);
    chart(out, "stake", "Stake of each trade", i, s.stake, t.trades);
    chart(out, "profit", "Outcomes: profit booked by each trade (0 a draw, below 0 a loss)", i, s.profit,
          t.trades);
  }
  out << "</section>\n";
}

void sessions_table(std::ostream& out, const Report& report) {
  out << "<table class=\"sessions\"><tr><th>#</th><th>started (UTC)</th><th>ended (UTC)</th><th>how it "
         "ended</th>"
         "<th>trades</th><th>wins</th><th>losses</th><th>draws</th><th>net</th><th>largest stake</th>"
         "<th>largest drawdown</th><th>its length</th></tr>";
  for (std::size_t i = 0; i < report.sessions.size(); ++i) {
    const SessionReport& s = report.sessions[i];
    const SessionTally& t = s.tally;
    out << "<tr><td class=\"n\"><a href=\"#session-" << i + 1 << "\">" << i + 1 << "</a></td>";
    cell(out, shown_time(s.started));
    cell(out, shown_time(s.ended));
    cell(out, how_it_ended(s));
    for (const int count : {t.trades, t.wins, t.losses, t.draws}) cell(out, std::to_string(count), true);
    cell(out, money(t.net), true);
    cell(out, money(t.largest_stake), true);
    cell(out, money(t.largest_drawdown), true);
    cell(out, std::to_string(t.largest_drawdown_trades), true);
    out << "</tr>";
  }
  out << "</table>\n";
}

json chart_data(const Report& report) {
  json days_x = json::array();
  json days_y = json::array();
  for (const auto& [day, net] : report.days) {
    const auto midnight = text::parse_utc_time(day + "T00:00:00.000Z");
    if (!midnight) continue;
    days_x.push_back(std::chrono::duration<double>(midnight->time_since_epoch()).count());
    days_y.push_back(text::round_to_cents(net.net));
  }
  json sessions = json::array();
  for (const SessionReport& s : report.sessions) {
    sessions.push_back({{"title", s.session_id},
                        {"balance", columns_of(s.balance.points())},
                        {"stake", columns_of(s.stake.points())},
                        {"profit", columns_of(s.profit.points())}});
  }
  return {{"days", json::array({std::move(days_x), std::move(days_y)})}, {"sessions", std::move(sessions)}};
}

}  // namespace

std::string html_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string script_safe(const json& value) {
  // Invalid UTF-8 from a journal is replaced rather than refused: the report is for reading.
  const std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

void write_html_report(const Report& report, std::string_view journal_name, std::ostream& out) {
  SessionTally all;
  for (const SessionReport& s : report.sessions) {
    all.trades += s.tally.trades;
    all.net += s.tally.net;
  }
  out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>Trade report: "
      << html_escaped(journal_name) << "</title>\n<!-- " << chart_licence() << " -->\n<style>"
      << chart_style() << kStyle << "</style></head>\n<body data-sessions=\"" << report.sessions.size()
      << "\" data-trades=\"" << all.trades << "\">\n<h1>Trade report</h1><p>From <code>"
      << html_escaped(journal_name) << "</code>: " << report.rows << " rows, " << report.sessions.size()
      << " sessions, " << all.trades << " trades, net " << money(all.net)
      << ". Times are UTC; amounts in the account's currency.</p>\n";
  out << "<h2>Net per day</h2>\n";
  if (!report.days.empty()) {
    out << "<div class=\"chart\" data-chart=\"days\" data-points=\"" << report.days.size() << "\"></div>";
  }
  out << "<h2>Sessions</h2>\n";
  sessions_table(out, report);
  out << "<h2>Each day</h2>\n<table class=\"days\"><tr><th>day (UTC)</th><th>trades</th><th>net</th></tr>";
  for (const auto& [day, net] : report.days) {
    out << "<tr>";
    cell(out, day);
    cell(out, std::to_string(net.trades), true);
    cell(out, money(net.net), true);
    out << "</tr>";
  }
  out << "</table>\n<h2>Each session</h2>\n";
  for (std::size_t i = 0; i < report.sessions.size(); ++i) session_section(out, report.sessions[i], i);
  out << "<script>" << chart_script() << "</script>\n<script type=\"application/json\" id=\"report-data\">"
      << script_safe(chart_data(report)) << "</script>\n<script>" << kDrawing
      << "</script>\n</body></html>\n";
}

}  // namespace velmora::report
