// The tags of the HTML drawer: every spelling, the canonical name that its saved
// style carries (so that a closing tag finds what its opening tag saved), and what
// the tag is. Spellings are compared without regard to case. Tags outside the table
// are ignored. table, tr and td are not here: the layout finds them in the raw text.
#pragma once

#include <cstddef>
#include <string_view>

enum class HtmlTagKind {
  Bold,         // b: weight doubled, at most 900
  Italic,       // i, em: italic toggled
  Underline,    // u
  Strikeout,    // s, strike
  Font,         // font: face, size, color, style, weight, bkgnd
  Align,        // left, center, right (value: the align)
  Valign,       // top, middle, vcenter, bottom, baseline (value: the valign)
  NamedStyle,   // body, h1..h6, code, pre, big, small, sub, sup: the style-sheet rule of that name
  Span,         // span: the rule "." + class
  Link,         // a: href, msg
  NewLine,      // br, line feed: br=n breaks n lines
  Tab,          // t, tab character: t=n tab stops
  Rule,         // hr: width, size, color
  String,       // string: idres, iddll, srcdll
  Icon,         // pictures: icon, bmp, png, ilst
  Bitmap,
  Png,
  ImageList,
};

struct HtmlTagInfo {
  const char* spelling;
  HtmlTagKind kind;
  const char* canonical;  // the saved style's name; null for tags that save none
  int value;              // Align, Valign: the alignment
};

// The entry of a tag name, or null for an unknown tag.
const HtmlTagInfo* FindHtmlTag(std::string_view name);

// Formatting tags save a style when opened and put it back when closed; the others
// have no closing form (a leading "/" is ignored).
bool IsFormattingTag(HtmlTagKind kind);
bool IsPictureTag(HtmlTagKind kind);

// The raw-text searches for tables, which are found without reading the tags around
// them and so must be written in lower case:
// - the position of the next "<" directly followed by `name` ("table", "/table", "tr",
//   "/tr", "td", "/td") at or after `from`, npos when there is none;
size_t FindHtmlTableTag(std::string_view text, size_t from, std::string_view name);
// - from the "<table" at `start`, the position just past the tag that closes it
//   (nested tables counted), or the end of the text when none does;
size_t SkipHtmlTable(std::string_view text, size_t start);
// - the inner text of the tag at `start` (a "<") up to the next ">" or the end of the
//   text; *end is the position past it.
std::string_view HtmlTagTextAt(std::string_view text, size_t start, size_t* end);
