// What the bytes of a status file are: their encoding, a UTF-8 byte-order mark, their line ends, and the
// text the status rules work on. Pure, so a checker of a controller's file can report the same findings.
#pragma once

#include <string>
#include <string_view>

namespace velmora::coordination {

enum class TextEncoding { utf8, utf16_little_endian, utf16_big_endian };
enum class LineEnds { none, lf, crlf, cr, mixed };

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

struct StatusText {
  TextEncoding encoding = TextEncoding::utf8;
  bool byte_order_mark = false;  // a UTF-8 one before the first line
  LineEnds line_ends = LineEnds::none;
  std::string body;  // the bytes after the byte-order mark; meaningful only for UTF-8
};

// UTF-16 is recognised by its byte-order mark or, without one, by the zero byte that each of its first
// ASCII characters carries. Anything else is taken as UTF-8 (ASCII included).
StatusText inspect_status_text(std::string_view bytes);

// "UTF-8", "UTF-16 little-endian", "UTF-16 big-endian".
std::string_view encoding_name(TextEncoding encoding);
// "none", "LF", "CR LF", "CR", "mixed".
std::string_view line_ends_name(LineEnds line_ends);

}  // namespace velmora::coordination
