#include "browser/page_parse.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "browser/link_discovery.h"

namespace velmora::browser {
namespace {

// The parse is left by longjmp from ParseArena::allocate, so nothing between here and there may own
// anything: this frame holds no object with a destructor, the parser's frames are C, and allocate's
// holds only plain values. The C++ rule this leans on: a longjmp is sound where a throw would run no
// destructor. Returns nothing when the arena refused a block.
GumboOutput* parse_in(ParseArena& arena, const GumboOptions& options, std::string_view html) {
  // NOLINTNEXTLINE(cert-err52-cpp): the parser is C, so a refused block cannot leave it by a throw
  if (setjmp(arena.escape) != 0) return nullptr;
  return gumbo_parse_with_options(&options, html.data(), html.size());
}

}  // namespace

ParseArena::~ParseArena() {
  while (blocks_ != nullptr) {
    Header* next = blocks_->next;
    std::free(blocks_);
    blocks_ = next;
  }
}

void* ParseArena::allocate(void* user, std::size_t size) {
  auto* arena = static_cast<ParseArena*>(user);
  const std::size_t room = arena->budget_ - arena->live_;  // live_ never passes budget_
  if (size > room || room - size < sizeof(Header)) {
    std::longjmp(arena->escape, 1);  // NOLINT(cert-err52-cpp): see parse_in
  }
  void* memory = std::malloc(sizeof(Header) + size);
  if (memory == nullptr) {
    arena->out_of_memory_ = true;
    std::longjmp(arena->escape, 1);  // NOLINT(cert-err52-cpp): see parse_in
  }
  auto* block = new (memory) Header{nullptr, arena->blocks_, size};
  if (arena->blocks_ != nullptr) arena->blocks_->previous = block;
  arena->blocks_ = block;
  arena->live_ += sizeof(Header) + size;
  arena->peak_ = std::max(arena->peak_, arena->live_);
  return block + 1;
}

void ParseArena::deallocate(void* user, void* memory) {
  if (memory == nullptr) return;
  auto* arena = static_cast<ParseArena*>(user);
  Header* block = static_cast<Header*>(memory) - 1;
  if (block->previous != nullptr) {
    block->previous->next = block->next;
  } else {
    arena->blocks_ = block->next;
  }
  if (block->next != nullptr) block->next->previous = block->previous;
  arena->live_ -= sizeof(Header) + block->size;
  std::free(block);
}

ParsedPage::ParsedPage(std::string_view html, std::size_t budget) : arena_(budget) {
  GumboOptions options = kGumboDefaultOptions;
  // No parse errors are kept: nothing reads them, and each holds a copy of the stack of open elements.
  options.max_errors = 0;
  options.allocator = &ParseArena::allocate;
  options.deallocator = &ParseArena::deallocate;
  options.userdata = &arena_;
  output_ = parse_in(arena_, options, html);
  if (output_ != nullptr) return;
  if (arena_.out_of_memory()) throw std::bad_alloc();
  throw PageTooComplex(budget);
}

}  // namespace velmora::browser
