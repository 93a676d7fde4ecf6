// Fuzzes the link discovery on the browser makers' download pages with arbitrary HTML: the parser holds
// no more than its budget and a page that needs more is refused by name; a link found always names the
// archive where the page's rules say it must, and a page that cannot spell the archive's name yields no
// link at all.
#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "browser/link_discovery.h"
#include "browser/nesting_estimate.h"
#include "browser/page_parse.h"
#include "fuzz_check.h"

namespace {

using velmora::browser::PageTooComplex;
using velmora::browser::ParsedShape;
using velmora::fuzz::require;

// A budget far below the real one, so that the search reaches refused pages often and quickly.
constexpr std::size_t kSearchBudget = std::size_t{1} << 20;

const std::array<std::string_view, 4> kArchiveNames{
    {"chromedriver-win32.zip", "chromedriver-linux64.zip", "edgedriver_win32.zip", "edgedriver_linux64.zip"}};

bool is_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xe  ? 3
                         : (lead >> 3) == 0x1e ? 4
                                               : 0;
    if (length == 0 || i + length > s.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    }
    i += length;
  }
  return true;
}

std::optional<ParsedShape> parsed_within(std::string_view html, std::size_t budget) {
  try {
    return velmora::browser::parsed_shape(html, budget);
  } catch (const PageTooComplex& refused) {
    require(refused.budget() == budget, "a refusal names another budget");
    require(
        std::string_view(refused.what()).find("is too large or complex to read") != std::string_view::npos,
        "a refusal does not say why the page is not read");
    return std::nullopt;
  }
}

// Character references and dropped NUL bytes let the parsed text spell what the raw bytes do not.
bool may_spell(std::string_view html, std::string_view archive_name) {
  return html.find(archive_name) != std::string_view::npos || html.find('&') != std::string_view::npos ||
         html.find('\0') != std::string_view::npos;
}

}  // namespace

// The first byte picks the archive name and the page's maker; the budget checks parse a few times more.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view archive_name = kArchiveNames[bytes[0] % kArchiveNames.size()];
  const bool chrome_page = (bytes[0] & 0x4) == 0;
  const std::string_view html(reinterpret_cast<const char*>(bytes) + 1, size - 1);

  // The nesting count stops exactly one level past its limit, whatever the page.
  const std::size_t depth = velmora::browser::element_nesting(html);
  require(depth <= velmora::browser::kMaxPageNesting + 1, "the nesting count ran past its limit");
  if (depth <= velmora::browser::kMaxPageNesting) {
    require(velmora::browser::element_nesting(html, 8) == std::min<std::size_t>(depth, 9),
            "a lower limit changed the count below it");
  }

  // What the parser holds stays within its budget, and so does the tree the walks see; the budget is
  // exact: the page parses the same in just its peak and is refused one byte below.
  const std::optional<ParsedShape> shape = parsed_within(html, kSearchBudget);
  if (!shape) return 0;
  require(shape->peak_bytes <= kSearchBudget, "the parser held more than its budget");
  require(shape->nodes * sizeof(GumboNode) <= shape->peak_bytes, "the tree is larger than the parser held");
  const std::optional<ParsedShape> tight = parsed_within(html, shape->peak_bytes);
  require(tight && tight->nodes == shape->nodes && tight->depth == shape->depth &&
              tight->peak_bytes == shape->peak_bytes,
          "a page parsed differently in just the memory it took");
  require(!parsed_within(html, shape->peak_bytes - 1), "a page parsed in less than it took at its peak");

  if (chrome_page) {
    const std::optional<std::string> link = velmora::browser::find_chromedriver_link(html, archive_name);
    if (!link) return 0;
    require(velmora::browser::names_archive_on_first_line(*link, archive_name),
            "the Chrome link does not name the archive on its first line");
    require(link->substr(0, link->find('\n')).find(archive_name) != std::string::npos,
            "the archive name is not before the first line break");
    require(is_utf8(*link), "the Chrome link is not UTF-8");
    require(may_spell(html, archive_name), "a Chrome link appeared from a page that cannot spell it");
  } else {
    const std::optional<std::string> link = velmora::browser::find_edgedriver_link(html, archive_name);
    if (!link) return 0;
    require(link->find(archive_name) != std::string::npos, "the Edge link does not name the archive");
    require(is_utf8(*link), "the Edge link is not UTF-8");
    require(may_spell(html, archive_name), "an Edge link appeared from a page that cannot spell it");
  }
  return 0;
}
