// How deep a page nests its elements, estimated from its tags before it is parsed: a cheap early
// refusal of a plainly deep page.
#pragma once

#include <cstddef>
#include <string_view>

namespace velmora::browser {

// The makers' pages nest their elements a few dozen levels deep; a page much deeper is refused before
// it is parsed, as the parser's work grows with the square of the depth.
inline constexpr std::size_t kMaxPageNesting = 512;
// The levels the parser adds above what element_nesting counts: html and body.
inline constexpr std::size_t kImpliedLevels = 2;

// How deep html nests its elements, counted no further than limit + 1: a cheap early refusal of a
// plainly deep page, before it is parsed. An estimate from the tags as the parser's tokenizer reads
// them (quotes only around attribute values, "<!-->" a whole comment, raw text without tags), with the
// parser's own rules where they make it deeper: end tags stop at scope boundaries and special elements,
// table parts left out are added, formatting elements closed with their block still count, and void
// elements and "/>" in SVG and MathML are leaves. The parser can nest deeper than this, where it opens
// formatting elements again; the parse budget, not this count, bounds what it builds.
std::size_t element_nesting(std::string_view html, std::size_t limit = kMaxPageNesting);

}  // namespace velmora::browser
