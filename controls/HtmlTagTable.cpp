/*
 * Tells what a tag name means and finds table tags in raw text. Names are looked up in one
 * constant table without regard to case, while the table searches compare bytes exactly and work
 * with positions. SkipHtmlTable combines the two other raw-text functions, one to find the next
 * opening or closing tag and one to step past it.
 */
#include "controls/HtmlTagTable.h"

#include <algorithm>

#include "controls/HtmlStyle.h"
#include "controls/HtmlTag.h"

namespace {

// Spellings that may close each other share a canonical name: em and i both save "italic", middle
// and vcenter both "vcenter". Entries with a null canonical name are those whose kind
// IsFormattingTag refuses; keep the two in step.
const HtmlTagInfo kTags[] = {
    {"b", HtmlTagKind::Bold, "bold", 0},
    {"i", HtmlTagKind::Italic, "italic", 0},
    {"em", HtmlTagKind::Italic, "italic", 0},
    {"u", HtmlTagKind::Underline, "underline", 0},
    {"s", HtmlTagKind::Strikeout, "strikeout", 0},
    {"strike", HtmlTagKind::Strikeout, "strikeout", 0},
    {"font", HtmlTagKind::Font, "font", 0},
    {"left", HtmlTagKind::Align, "left", kHtmlAlignLeft},
    {"center", HtmlTagKind::Align, "center", kHtmlAlignCenter},
    {"right", HtmlTagKind::Align, "right", kHtmlAlignRight},
    {"top", HtmlTagKind::Valign, "top", kHtmlValignTop},
    {"middle", HtmlTagKind::Valign, "vcenter", kHtmlValignMiddle},
    {"vcenter", HtmlTagKind::Valign, "vcenter", kHtmlValignMiddle},
    {"bottom", HtmlTagKind::Valign, "bottom", kHtmlValignBottom},
    {"baseline", HtmlTagKind::Valign, "baseline", kHtmlValignBaseline},
    {"body", HtmlTagKind::NamedStyle, "body", 0},
    {"h1", HtmlTagKind::NamedStyle, "h1", 0},
    {"h2", HtmlTagKind::NamedStyle, "h2", 0},
    {"h3", HtmlTagKind::NamedStyle, "h3", 0},
    {"h4", HtmlTagKind::NamedStyle, "h4", 0},
    {"h5", HtmlTagKind::NamedStyle, "h5", 0},
    {"h6", HtmlTagKind::NamedStyle, "h6", 0},
    {"code", HtmlTagKind::NamedStyle, "code", 0},
    {"pre", HtmlTagKind::NamedStyle, "pre", 0},
    {"big", HtmlTagKind::NamedStyle, "big", 0},
    {"small", HtmlTagKind::NamedStyle, "small", 0},
    {"sub", HtmlTagKind::NamedStyle, "sub", 0},
    {"sup", HtmlTagKind::NamedStyle, "sup", 0},
    {"span", HtmlTagKind::Span, "span", 0},
    {"a", HtmlTagKind::Link, "link", 0},
    {"br", HtmlTagKind::NewLine, nullptr, 0},
    {"\n", HtmlTagKind::NewLine, nullptr, 0},
    {"t", HtmlTagKind::Tab, nullptr, 0},
    {"\t", HtmlTagKind::Tab, nullptr, 0},
    {"hr", HtmlTagKind::Rule, nullptr, 0},
    {"string", HtmlTagKind::String, nullptr, 0},
    {"icon", HtmlTagKind::Icon, nullptr, 0},
    {"bmp", HtmlTagKind::Bitmap, nullptr, 0},
    {"png", HtmlTagKind::Png, nullptr, 0},
    {"ilst", HtmlTagKind::ImageList, nullptr, 0},
};

}  // namespace

const HtmlTagInfo* FindHtmlTag(std::string_view name) {
  // The table is static, so the returned pointer stays valid for the whole run.
  for (const HtmlTagInfo& info : kTags)
    if (HtmlEqualNoCase(info.spelling, name)) return &info;
  return nullptr;
}

bool IsFormattingTag(HtmlTagKind kind) {
  switch (kind) {
    case HtmlTagKind::Bold:
    case HtmlTagKind::Italic:
    case HtmlTagKind::Underline:
    case HtmlTagKind::Strikeout:
    case HtmlTagKind::Font:
    case HtmlTagKind::Align:
    case HtmlTagKind::Valign:
    case HtmlTagKind::NamedStyle:
    case HtmlTagKind::Span:
    case HtmlTagKind::Link: return true;
    // A new kind that saves a style needs a case above, or it counts as a tag without a closing
    // form.
    default: return false;
  }
}

bool IsPictureTag(HtmlTagKind kind) {
  return kind == HtmlTagKind::Icon || kind == HtmlTagKind::Bitmap || kind == HtmlTagKind::Png ||
         kind == HtmlTagKind::ImageList;
}

size_t FindHtmlTableTag(std::string_view text, size_t from, std::string_view name) {
  while (from < text.size()) {
    const size_t at = text.find('<', from);
    if (at == std::string_view::npos) return at;
    // What follows the name is not looked at, so "td" finds a tag with or without attributes.
    // "table" does not find "</table", since the "/" comes first.
    if (text.substr(at + 1, name.size()) == name) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

std::string_view HtmlTagTextAt(std::string_view text, size_t start, size_t* end) {
  // With "<" at start, close lies at least one past it, so the length below cannot go negative.
  // "<td x>" at 0 gives "td x" and *end = 6.
  const size_t close = text.find('>', start);
  if (close == std::string_view::npos) {
    *end = text.size();
    // substr throws for a position past the end; the minimum prevents that.
    return text.substr(std::min(start + 1, text.size()));
  }
  *end = close + 1;
  return text.substr(start + 1, close - start - 1);
}

// In "<table><table></table></table>" depth goes 1, 2, 1, and the second closing tag returns 30,
// the end of the text.
size_t SkipHtmlTable(std::string_view text, size_t start) {
  size_t depth = 0;
  size_t at = start;
  while (at < text.size()) {
    const size_t open = FindHtmlTableTag(text, at, "table");
    const size_t close = FindHtmlTableTag(text, at, "/table");
    if (close == std::string_view::npos) return text.size();
    size_t end = 0;
    // With no further opening tag open is npos, the largest size_t, so the closing branch is
    // taken.
    if (open < close) {
      ++depth;
      HtmlTagTextAt(text, open, &end);
    } else {
      HtmlTagTextAt(text, close, &end);
      // Also covers depth 0, when no opening tag was met, so the decrement cannot wrap.
      if (depth <= 1) return end;
      --depth;
    }
    at = end;
  }
  return text.size();
}
