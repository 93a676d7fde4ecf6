// Finding the driver archive's link on a browser maker's download page, in the parsed HTML.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::browser {

// The first section with id "stable"; in it, the text of the first code element whose first line
// holds archive_name (the whole text is the link, not only the matching part). Throws PageTooComplex
// (page_parse.h) when the page's parse would pass kMaxParseBytes.
std::optional<std::string> find_chromedriver_link(std::string_view html, std::string_view archive_name);

// The first element carrying the class "common-card-list__card"; in it, the href of the first a element
// whose href holds archive_name. Throws PageTooComplex as find_chromedriver_link does.
std::optional<std::string> find_edgedriver_link(std::string_view html, std::string_view archive_name);

// The Chrome test on one code element's text: archive_name within the text's first line.
bool names_archive_on_first_line(std::string_view text, std::string_view archive_name);

// Whether a class attribute's value lists class_name as one of its whitespace-separated classes.
bool has_class(std::string_view class_attribute, std::string_view class_name);

}  // namespace velmora::browser
