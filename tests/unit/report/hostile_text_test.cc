// Text a journal brings into the page (notes, settings, session ids, editions of anything) stays text: it is
// escaped in the HTML and inside the embedded JSON, so none of it can close an element or start a script.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "report/html_report.h"
#include "report/session_books.h"

namespace velmora::report {
namespace {

constexpr const char* kBreakOut = "</script><script>alert(1)</script>";
constexpr const char* kImage = "<img src=x onerror=alert(2)>";

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string page_of_hostile_journal() {
  ReportBuilder builder;
  const std::string id = std::string("S\"&'") + kImage;
  JournalRow settings;
  settings.session_start = settings.session_id = id;
  settings.row_kind = "settings";
  settings.note = nlohmann::json({{"TRADE_AMOUNT", kBreakOut}, {std::string("K") + kImage, "a & b"}}).dump();
  builder.add(settings);
  JournalRow trade = settings;
  trade.row_kind = "trade";
  trade.order_time = "2026-12-24T01:25:09.500Z";
  trade.stake = 1;
  trade.profit_booked = -1;
  trade.tracked_balance = 99;
  trade.outcome = "loss";
  builder.add(trade);
  JournalRow end = settings;
  end.row_kind = "failure_end";
  end.note = std::string(kBreakOut) + " \"quoted\" & " + kImage + " \xE2\x80\xA8";
  builder.add(end);
  JournalRow not_json = settings;
  not_json.note = std::string("{not json ") + kBreakOut;
  builder.add(not_json);
  std::ostringstream page;
  write_html_report(std::move(builder).finish(), std::string("journal<") + kImage + ".db", page);
  return page.str();
}

TEST(HostileText, NoJournalTextOpensAnElementOrAScript) {
  const std::string page = page_of_hostile_journal();
  EXPECT_EQ(count(page, "alert("), count(page, "&lt;/script&gt;&lt;script&gt;alert(1)") +
                                       count(page, "&lt;img src=x onerror=alert(2)&gt;") +
                                       count(page, "\\u003c/script\\u003e\\u003cscript\\u003ealert(1)") +
                                       count(page, "\\u003cimg src=x onerror=alert(2)\\u003e"));
  EXPECT_EQ(count(page, "<img"), 0u);
  EXPECT_EQ(count(page, "<script"), 3u);  // the library, the data and the drawing: the page's own three
  EXPECT_EQ(count(page, "</script>"), 3u);
  EXPECT_NE(page.find("&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt; &quot;quoted&quot; &amp; "),
            std::string::npos);
  EXPECT_NE(page.find("S&quot;&amp;&#39;&lt;img"), std::string::npos);
  EXPECT_NE(page.find("<td>a &amp; b</td>"), std::string::npos);
  // The settings row's JSON is shown as a table; a note that is no JSON object as its text.
  EXPECT_NE(page.find("<td>TRADE_AMOUNT</td><td>&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("{not json &lt;/script&gt;"), std::string::npos);
}

TEST(HostileText, ScriptSafeJsonMeansTheSameAndHidesEveryMarkupCharacter) {
  const nlohmann::json value = {{"note", std::string(kBreakOut) + "&<!-- \xE2\x80\xA8\xE2\x80\xA9 \"q\""},
                                {"bad utf8", std::string("\xFF\xFE")}};
  const std::string text = script_safe(value);
  for (const char* raw : {"<", ">", "&", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
    EXPECT_EQ(text.find(raw), std::string::npos) << raw;
  }
  const nlohmann::json back = nlohmann::json::parse(text);
  EXPECT_EQ(back["note"], value["note"]);
  EXPECT_EQ(back["bad utf8"], "\xEF\xBF\xBD\xEF\xBF\xBD");  // replaced, not refused
}

TEST(HostileText, HtmlEscapingCoversTextAndAttributes) {
  EXPECT_EQ(html_escaped("a<b>&\"c'd"), "a&lt;b&gt;&amp;&quot;c&#39;d");
  EXPECT_EQ(html_escaped("plain 1.00"), "plain 1.00");
}

}  // namespace
}  // namespace velmora::report
