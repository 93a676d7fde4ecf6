#include "browser/page_parse.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "text/number_text.h"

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

// The shape of the tree under root, walked with a stack of its own rather than recursing, so that a
// page nested tens of thousands of levels deep cannot exhaust the call stack.
ParsedShape shape_of(const GumboNode* root) {
  ParsedShape shape;
  std::vector<std::pair<const GumboNode*, std::size_t>> pending{{root, 1}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    ++shape.nodes;
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    shape.depth = std::max(shape.depth, depth);
    const GumboVector& children = node->v.element.children;
    for (unsigned int i = 0; i < children.length; ++i) {
      pending.emplace_back(static_cast<const GumboNode*>(children.data[i]), depth + 1);
    }
  }
  return shape;
}

}  // namespace

PageTooComplex::PageTooComplex(std::size_t budget, const std::string& page)
    : std::runtime_error(page + " is too large or complex to read: parsing it would take more than " +
                         text::mebibytes(budget) + " of memory; it is not read"),
      budget_(budget) {}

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

ParsedShape parsed_shape(std::string_view html, std::size_t budget) {
  const ParsedPage page(html, budget);
  ParsedShape shape = shape_of(page.root());
  shape.peak_bytes = page.peak_bytes();
  return shape;
}

}  // namespace velmora::browser
