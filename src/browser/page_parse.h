// Parsing a page with the HTML parser inside a memory budget: whatever the page, the parser never holds
// more than the budget at once, and a page that would need more is refused, not read.
#pragma once

#include <gumbo.h>

#include <csetjmp>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::browser {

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

// Every block the parser takes for one page, counted against a budget and freed all at once. The parser
// never learns of a refused block: allocate leaves the parse by longjmp to escape instead.
class ParseArena {
 public:
  explicit ParseArena(std::size_t budget) : budget_(budget) {}
  ~ParseArena();
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;

  // The parser's allocator and deallocator; their user data is the arena.
  static void* allocate(void* arena, std::size_t size);
  static void deallocate(void* arena, void* memory);

  std::size_t peak_bytes() const { return peak_; }
  bool out_of_memory() const { return out_of_memory_; }

  std::jmp_buf escape{};  // set by the parse; where a refused block returns to

 private:
  // Before each block, linking the arena's blocks; its size keeps the block's own alignment.
  struct alignas(std::max_align_t) Header {
    Header* previous;
    Header* next;
    std::size_t size;
  };

  Header* blocks_ = nullptr;
  std::size_t budget_;
  std::size_t live_ = 0;  // headers included
  std::size_t peak_ = 0;
  bool out_of_memory_ = false;  // the system, not the budget, refused a block
};

// One page's tree in an arena of its own. Throws PageTooComplex when the parse would hold more than
// budget bytes at once, std::bad_alloc when the system has not even that.
class ParsedPage {
 public:
  ParsedPage(std::string_view html, std::size_t budget);
  ParsedPage(const ParsedPage&) = delete;
  ParsedPage& operator=(const ParsedPage&) = delete;

  const GumboNode* root() const { return output_->root; }
  // The most the parser held at once, headers included.
  std::size_t peak_bytes() const { return arena_.peak_bytes(); }

 private:
  ParseArena arena_;
  GumboOutput* output_ = nullptr;  // in arena_: freed with it, never by the parser's recursive destroy
};

// What the parser builds of html: its depth (html and body included) and number of nodes, and the most
// memory it held at once. Throws PageTooComplex when that would pass budget.
struct ParsedShape {
  std::size_t depth = 0;
  std::size_t nodes = 0;
  std::size_t peak_bytes = 0;
};
ParsedShape parsed_shape(std::string_view html, std::size_t budget = kMaxParseBytes);

}  // namespace velmora::browser
