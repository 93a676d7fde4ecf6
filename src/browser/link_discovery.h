// Finding the driver archive's link on a browser maker's download page, in the parsed HTML.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::browser {

// The makers' pages nest their elements a few dozen levels deep; a page much deeper is refused before
// it is parsed, as the parser's work grows with the square of the depth.
inline constexpr std::size_t kMaxPageNesting = 512;
// The levels the parser adds above what element_nesting counts: html and body.
inline constexpr std::size_t kImpliedLevels = 2;
// The most memory the parser may hold at once for one page. The makers' pages take under 1 MiB, and
// their markup repeated up to the largest page taken (2 MiB) about 35 MiB; what some pages make the
// parser build (formatting elements it opens again in every paragraph) has no other bound.
inline constexpr std::size_t kMaxParseBytes = std::size_t{64} * 1024 * 1024;

// A page whose parse would hold more than budget bytes at once: too large or too complex to read.
class PageTooComplex : public std::runtime_error {
 public:
  explicit PageTooComplex(std::size_t budget, const std::string& page = "the page");
  std::size_t budget() const { return budget_; }

 private:
  std::size_t budget_;
};

// How deep html nests its elements, counted no further than limit + 1: a cheap early refusal of a
// plainly deep page, before it is parsed. An estimate from the tags as the parser's tokenizer reads
// them (quotes only around attribute values, "<!-->" a whole comment, raw text without tags), with the
// parser's own rules where they make it deeper: end tags stop at scope boundaries and special elements,
// table parts left out are added, formatting elements closed with their block still count, and void
// elements and "/>" in SVG and MathML are leaves. The parser can nest deeper than this, where it opens
// formatting elements again; the parse budget, not this count, bounds what it builds.
std::size_t element_nesting(std::string_view html, std::size_t limit = kMaxPageNesting);

// What the parser builds of html: its depth (html and body included) and number of nodes, and the most
// memory it held at once. Throws PageTooComplex when that would pass budget.
struct ParsedShape {
  std::size_t depth = 0;
  std::size_t nodes = 0;
  std::size_t peak_bytes = 0;
};
ParsedShape parsed_shape(std::string_view html, std::size_t budget = kMaxParseBytes);

// The first section with id "stable"; in it, the text of the first code element whose first line
// holds archive_name (the whole text is the link, not only the matching part). Throws PageTooComplex
// when the page's parse would pass kMaxParseBytes.
std::optional<std::string> find_chromedriver_link(std::string_view html, std::string_view archive_name);

// The first element carrying the class "common-card-list__card"; in it, the href of the first a element
// whose href holds archive_name. Throws PageTooComplex as find_chromedriver_link does.
std::optional<std::string> find_edgedriver_link(std::string_view html, std::string_view archive_name);

// The Chrome test on one code element's text: archive_name within the text's first line.
bool names_archive_on_first_line(std::string_view text, std::string_view archive_name);

// Whether a class attribute's value lists class_name as one of its whitespace-separated classes.
bool has_class(std::string_view class_attribute, std::string_view class_name);

}  // namespace velmora::browser
