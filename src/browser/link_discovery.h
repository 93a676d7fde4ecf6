// Finding the driver archive's link on a browser maker's download page, in the parsed HTML.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::browser {

// The makers' pages nest their elements a few dozen levels deep; the parser's memory grows with the
// square of the depth, so a page much deeper is refused before it is parsed.
inline constexpr std::size_t kMaxPageNesting = 512;

// How deep html nests its elements, as a parser would build them, counted no further than limit + 1.
// An estimate from the tags alone that errs on the deep side: end tags close what they match on the
// way up, void elements and self-closing tags in SVG and MathML open nothing, and a p, li, option, dt,
// dd, tr, td or th start tag closes one of its kind just before it.
std::size_t element_nesting(std::string_view html, std::size_t limit = kMaxPageNesting);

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
