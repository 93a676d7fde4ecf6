// Fuzzes the link discovery on the browser makers' download pages with arbitrary HTML: a link found
// always names the archive where the page's rules say it must, and a page that cannot spell the archive's
// name yields no link at all.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "browser/link_discovery.h"
#include "fuzz_check.h"

namespace {

using velmora::fuzz::require;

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

// Character references and dropped NUL bytes let the parsed text spell what the raw bytes do not.
bool may_spell(std::string_view html, std::string_view archive_name) {
  return html.find(archive_name) != std::string_view::npos || html.find('&') != std::string_view::npos ||
         html.find('\0') != std::string_view::npos;
}

}  // namespace

// The first byte picks the archive name and the page's maker; the depth check parses once more.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view archive_name = kArchiveNames[bytes[0] % kArchiveNames.size()];
  const bool chrome_page = (bytes[0] & 0x4) == 0;
  const std::string_view html(reinterpret_cast<const char*>(bytes) + 1, size - 1);

  // The nesting estimate stops exactly one level past its limit, whatever the page.
  const std::size_t depth = velmora::browser::element_nesting(html);
  require(depth <= velmora::browser::kMaxPageNesting + 1, "the nesting count ran past its limit");
  if (depth <= velmora::browser::kMaxPageNesting) {
    require(velmora::browser::element_nesting(html, 8) == std::min<std::size_t>(depth, 9),
            "a lower limit changed the count below it");
    // The guard lets a page through on its estimate; the parser must then build no deeper.
    require(velmora::browser::parsed_nesting(html) <= depth + velmora::browser::kImpliedLevels,
            "the parser nests deeper than the guard estimated");
  }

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
