#include "coordination/status_text.h"

namespace velmora::coordination {
namespace {

// True when every byte at the given parity of the file's opening is zero and the others are not all
// zero: ASCII text as UTF-16, whose other bytes are text, where a stray zero byte in UTF-8 text is not.
bool zero_at_parity(std::string_view bytes, std::size_t parity) {
  const std::string_view opening = bytes.substr(0, 64);
  if (opening.size() < 2) return false;
  bool other_text = false;
  for (std::size_t i = 0; i < opening.size(); ++i) {
    if (i % 2 == parity) {
      if (opening[i] != '\0') return false;
    } else if (opening[i] != '\0') {
      other_text = true;
    }
  }
  return other_text;
}

TextEncoding encoding_of(std::string_view bytes) {
  if (bytes.substr(0, 2) == "\xFF\xFE") return TextEncoding::utf16_little_endian;
  if (bytes.substr(0, 2) == "\xFE\xFF") return TextEncoding::utf16_big_endian;
  if (zero_at_parity(bytes, 1)) return TextEncoding::utf16_little_endian;
  if (zero_at_parity(bytes, 0)) return TextEncoding::utf16_big_endian;
  return TextEncoding::utf8;
}

LineEnds line_ends_of(std::string_view text) {
  LineEnds seen = LineEnds::none;
  for (std::size_t i = 0; i < text.size(); ++i) {
    LineEnds here;
    if (text[i] == '\n') {
      here = LineEnds::lf;
    } else if (text[i] == '\r') {
      const bool pair = i + 1 < text.size() && text[i + 1] == '\n';
      here = pair ? LineEnds::crlf : LineEnds::cr;
      if (pair) ++i;
    } else {
      continue;
    }
    if (seen == LineEnds::none) {
      seen = here;
    } else if (seen != here) {
      return LineEnds::mixed;
    }
  }
  return seen;
}

}  // namespace

StatusText inspect_status_text(std::string_view bytes) {
  StatusText text;
  text.encoding = encoding_of(bytes);
  if (text.encoding != TextEncoding::utf8) return text;
  text.byte_order_mark = bytes.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark;
  if (text.byte_order_mark) bytes.remove_prefix(kUtf8ByteOrderMark.size());
  text.line_ends = line_ends_of(bytes);
  text.body = std::string(bytes);
  return text;
}

std::string_view encoding_name(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::utf8:
      return "UTF-8";
    case TextEncoding::utf16_little_endian:
      return "UTF-16 little-endian";
    case TextEncoding::utf16_big_endian:
      return "UTF-16 big-endian";
  }
  return "UTF-8";
}

std::string_view line_ends_name(LineEnds line_ends) {
  switch (line_ends) {
    case LineEnds::none:
      return "none";
    case LineEnds::lf:
      return "LF";
    case LineEnds::crlf:
      return "CR LF";
    case LineEnds::cr:
      return "CR";
    case LineEnds::mixed:
      return "mixed";
  }
  return "none";
}

}  // namespace velmora::coordination
