#include "browser/link_discovery.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

std::string lower_name(std::string_view text) {
  std::string name(text);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The end of the tag that starts at from ('<'), past quoted attribute values; npos when unclosed.
size_t tag_end(std::string_view html, size_t from) {
  char quote = 0;
  for (size_t at = from + 1; at < html.size(); ++at) {
    const char c = html[at];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return at;
    }
  }
  return std::string_view::npos;
}

// Where "</name" (in any case) starts at or after from; the end of html when nowhere.
size_t find_end_tag(std::string_view html, size_t from, const std::string& name) {
  for (size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2)) {
    if (lower_name(html.substr(at + 2, name.size())) == name) return at;
  }
  return html.size();
}

size_t name_end(std::string_view html, size_t from) {
  size_t at = from;
  while (at < html.size() && std::string_view(" \t\n\f\r/>").find(html[at]) == std::string_view::npos) ++at;
  return at;
}

}  // namespace

std::size_t element_nesting(std::string_view html, std::size_t limit) {
  std::vector<std::string> open;
  std::size_t foreign = 0;  // svg and math elements on the stack
  std::size_t deepest = 0;
  size_t at = 0;
  while ((at = html.find('<', at)) != std::string_view::npos && deepest <= limit) {
    if (html.substr(at, 4) == "<!--") {
      const size_t close = html.find("-->", at + 4);
      at = close == std::string_view::npos ? html.size() : close + 3;
      continue;
    }
    const bool closing = at + 1 < html.size() && html[at + 1] == '/';
    const size_t name_start = at + (closing ? 2 : 1);
    if (name_start >= html.size() || !std::isalpha(static_cast<unsigned char>(html[name_start]))) {
      at = name_start;  // "<!doctype", "<?", a lone "<": no element
      continue;
    }
    const std::string name = lower_name(html.substr(name_start, name_end(html, name_start) - name_start));
    const size_t end = tag_end(html, at);
    if (end == std::string_view::npos) break;
    at = end + 1;
    if (closing) {
      const auto match = std::find(open.rbegin(), open.rend(), name);
      if (match == open.rend()) continue;  // an end tag without its start closes nothing
      for (auto top = open.rbegin(); top != std::next(match); ++top) {
        if (*top == "svg" || *top == "math") --foreign;
      }
      open.erase(std::next(match).base(), open.end());
      continue;
    }
    if (is_one_of(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                         "source", "track", "wbr", "keygen"})) {
      continue;
    }
    // Gumbo honours "/>" only inside SVG and MathML; elsewhere the element stays open.
    if (foreign > 0 && html[end - 1] == '/') continue;
    if (is_one_of(name, {"p", "li", "option", "dt", "dd", "tr", "td", "th"}) && !open.empty() &&
        open.back() == name) {
      open.pop_back();
    }
    if (is_one_of(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes",
                         "plaintext"})) {
      // Raw text: no tags inside, up to the element's own end tag.
      at = find_end_tag(html, at, name);
    }
    if (name == "svg" || name == "math") ++foreign;
    open.push_back(name);
    deepest = std::max(deepest, open.size());
  }
  return deepest;
}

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
