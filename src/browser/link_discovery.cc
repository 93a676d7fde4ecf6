#include "browser/link_discovery.h"

#include <gumbo.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "browser/page_parse.h"

namespace velmora::browser {
namespace {

const char* attribute(const GumboNode* node, const char* name) {
  const GumboAttribute* found = gumbo_get_attribute(&node->v.element.attributes, name);
  return found != nullptr ? found->value : nullptr;
}

// The walks below keep a stack of their own rather than recursing, so that a page nested tens of
// thousands of levels deep cannot exhaust the call stack. Children go on in reverse, so the next node
// taken off the top is the next in document order.
bool holds_children(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

void push_children(const GumboNode* node, std::vector<const GumboNode*>& pending) {
  const GumboVector& children = node->v.element.children;
  for (unsigned int i = children.length; i > 0; --i) {
    pending.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
  }
}

// Depth-first, document order, from the nodes on pending; stops at the first element for which visit
// returns true and returns it.
const GumboNode* first_match(std::vector<const GumboNode*> pending,
                             const std::function<bool(const GumboNode*)>& visit) {
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (!holds_children(node)) continue;
    if (visit(node)) return node;
    push_children(node, pending);
  }
  return nullptr;
}

const GumboNode* first_element(const GumboNode* node, const std::function<bool(const GumboNode*)>& visit) {
  return first_match({node}, visit);
}

// Like first_element, over the descendants of node only.
const GumboNode* first_descendant(const GumboNode* node, const std::function<bool(const GumboNode*)>& visit) {
  std::vector<const GumboNode*> pending;
  push_children(node, pending);
  return first_match(std::move(pending), visit);
}

// The text of every text, whitespace and CDATA node under node, in document order.
std::string text_content(const GumboNode* node) {
  std::string text;
  std::vector<const GumboNode*> pending{node};
  while (!pending.empty()) {
    const GumboNode* next = pending.back();
    pending.pop_back();
    switch (next->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        text += next->v.text.text;
        break;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE:
        push_children(next, pending);
        break;
      default:
        break;
    }
  }
  return text;
}

}  // namespace

bool names_archive_on_first_line(std::string_view text, std::string_view archive_name) {
  // "." of the pattern stops at a line feed only, so a carriage return stays on the first line.
  return text.substr(0, text.find('\n')).find(archive_name) != std::string_view::npos;
}

// Whole classes, as CSS matches them: "common-card-list__card-title" names another part of the card.
bool has_class(std::string_view class_attribute, std::string_view class_name) {
  constexpr std::string_view kSpace = " \t\n\f\r";
  size_t start = class_attribute.find_first_not_of(kSpace);
  while (start != std::string_view::npos) {
    const size_t end = class_attribute.find_first_of(kSpace, start);
    if (class_attribute.substr(start, end - start) == class_name) return true;
    start = class_attribute.find_first_not_of(kSpace, end);
  }
  return false;
}

std::optional<std::string> find_chromedriver_link(std::string_view html, std::string_view archive_name) {
  const ParsedPage page(html, kMaxParseBytes);
  const GumboNode* scope = first_element(page.root(), [](const GumboNode* node) {
    const char* id = attribute(node, "id");
    return node->v.element.tag == GUMBO_TAG_SECTION && id != nullptr && std::string_view(id) == "stable";
  });
  if (scope == nullptr) return std::nullopt;
  std::optional<std::string> link;
  first_descendant(scope, [&](const GumboNode* node) {
    if (node->v.element.tag != GUMBO_TAG_CODE) return false;
    std::string text = text_content(node);
    if (!names_archive_on_first_line(text, archive_name)) return false;
    link = std::move(text);
    return true;
  });
  return link;
}

std::optional<std::string> find_edgedriver_link(std::string_view html, std::string_view archive_name) {
  const ParsedPage page(html, kMaxParseBytes);
  const GumboNode* scope = first_element(page.root(), [](const GumboNode* node) {
    const char* classes = attribute(node, "class");
    return classes != nullptr && has_class(classes, "common-card-list__card");
  });
  if (scope == nullptr) return std::nullopt;
  std::optional<std::string> link;
  first_descendant(scope, [&](const GumboNode* node) {
    if (node->v.element.tag != GUMBO_TAG_A) return false;
    const char* href = attribute(node, "href");
    if (href == nullptr || std::string_view(href).find(archive_name) == std::string_view::npos) return false;
    link = href;
    return true;
  });
  return link;
}

}  // namespace velmora::browser
