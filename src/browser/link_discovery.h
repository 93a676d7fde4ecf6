// Finding the driver archive's link on a browser maker's download page, in the parsed HTML.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::browser {

// The makers' pages nest their elements a few dozen levels deep; the parser's work grows with the
// square of the depth, so a page much deeper is refused before it is parsed.
inline constexpr std::size_t kMaxPageNesting = 512;
// The levels the parser may add above what element_nesting counts: html and body.
inline constexpr std::size_t kImpliedLevels = 2;

// How deep html nests its elements, as the HTML parser will build them, counted no further than
// limit + 1: never less than the parser's depth, leaving out only the html and body elements that it
// adds when the page has none. An estimate from the tags as the parser's tokenizer reads them (quotes
// only around attribute values, "<!-->" a whole comment, raw text without tags), with the parser's own
// rules where they make it deeper: end tags stop at scope boundaries and special elements, table parts
// left out are added, formatting elements closed with their block still count, and void elements and
// "/>" in SVG and MathML are leaves.
std::size_t element_nesting(std::string_view html, std::size_t limit = kMaxPageNesting);

// How deep the parser actually nests html's elements, html and body included: what element_nesting
// estimates, for checking it. Parses the page, so only for pages element_nesting let through.
std::size_t parsed_nesting(std::string_view html);

// The first section with id "stable"; in it, the text of the first code element whose first line
// holds archive_name (the whole text is the link, not only the matching part).
std::optional<std::string> find_chromedriver_link(std::string_view html, std::string_view archive_name);

// The first element carrying the class "common-card-list__card"; in it, the href of the first a element
// whose href holds archive_name.
std::optional<std::string> find_edgedriver_link(std::string_view html, std::string_view archive_name);

// The Chrome test on one code element's text: archive_name within the text's first line.
bool names_archive_on_first_line(std::string_view text, std::string_view archive_name);

// Whether a class attribute's value lists class_name as one of its whitespace-separated classes.
bool has_class(std::string_view class_attribute, std::string_view class_name);

}  // namespace velmora::browser
