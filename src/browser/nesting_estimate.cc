#include "browser/nesting_estimate.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::browser {
namespace {

std::string lower_name(std::string_view text) {
  std::string name(text);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Where a tag that starts at from ('<') ends, as the HTML tokenizer reads it: quotes count only
// where an attribute value starts ("a=\"...\""), so a quote inside a name or an unquoted value
// (<div x=a"b>) is an ordinary character.
struct TagEnd {
  size_t at = std::string_view::npos;  // the closing '>'; npos when the tag is never closed
  bool self_closing = false;
};

// Where the tokenizer stands within a tag.
enum class TagState {
  name,
  before_attribute,
  attribute,
  after_attribute,
  before_value,
  quoted,
  unquoted,
  slash
};

TagEnd tag_end(std::string_view html, size_t from) {
  TagState state = TagState::name;
  char quote = 0;
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  for (size_t at = from + 1; at < html.size(); ++at) {
    const char c = html[at];
    switch (state) {
      case TagState::name:
      case TagState::attribute:
      case TagState::unquoted:
        if (c == '>') return {at, false};
        if (space(c)) {
          state = state == TagState::attribute ? TagState::after_attribute : TagState::before_attribute;
        } else if (c == '/' && state != TagState::unquoted) {
          state = TagState::slash;
        } else if (c == '=' && state == TagState::attribute) {
          state = TagState::before_value;
        }
        break;
      case TagState::before_attribute:
      case TagState::after_attribute:
        if (c == '>') return {at, false};
        if (c == '/') {
          state = TagState::slash;
        } else if (c == '=' && state == TagState::after_attribute) {
          state = TagState::before_value;
        } else if (!space(c)) {
          state = TagState::attribute;
        }
        break;
      case TagState::before_value:
        if (c == '>') return {at, false};
        if (c == '"' || c == '\'') {
          quote = c;
          state = TagState::quoted;
        } else if (!space(c)) {
          state = TagState::unquoted;
        }
        break;
      case TagState::quoted:
        if (c == quote) state = TagState::before_attribute;
        break;
      case TagState::slash:
        if (c == '>') return {at, true};
        state = TagState::before_attribute;
        --at;  // read again as the start of an attribute
        break;
    }
  }
  return {};
}

// Where a comment that starts at from ("<!--") ends: "<!-->" and "<!--->" are whole comments, any
// other ends at "-->" or "--!>", an unclosed one at the end of the page.
size_t comment_end(std::string_view html, size_t from) {
  const size_t body = from + 4;
  if (html.substr(body, 1) == ">") return body + 1;
  if (html.substr(body, 2) == "->") return body + 2;
  for (size_t at = html.find("--", body); at != std::string_view::npos; at = html.find("--", at + 1)) {
    if (html.substr(at + 2, 1) == ">") return at + 3;
    if (html.substr(at + 2, 2) == "!>") return at + 4;
  }
  return html.size();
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

// The parser's element categories that decide where an end tag stops looking for its element.
bool is_formatting(std::string_view name) {
  return is_one_of(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike",
                          "strong", "tt", "u"});
}

bool is_scope_marker(std::string_view name) {
  return is_one_of(
      name, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template", "mi", "mo",
             "mn", "ms", "mtext", "annotation-xml", "foreignobject", "desc", "title"});
}

bool is_table_part(std::string_view name) {
  return is_one_of(name, {"table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption", "colgroup"});
}

bool is_special(std::string_view name) {
  return is_scope_marker(name) ||
         is_one_of(name,
                   {"address",    "area",       "article",  "aside",    "base",   "basefont", "bgsound",
                    "blockquote", "body",       "br",       "button",   "center", "col",      "colgroup",
                    "dd",         "details",    "dir",      "div",      "dl",     "dt",       "embed",
                    "fieldset",   "figcaption", "figure",   "footer",   "form",   "frame",    "frameset",
                    "h1",         "h2",         "h3",       "h4",       "h5",     "h6",       "head",
                    "header",     "hgroup",     "hr",       "iframe",   "img",    "input",    "isindex",
                    "li",         "link",       "listing",  "main",     "menu",   "menuitem", "meta",
                    "nav",        "noembed",    "noframes", "noscript", "ol",     "p",        "param",
                    "plaintext",  "pre",        "script",   "section",  "select", "source",   "style",
                    "summary",    "tbody",      "textarea", "tfoot",    "thead",  "tr",       "track",
                    "ul",         "wbr",        "xmp"});
}

// Start tags that end SVG and MathML content: the parser closes the foreign elements and goes on in HTML.
bool breaks_out_of_foreign(std::string_view name) {
  return is_one_of(
      name,
      {"b",     "big",   "blockquote", "body",   "br",   "center", "code",  "dd", "div",  "dl",   "dt",
       "em",    "embed", "h1",         "h2",     "h3",   "h4",     "h5",    "h6", "head", "hr",   "i",
       "img",   "li",    "listing",    "menu",   "meta", "nobr",   "ol",    "p",  "pre",  "ruby", "s",
       "small", "span",  "strong",     "strike", "sub",  "sup",    "table", "tt", "u",    "ul",   "var"});
}

bool is_void(std::string_view name) {
  return is_one_of(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img",
                          "input", "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

// An element on the estimate's stack, with what the parser knows of it: whether it surely is an SVG
// or MathML element (its "/>" then closes it) and whether it surely is an HTML one (its raw text then
// holds no tags). Where the estimate cannot tell, neither holds and both rules count deeper.
struct Open {
  std::string name;
  bool foreign = false;
  bool html = true;
};

// The parser tells apart the tags it knows by name, but all others are one tag to it: the end tag of
// any unknown element closes the nearest unknown element.
bool is_unknown(const std::string& name) {
  return gumbo_tagn_enum(name.data(), static_cast<unsigned int>(name.size())) == GUMBO_TAG_UNKNOWN;
}

// Whether the parser may take an end tag of this name for the element here. Where it may match more
// than one element, the estimate takes the nearest, which closes the least.
bool may_close(const std::string& end_tag, const std::string& here) {
  return here == end_tag || (is_unknown(end_tag) && is_unknown(here));
}

Open kind_of(const std::string& name, const Open* parent) {
  Open element{name};
  if (name == "svg" || name == "math") {
    element.foreign = true;
    element.html = false;
    return element;
  }
  if (parent == nullptr) return element;
  const bool integration_point = is_one_of(
      parent->name, {"foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"});
  if (parent->foreign && !integration_point) {
    // A font breaks out only with certain attributes: it may be either.
    const bool breaks = breaks_out_of_foreign(name);
    element.foreign = !breaks && name != "font";
    element.html = breaks;
  } else if (parent->foreign ? is_one_of(name, {"mglyph", "malignmark"}) : !parent->html) {
    element.html = false;  // of an unsure kind, or a child of one
  }
  return element;
}

// The end tag's element on the stack, as the parser looks for it: the index to close down to, or
// nothing when the parser ignores the end tag (or the estimate cannot be sure it does not).
std::optional<size_t> closed_by(const std::vector<Open>& open, const std::string& name) {
  if (!open.empty() && open.back().foreign) {
    // In SVG and MathML the parser matches end tags by their own names.
    for (size_t i = open.size(); i > 0 && open[i - 1].foreign; --i) {
      if (open[i - 1].name == name) return i - 1;
    }
  }
  // The form leaves only itself, and the head, body and html end tags close nothing or only the head;
  // counting them as
  // closing nothing errs on the deep side.
  if (is_one_of(name, {"form", "head", "body", "html", "br"})) return std::nullopt;
  const bool formatting = is_formatting(name);
  const bool table = is_table_part(name) || name == "template";
  const bool heading = is_one_of(name, {"h1", "h2", "h3", "h4", "h5", "h6"});
  const bool other = !formatting && !table && !heading && !is_special(name);
  for (size_t i = open.size(); i > 0; --i) {
    const std::string& here = open[i - 1].name;
    const bool match =
        heading ? is_one_of(here, {"h1", "h2", "h3", "h4", "h5", "h6"}) : may_close(name, here);
    // HTML's rules match HTML elements only; for one of unsure kind, closing nothing is the safe side.
    if (match && !open[i - 1].foreign) {
      if (!open[i - 1].html) return std::nullopt;
      return i - 1;
    }
    if (other || formatting) {
      // Past a special element the parser ignores the end tag, or moves elements about without
      // making the stack shorter than the estimate keeps it.
      if (is_special(here)) return std::nullopt;
    } else if (table) {
      if (is_one_of(here, {"html", "table", "template"})) return std::nullopt;
      // Only what the parser closes on its own on the way: anything else may be an element the
      // parser kept out of the table, which this end tag would not close.
      if (is_special(here) && !is_table_part(here) &&
          !is_one_of(here, {"p", "li", "dd", "dt", "option", "optgroup", "rb", "rp", "rt", "rtc"})) {
        return std::nullopt;
      }
    } else if (is_scope_marker(here) || (name == "li" && is_one_of(here, {"ol", "ul"})) ||
               (name == "p" && here == "button")) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The estimate's stack as the tags go by: the elements open, and the formatting elements the parser
// will open again.
class NestingEstimate {
 public:
  std::size_t deepest() const { return deepest_; }

  // A start tag; returns whether the element's content is raw text, with no tags up to its end tag.
  bool start_tag(const std::string& name, bool self_closing) {
    const Open element = kind_of(name, open_.empty() ? nullptr : &open_.back());
    // The parser honours "/>" only on SVG and MathML elements; elsewhere the element stays open.
    if ((self_closing && element.foreign) || (element.html && is_void(name))) {
      leaf();
      return false;
    }
    if (name == "isindex" && element.html) {
      deepest_ = std::max(deepest_, depth() + 3);  // the parser builds a small form of three levels
      return false;
    }
    if (element.html) {
      add_table_parts(name);
      if (closes_paragraph(name)) close_paragraph();
      if (is_one_of(name, {"li", "option", "dt", "dd", "tr", "td", "th"}) && !open_.empty() &&
          open_.back().name == name) {
        open_.pop_back();
      }
    }
    push(element);
    return element.html && is_one_of(name, {"script", "style", "textarea", "title", "xmp", "iframe",
                                            "noembed", "noframes", "plaintext"});
  }

  void end_tag(const std::string& name) {
    if (const std::optional<size_t> index = closed_by(open_, name)) {
      close_down_to(*index, name);
    } else if (is_formatting(name)) {
      forget_reopened(name);
    } else if (name == "p" || name == "br") {
      leaf();  // the parser makes an empty element of a stray one
    }
  }

 private:
  std::size_t depth() const { return open_.size() + reopened_.size(); }

  // A leaf (a void element, a closed "/>") is as deep as an element, but leaves nothing open.
  void leaf() { deepest_ = std::max(deepest_, depth() + 1); }

  void push(Open element) {
    open_.push_back(std::move(element));
    deepest_ = std::max(deepest_, depth());
  }

  void close_down_to(size_t index, const std::string& by) {
    for (size_t i = open_.size(); i > index + 1; --i) {
      if (is_formatting(open_[i - 1].name)) reopened_.emplace_back(open_[i - 1].name, index);
    }
    if (is_formatting(open_[index].name) && open_[index].name != by) {
      reopened_.emplace_back(open_[index].name, index);
    }
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(index), open_.end());
  }

  // The parser forgets a formatting element at its end tag, unless a table cell, template or object
  // hides it, or it was opened again around text and a special element opened inside it since holds it
  // open (the estimate cannot tell either apart: then it keeps it).
  void forget_reopened(const std::string& name) {
    const auto dormant = std::find_if(reopened_.rbegin(), reopened_.rend(),
                                      [&](const auto& entry) { return entry.first == name; });
    if (dormant == reopened_.rend()) return;
    const auto any_of_open_from = [&](size_t from, const auto& test) {
      return std::any_of(open_.begin() + static_cast<std::ptrdiff_t>(std::min(from, open_.size())),
                         open_.end(), test);
    };
    const bool held =
        any_of_open_from(
            0,
            [](const Open& e) {
              return is_one_of(e.name, {"td", "th", "caption", "template", "applet", "object", "marquee"});
            }) ||
        any_of_open_from(dormant->second, [](const Open& e) { return is_special(e.name); });
    if (!held) reopened_.erase(std::next(dormant).base());
  }

  // Table parts the parser adds when a page leaves them out. The parser first closes what it kept out
  // of the table; the estimate keeps it and only looks past it, to the nearest part of a table.
  void add_table_parts(const std::string& name) {
    if (!is_one_of(name, {"tr", "td", "th", "col"})) return;
    const auto part = std::find_if(open_.rbegin(), open_.rend(), [](const Open& e) {
      return is_one_of(e.name, {"table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption"});
    });
    const std::string nearest = part == open_.rend() ? "" : part->name;
    if (nearest == "table" && name != "col") push(Open{"tbody"});
    if (name == "col" && nearest == "table") push(Open{"colgroup"});
    if ((name == "td" || name == "th") && is_one_of(nearest, {"table", "tbody", "thead", "tfoot"})) {
      push(Open{"tr"});
    }
  }

  static bool closes_paragraph(const std::string& name) {
    return is_one_of(
        name, {"address",   "article", "aside",    "blockquote", "center", "details", "dialog",  "dir",
               "div",       "dl",      "fieldset", "figcaption", "figure", "footer",  "header",  "hgroup",
               "main",      "menu",    "nav",      "ol",         "p",      "section", "summary", "ul",
               "h1",        "h2",      "h3",       "h4",         "h5",     "h6",      "pre",     "listing",
               "plaintext", "hr",      "xmp",      "li",         "dd",     "dt"});
  }

  // A block closes an open paragraph, wherever it stands within the button scope.
  void close_paragraph() {
    for (size_t i = open_.size(); i > 0; --i) {
      const Open& here = open_[i - 1];
      if (here.name == "p") {
        close_down_to(i - 1, "p");
        return;
      }
      if (is_scope_marker(here.name) || here.name == "button" || here.name == "select" || here.foreign)
        return;
    }
  }

  std::vector<Open> open_;
  // Formatting elements closed by something other than their own end tag: the parser keeps them in its
  // list and opens them again around the next text, so they still count. Each with the height of the
  // stack when it was closed: what was opened above it since may hold it.
  std::vector<std::pair<std::string, size_t>> reopened_;
  std::size_t deepest_ = 0;
};

// Where the markup that starts at at ('<') ends when it opens no element: a comment, a doctype, a
// processing instruction or "</ x>" up to its end; a lone '<' is text, read on from the next character.
size_t skip_markup(std::string_view html, size_t at, bool closing) {
  if (html.substr(at, 4) == "<!--") return comment_end(html, at);
  const char next = html[at + 1];
  if (next == '!' || next == '?' || closing) {
    const size_t close = html.find('>', at + 2);
    return close == std::string_view::npos ? html.size() : close + 1;
  }
  return at + 1;
}

}  // namespace

std::size_t element_nesting(std::string_view html, std::size_t limit) {
  NestingEstimate estimate;
  size_t at = 0;
  while ((at = html.find('<', at)) != std::string_view::npos && estimate.deepest() <= limit) {
    const bool closing = at + 1 < html.size() && html[at + 1] == '/';
    const size_t name_start = at + (closing ? 2 : 1);
    if (name_start >= html.size()) break;
    if (html.substr(at, 4) == "<!--" || !std::isalpha(static_cast<unsigned char>(html[name_start]))) {
      at = skip_markup(html, at, closing);
      continue;
    }
    const std::string name = lower_name(html.substr(name_start, name_end(html, name_start) - name_start));
    const TagEnd end = tag_end(html, closing ? at + 1 : at);  // from just before the name
    if (end.at == std::string_view::npos) break;
    at = end.at + 1;
    if (closing) {
      estimate.end_tag(name);
    } else if (estimate.start_tag(name, end.self_closing)) {
      at = find_end_tag(html, at, name);
    }
  }
  return std::min(estimate.deepest(), limit + 1);  // a leaf or added parts may step past it at once
}

}  // namespace velmora::browser
