// The report as one HTML page holding everything it needs: the numbers written out as tables, the charts'
// points as JSON and the charting library (uPlot) itself, so it opens offline from a file in any browser.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string>
#include <string_view>

#include "report/session_books.h"

namespace velmora::report {

// Text for HTML content and quoted attribute values: & < > " ' as character references.
std::string html_escaped(std::string_view text);
// JSON text that cannot end the <script> element holding it: "<", ">" and "&" and the line separators
// U+2028 and U+2029 as \u escapes, which mean the same inside a JSON string.
std::string script_safe(const nlohmann::json& value);

void write_html_report(const Report& report, std::string_view journal_name, std::ostream& out);

}  // namespace velmora::report
