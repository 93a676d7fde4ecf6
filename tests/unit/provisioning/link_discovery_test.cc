// Link discovery on stored pages of the makers' current shape and on hand-made edge cases.
#include "browser/link_discovery.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "browser/nesting_estimate.h"
#include "browser/page_parse.h"
#include "platform/driver_names.h"
#include "support/driver_pages.h"

namespace velmora::browser {
namespace {

using testing::driver_page;
using testing::source_file;

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(PageNesting, CountsWhatTheParserWouldNest) {
  struct Case {
    std::string html;
    std::size_t depth;
  };
  for (const Case& c : {
           Case{"", 0},
           Case{"plain text", 0},
           Case{"<html><body><p>x</p><p>y</p></body></html>", 3},
           Case{"<div><span></SPAN></DIV><div></div>", 2},
           Case{"<br><img src=x><hr/><meta charset=utf-8>", 1},  // a leaf each, none left open
           Case{"<ul><li>a<li>b<li>c</ul>", 2},                  // a new li closes the last one
           Case{"<svg><path/><path/><path/></svg>", 2},
           Case{"<div/><div/><div/>", 3},                                 // "/>" leaves an HTML element open
           Case{"<div></span></b><div></i><div>", 3},                     // stray end tags close nothing
           Case{"<div><b><i></div><div>", 3},                             // an end tag closes what it matches
           Case{"<script>" + repeated("<div>", 50) + "</script><p>", 1},  // raw text holds no tags
           Case{"<!-- " + repeated("<div>", 50) + " --><p>", 1},
           Case{"<div title='<div><div>'><a href=\"<b>\">", 2},
           Case{"<!doctype html><?xml x?><html>", 1},
           Case{"<DIV><Div><div>", 3},
           // A quote inside an unquoted value is a character, not the start of a quoted one.
           Case{"<div x=a\"b><div><div>", 3},
           Case{"<div x='a>'><div a\"b=1><div>", 3},
           // "<!-->" and "<!--->" are whole comments; "--!>" ends one too.
           Case{"<!--><div><div>", 2},
           Case{"<!---><div><!-- x --!><div>", 2},
           // An object, td or other scope boundary stops an end tag's search: the div is not closed.
           Case{repeated("<div><object></div>", 3), 6},
           Case{repeated("<span><div></span>", 3), 6},  // nor past a div by a span's end tag
           // Parts of a table the parser adds when the page leaves them out.
           Case{"<table><tr><td>x", 4},
           // Formatting elements closed with their paragraph are opened again by the parser.
           Case{"<p><b x=1>a</p><p><b x=2>a</p><p><b x=3>a", 4},
           // SVG's title is no raw text: what it holds nests.
           Case{"<svg><title><div><div>", 4},
       }) {
    EXPECT_EQ(element_nesting(c.html), c.depth) << c.html;
    // Never shallower than what the parser builds of these.
    EXPECT_LE(parsed_shape(c.html).depth, element_nesting(c.html) + kImpliedLevels) << c.html;
  }
  // The count stops past the limit, whatever the length of the page.
  EXPECT_EQ(element_nesting(repeated("<div>", 100000), 512), 513u);
}

TEST(PageNesting, TheStoredMakersPagesAreFarWithinTheLimit) {
  for (const char* page : {"chrome_for_testing.html", "edge_webdriver.html"}) {
    EXPECT_LT(element_nesting(driver_page(page)), kMaxPageNesting / 4) << page;
  }
}

// A page that keeps closing the paragraph around formatting elements the parser still holds open: it
// opens all of them again in each new paragraph, so a page of a few kilobytes that the nesting count
// lets through makes the parser build a million elements.
std::string reopening_page(int formatting_elements, int paragraphs) {
  std::string page = "<section id=stable><p>";
  for (int i = 0; i < formatting_elements; ++i) page += "<b id=" + std::to_string(i) + ">";
  return page + "</p><p><code>chromedriver-win32.zip</code>" + repeated("<p>x</p>", paragraphs);
}

// Pages on which the parser builds deeper than the nesting count: it opens formatting elements again
// that the count takes as closed.
const std::string kDeeperThanCounted[] = {
    "<li><a><li></li><ai></li><v><i>",
    std::string("<s\x01><td><c><s<></td></ts><td><o\xff><st><is></td><a><o><i><p>", 58),
};

TEST(ParseBudget, PagesTheParserReshapesAreReadWithinTheirExactBudget) {
  for (const std::string& page : {kDeeperThanCounted[0], kDeeperThanCounted[1], reopening_page(20, 20),
                                  driver_page("chrome_for_testing.html"), driver_page("edge_webdriver.html"),
                                  source_file("demo/broker.html")}) {
    const ParsedShape shape = parsed_shape(page);
    // The makers' pages and the demo's take a small part of the budget.
    EXPECT_LT(shape.peak_bytes, kMaxParseBytes / 64) << page.substr(0, 60);
    // Every block counts and every freed one is given back: the page parses the same in exactly what
    // it took at its peak, and is refused one byte below.
    const ParsedShape again = parsed_shape(page, shape.peak_bytes);
    EXPECT_EQ(again.nodes, shape.nodes);
    EXPECT_EQ(again.depth, shape.depth);
    EXPECT_THROW(parsed_shape(page, shape.peak_bytes - 1), PageTooComplex) << page.substr(0, 60);
  }
  for (const std::string& page : kDeeperThanCounted) {
    EXPECT_GT(parsed_shape(page).depth, element_nesting(page) + kImpliedLevels)
        << "no longer a case in point";
  }
}

TEST(ParseBudget, APageThatMakesTheParserBuildFarMoreThanItHoldsIsRefusedByName) {
  const std::string page = reopening_page(500, 2000);
  ASSERT_LT(page.size(), std::size_t{32} * 1024);
  ASSERT_LE(element_nesting(page), kMaxPageNesting);  // the nesting count lets it through
  for (const auto& find : {find_chromedriver_link, find_edgedriver_link}) {
    try {
      find(page, "chromedriver-win32.zip");
      ADD_FAILURE() << "the page was read";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(),
                   "the page is too large or complex to read: parsing it would take more than 64 MiB of "
                   "memory; it is not read");
    }
  }
  // A refused parse leaves nothing behind that a later one would trip over.
  EXPECT_EQ(find_chromedriver_link(reopening_page(3, 3), "chromedriver-win32.zip"), "chromedriver-win32.zip");
}

// The nesting count refuses this 2 MiB page before any parse; parsed all the same, it makes a tree
// 200 000 levels deep within the budget, which the walks go through and the arena frees without
// recursing.
TEST(ParseBudget, ALargePageOfObjectsInDivsIsRefusedByTheCountAndReadWithinTheBudget) {
  const std::string page = "<section id=stable>" + repeated("<div><object></div>", 110000);
  EXPECT_GT(element_nesting(page), kMaxPageNesting);
  const ParsedShape shape = parsed_shape(page);
  EXPECT_GT(shape.depth, 200000u);
  EXPECT_LE(shape.peak_bytes, kMaxParseBytes);
  EXPECT_EQ(find_chromedriver_link(page + "<code>chromedriver-win32.zip</code>", "chromedriver-win32.zip"),
            "chromedriver-win32.zip");
}

TEST(LinkDiscovery, FindsTheStableChromedriverOfTheStoredPage) {
  const auto link = find_chromedriver_link(driver_page("chrome_for_testing.html"), "chromedriver-win32.zip");
  EXPECT_EQ(link,
            "https://storage.googleapis.com/chrome-for-testing-public/156.0.7632.45/win32/"
            "chromedriver-win32.zip");
  const auto linux_link =
      find_chromedriver_link(driver_page("chrome_for_testing.html"), "chromedriver-linux64.zip");
  EXPECT_EQ(linux_link,
            "https://storage.googleapis.com/chrome-for-testing-public/156.0.7632.45/linux64/"
            "chromedriver-linux64.zip");
}

TEST(LinkDiscovery, FindsTheStableEdgedriverOfTheStoredPage) {
  EXPECT_EQ(find_edgedriver_link(driver_page("edge_webdriver.html"), "edgedriver_win32.zip"),
            "https://msedgedriver.microsoft.com/143.0.3650.96/edgedriver_win32.zip");
  EXPECT_EQ(find_edgedriver_link(driver_page("edge_webdriver.html"), "edgedriver_linux64.zip"),
            "https://msedgedriver.microsoft.com/143.0.3650.96/edgedriver_linux64.zip");
}

TEST(LinkDiscovery, UsesThePlatformsArchiveNames) {
  const auto& names = platform::driver_names();
  EXPECT_TRUE(find_chromedriver_link(driver_page("chrome_for_testing.html"), names.chromedriver_archive));
  EXPECT_TRUE(find_edgedriver_link(driver_page("edge_webdriver.html"), names.edgedriver_archive));
}

struct ChromeCase {
  const char* what;
  const char* html;
  std::optional<std::string> link;
};

class ChromeLinkCases : public ::testing::TestWithParam<ChromeCase> {};

TEST_P(ChromeLinkCases, Apply) {
  const ChromeCase& c = GetParam();
  EXPECT_EQ(find_chromedriver_link(c.html, "chromedriver-win32.zip"), c.link) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    LinkDiscovery, ChromeLinkCases,
    ::testing::Values(
        ChromeCase{"line break before the name is passed over for the next cell",
                   "<section id=stable><code>https://x/\nchromedriver-win32.zip</code>"
                   "<code>https://y/chromedriver-win32.zip</code></section>",
                   "https://y/chromedriver-win32.zip"},
        ChromeCase{"the whole text is the link, later lines included",
                   "<section id=stable><code>a chromedriver-win32.zip b\nc</code></section>",
                   "a chromedriver-win32.zip b\nc"},
        ChromeCase{"a carriage return character does not end the first line",
                   "<section id=stable><code>x&#13;chromedriver-win32.zip</code></section>",
                   "x\rchromedriver-win32.zip"},
        ChromeCase{"a carriage return in the source is a line break once parsed",
                   "<section id=stable><code>x\rchromedriver-win32.zip</code></section>", std::nullopt},
        ChromeCase{"text of nested elements counts",
                   "<section id=stable><code><b>https://z/</b>chromedriver-win32.zip</code></section>",
                   "https://z/chromedriver-win32.zip"},
        ChromeCase{"matching is case-sensitive",
                   "<section id=stable><code>CHROMEDRIVER-WIN32.ZIP</code></section>", std::nullopt},
        ChromeCase{"a dot of the name is a dot",
                   "<section id=stable><code>chromedriver-win32Xzip</code></section>", std::nullopt},
        ChromeCase{"no section with id stable",
                   "<section id=beta><code>chromedriver-win32.zip</code></section>", std::nullopt},
        ChromeCase{"an id stable on another element is no scope",
                   "<div id=stable><code>chromedriver-win32.zip</code></div>", std::nullopt},
        ChromeCase{"only the first stable section is searched",
                   "<section id=stable><code>nothing</code></section>"
                   "<section id=stable><code>chromedriver-win32.zip</code></section>",
                   std::nullopt},
        ChromeCase{"code outside the scope is ignored",
                   "<code>chromedriver-win32.zip</code><section id=stable></section>", std::nullopt},
        ChromeCase{"not HTML at all", "\x01\x02 garbage <<<", std::nullopt}));

struct EdgeCase {
  const char* what;
  const char* html;
  std::optional<std::string> link;
};

class EdgeLinkCases : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeLinkCases, Apply) {
  const EdgeCase& c = GetParam();
  EXPECT_EQ(find_edgedriver_link(c.html, "edgedriver_win32.zip"), c.link) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    LinkDiscovery, EdgeLinkCases,
    ::testing::Values(
        EdgeCase{"a matching link in a later card is never taken",
                 "<div class='common-card-list__card'><a href='https://a/edgedriver_win64.zip'>x</a></div>"
                 "<div class='common-card-list__card'><a href='https://b/edgedriver_win32.zip'>x</a></div>",
                 std::nullopt},
        EdgeCase{"the class may stand among others, on any tag",
                 "<li class='one common-card-list__card two'><a>no href</a>"
                 "<a href='https://c/edgedriver_win32.zip?x=1'>x</a></li>",
                 "https://c/edgedriver_win32.zip?x=1"},
        EdgeCase{
            "a class that only begins with the name is another class",
            "<div class='common-card-list__card-title'><a href='https://d/edgedriver_win32.zip'>x</a></div>",
            std::nullopt},
        EdgeCase{"no card at all", "<a href='https://e/edgedriver_win32.zip'>x</a>", std::nullopt},
        EdgeCase{"the href is used as the page gives it, relative or not",
                 "<div class=common-card-list__card><a href='/files/edgedriver_win32.zip'>x</a></div>",
                 "/files/edgedriver_win32.zip"},
        EdgeCase{"matching is case-sensitive",
                 "<div class=common-card-list__card><a href='https://f/EdgeDriver_Win32.zip'>x</a></div>",
                 std::nullopt}));

TEST(LinkDiscovery, ClassListsAreSplitOnWhitespace) {
  EXPECT_TRUE(has_class("common-card-list__card", "common-card-list__card"));
  EXPECT_TRUE(has_class("\ta\n common-card-list__card\f", "common-card-list__card"));
  EXPECT_FALSE(has_class("common-card-list__cards", "common-card-list__card"));
  EXPECT_FALSE(has_class("", "common-card-list__card"));
}

}  // namespace
}  // namespace velmora::browser
