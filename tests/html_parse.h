// Test support for the pages: a page read by a real HTML5 parser, as a
// browser reads it, and the elements and texts a reader finds in it.
#pragma once

#include <gumbo.h>

#include <string>
#include <vector>

// A parsed page, freed with it.
class parsed {
public:
  explicit parsed(const std::string& html)
      : out_(gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size())) {}
  ~parsed() { gumbo_destroy_output(&kGumboDefaultOptions, out_); }
  parsed(const parsed&) = delete;
  parsed& operator=(const parsed&) = delete;
  const GumboNode* root() const { return out_->root; }
  // The parse errors the parser met: none in a valid document.
  unsigned errors() const { return out_->errors.length; }

private:
  GumboOutput* out_;
};

// Every element below `node` (itself included) with the given tag, in document order.
inline void collect(const GumboNode* node, GumboTag tag, std::vector<const GumboNode*>* out) {
  if (node->type != GUMBO_NODE_ELEMENT) return;
  if (tag == GUMBO_TAG_UNKNOWN || node->v.element.tag == tag) out->push_back(node);
  const GumboVector& kids = node->v.element.children;
  for (unsigned i = 0; i < kids.length; ++i)
    collect(static_cast<const GumboNode*>(kids.data[i]), tag, out);
}

inline std::vector<const GumboNode*> all(const GumboNode* node, GumboTag tag) {
  std::vector<const GumboNode*> out;
  collect(node, tag, &out);
  return out;
}

// The text a reader sees in a node, character references decoded.
inline std::string text(const GumboNode* node) {
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE)
    return node->v.text.text;
  std::string out;
  if (node->type == GUMBO_NODE_ELEMENT) {
    const GumboVector& kids = node->v.element.children;
    for (unsigned i = 0; i < kids.length; ++i)
      out += text(static_cast<const GumboNode*>(kids.data[i]));
  }
  return out;
}

inline std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\n");
  size_t e = s.find_last_not_of(" \t\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The trimmed texts of the cells of each row of a table.
inline std::vector<std::vector<std::string>> cells(const GumboNode* table) {
  std::vector<std::vector<std::string>> rows;
  for (const GumboNode* tr : all(table, GUMBO_TAG_TR)) {
    rows.emplace_back();
    for (const GumboNode* td : all(tr, GUMBO_TAG_TD)) rows.back().push_back(trimmed(text(td)));
  }
  return rows;
}

// The value of an element's attribute, or null when it has none of that name.
inline const char* attr(const GumboNode* node, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
  return a == nullptr ? nullptr : a->value;
}

// The element below `node` whose id is `id`, or null.
inline const GumboNode* by_id(const GumboNode* node, const char* id) {
  for (const GumboNode* e : all(node, GUMBO_TAG_UNKNOWN))
    if (const char* v = attr(e, "id"); v != nullptr && std::string(v) == id) return e;
  return nullptr;
}
