// The status file's content rules as pure functions of its text: how a status is written into it and how
// a status is recognised in it. The file operations in status_file.h apply them to the real file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::coordination {

inline constexpr std::string_view kTradeStatusKey = "TRADE_STATUS";

// One line of the file without its line end; ended tells whether a line end (LF, CR LF or CR) followed.
struct StatusLine {
  std::string_view text;
  bool ended;
};

// Splits content into lines; LF, CR LF and CR each end a line. "" has no lines, "a\n" has one.
std::vector<StatusLine> split_status_lines(std::string_view content);

// The content with every TRADE_STATUS line replaced by "TRADE_STATUS: <status>" and a line end. A line is
// a TRADE_STATUS line when its text before the first ':' (all of it without one), trimmed of white space,
// is the key. Other lines are kept byte for byte; a line end that was there becomes line_end, and a last
// line without one stays without. No line is added when none matches.
std::string with_trade_status(std::string_view content, std::string_view status, std::string_view line_end);

// True when some line is a TRADE_STATUS line by the rule with_trade_status writes by.
bool has_trade_status_line(std::string_view content);

// The value of the first TRADE_STATUS line by that rule: its text after the first ':', trimmed of white
// space ("" when it has no ':'). No value when no line is a TRADE_STATUS line. For showing what the file
// says; whether it asks for a status is says_trade_status's question.
std::optional<std::string> trade_status_value(std::string_view content);

// True when a line, trimmed of white space, splits at ": " into exactly two pieces, the key TRADE_STATUS and
// exactly the given status. Lines that do not split into two pieces never match.
bool says_trade_status(std::string_view content, std::string_view status);

}  // namespace velmora::coordination
