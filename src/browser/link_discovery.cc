#include "browser/link_discovery.h"

#include <gumbo.h>

#include <functional>
#include <memory>

namespace velmora::browser {
namespace {

struct OutputDeleter {
  void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

std::unique_ptr<GumboOutput, OutputDeleter> parse(std::string_view html) {
  return std::unique_ptr<GumboOutput, OutputDeleter>(
      gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()));
}

const char* attribute(const GumboNode* node, const char* name) {
  const GumboAttribute* found = gumbo_get_attribute(&node->v.element.attributes, name);
  return found != nullptr ? found->value : nullptr;
}

// Depth-first, document order; stops at the first node for which visit returns true and returns it.
const GumboNode* first_element(const GumboNode* node, const std::function<bool(const GumboNode*)>& visit) {
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) return nullptr;
  if (visit(node)) return node;
  const GumboVector& children = node->v.element.children;
  for (unsigned int i = 0; i < children.length; ++i) {
    if (const GumboNode* found = first_element(static_cast<const GumboNode*>(children.data[i]), visit)) {
      return found;
    }
  }
  return nullptr;
}

void append_text(const GumboNode* node, std::string& text) {
  switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
      text += node->v.text.text;
      break;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboVector& children = node->v.element.children;
      for (unsigned int i = 0; i < children.length; ++i) {
        append_text(static_cast<const GumboNode*>(children.data[i]), text);
      }
      break;
    }
    default:
      break;
  }
}

// Like first_element, over the descendants of node only.
const GumboNode* first_descendant(const GumboNode* node, const std::function<bool(const GumboNode*)>& visit) {
  const GumboVector& children = node->v.element.children;
  for (unsigned int i = 0; i < children.length; ++i) {
    if (const GumboNode* found = first_element(static_cast<const GumboNode*>(children.data[i]), visit)) {
      return found;
    }
  }
  return nullptr;
}

std::string text_content(const GumboNode* node) {
  std::string text;
  append_text(node, text);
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
  const auto output = parse(html);
  const GumboNode* scope = first_element(output->root, [](const GumboNode* node) {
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
  const auto output = parse(html);
  const GumboNode* scope = first_element(output->root, [](const GumboNode* node) {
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
