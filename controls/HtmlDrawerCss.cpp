// The style sheet of CHtmlDrawer: rules by selector, and declarations applied to a style.
#include "controls/HtmlDrawer.h"

namespace {

// Keeps a style sheet as a map from lower-case selector to the raw text of its declarations, and
// applies that text to a style when asked. SetCssStyles cuts a sheet into rules and stores them
// through SetCssStyle; the declarations are not interpreted until ApplyNamedStyle finds a rule and
// hands it to ApplyCssDeclarations. Properties a rule does not name keep their value, so rules can
// be laid over one another in the order they are applied. The table below is the sheet used when
// none is given.
const char* const kDefaultCss[] = {
    "body {font-size: 8pt; color:black; font-family:Microsoft Sans Serif}",
    "p {font-size: 10pt; color:black; font-family:Microsoft Sans Serif; font-weight:bold}",
    "h1 {font-size: 16pt; color:black; font-family:Microsoft Sans Serif; font-weight:bold}",
    "h2 {font-size: 14pt; color:black; font-family:Microsoft Sans Serif; font-weight:bold}",
    "h3 {font-size: 12pt; color:black; font-family:Microsoft Sans Serif; font-weight:bold}",
    "h4 {font-size: 10pt; color:black; font-family:Microsoft Sans Serif; font-weight:bold}",
    "h5 {font-size: 9pt; color:#ff9900; font-family:Microsoft Sans Serif; font-weight:bold}",
    "h6 {font-size: 65%; color:#626262; font-family:Microsoft Sans Serif; font-weight:normal}",
    "pre {font-size: 9pt; font-family:\"Courier\"; background-color:#fbedbb}",
    "code {color:#990000; font-family:Arial}",
    "a:link {text-decoration:underline; color:blue}",
    "a:hover {text-decoration:underline; color:blue}",
    "sub {font-size:65%; vertical-align:bottom}",
    "sup {font-size:65%; vertical-align:top}",
    "big {font-size:125%}",
    "small {font-size:75%}",
    ".cpp-comment {color:green; font-style:italic}",
};

// Removes the blanks between an unquoted value and its semicolon. The result still points into the
// caller's text and lives no longer than that.
std::string_view TrimRightBlanks(std::string_view text) {
  while (!text.empty() && HtmlIsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// Joins the table into one text and sends it through SetCssStyles, so defaults take the same path
// as a caller's sheet. That text must not be empty, since SetCssStyles calls back here for an
// empty one.
void CHtmlDrawer::SetDefaultCssStyles() {
  std::string text;
  for (const char* line : kDefaultCss) {
    text += line;
    text += "\r\n";
  }
  SetCssStyles(text.c_str());
}

// Replaces the whole sheet; null or empty text brings back the defaults. A rule without its
// opening or closing brace ends the reading, and the rules before it stay in force.
void CHtmlDrawer::SetCssStyles(LPCSTR text) {
  m_css.clear();
  if (text == nullptr || *text == '\0') {
    SetDefaultCssStyles();
    return;
  }
  m_cssText = text;
  const std::string_view sheet(text);
  size_t p = 0;
  while (p < sheet.size()) {
    while (p < sheet.size() && !HtmlIsNameStart(sheet[p])) ++p;
    if (p >= sheet.size()) break;
    // The selector runs to the first blank or brace, so "a:link" stays whole. Of "td p {" just
    // "td" is kept, as the search for the brace skips the rest.
    size_t end = p;
    while (end < sheet.size() && !HtmlIsBlank(sheet[end]) && sheet[end] != '{') ++end;
    const std::string selector(sheet.substr(p, end - p));
    const size_t open = sheet.find('{', end);
    if (open == std::string_view::npos) break;
    const size_t close = sheet.find('}', open + 1);
    if (close == std::string_view::npos) break;
    // The pieces are copied into strings because SetCssStyle expects zero-terminated text, which a
    // slice of the sheet is not.
    SetCssStyle(selector.c_str(), std::string(sheet.substr(open + 1, close - open - 1)).c_str());
    p = close + 1;
  }
}

// A second rule for a selector replaces the first instead of adding to it. Null declarations store
// an empty rule, which GetCssStyle finds but which changes no style.
void CHtmlDrawer::SetCssStyle(LPCSTR selector, LPCSTR declarations) {
  if (selector == nullptr || *selector == '\0') return;
  m_css[HtmlLower(selector)] = declarations != nullptr ? declarations : "";
}

// Returns the declarations as they were stored, not the style they produce. On false *declarations
// is untouched, and it may be null to ask for existence alone.
bool CHtmlDrawer::GetCssStyle(LPCSTR selector, CString* declarations) const {
  if (selector == nullptr) return false;
  auto it = m_css.find(HtmlLower(selector));
  if (it == m_css.end()) return false;
  if (declarations != nullptr) *declarations = CString(it->second);
  return true;
}

// A selector without a rule leaves the style as it is, so callers need not check first.
void CHtmlDrawer::ApplyNamedStyle(LPCSTR selector, HtmlStyle& style) {
  if (selector == nullptr) return;
  auto it = m_css.find(HtmlLower(selector));
  if (it == m_css.end()) return;
  const std::string declarations = it->second;  // the rule may be replaced meanwhile
  ApplyCssDeclarations(declarations, style);
}

// Scans name and value pairs by hand. In font-family:"Courier"; background-color:#fbedbb the first
// value is Courier, and the scan resumes after the closing quote; the semicolon and blank there
// are skipped in the search for the next name.
void CHtmlDrawer::ApplyCssDeclarations(std::string_view block, HtmlStyle& style) {
  size_t p = 0;
  while (p < block.size()) {
    while (p < block.size() && !HtmlIsNameStart(block[p])) ++p;
    if (p >= block.size()) break;
    // The name ends at a blank or a colon, and blanks before the colon are skipped next, so "color
    // : red" reads like "color:red". A name without a colon goes on with an empty value.
    size_t end = p;
    while (end < block.size() && !HtmlIsBlank(block[end]) && block[end] != ':') ++end;
    const std::string_view property = block.substr(p, end - p);
    p = end;
    while (p < block.size() && HtmlIsBlank(block[p])) ++p;
    std::string_view value;
    if (p < block.size() && block[p] == ':') {
      ++p;
      while (p < block.size() && HtmlIsBlank(block[p])) ++p;
      if (p < block.size() && block[p] == '"') {
        // A quoted value may contain semicolons. Without a closing quote it takes the rest of the
        // block.
        const size_t close = block.find('"', p + 1);
        const size_t stop = close == std::string_view::npos ? block.size() : close;
        value = block.substr(p + 1, stop - p - 1);
        p = close == std::string_view::npos ? block.size() : close + 1;
      } else {
        const size_t semicolon = block.find(';', p);
        // The last declaration of a block needs no semicolon.
        const size_t stop = semicolon == std::string_view::npos ? block.size() : semicolon;
        value = TrimRightBlanks(block.substr(p, stop - p));
        p = stop;
      }
    }
    auto is = [&](std::string_view name) { return HtmlEqualNoCase(property, name); };
    if (is("font-size")) {
      style.fontSize = ParseLength(value, style.fontSize, true);
    } else if (is("font-family")) {
      // An empty name keeps the current font. The slice is made a string first to get a
      // terminating zero.
      if (!value.empty()) style.fontFace = CString(std::string(value));
    } else if (is("font-style")) {
      style.italic = ParseFontStyle(value, style.italic);
    } else if (is("font-weight")) {
      style.fontWeight = ParseFontWeight(value, style.fontWeight);
    } else if (is("text-align")) {
      style.align = ParseTextAlign(value, style.align);
    } else if (is("text-transform")) {
      style.textTransform = ParseTextTransform(value, style.textTransform);
    } else if (is("color")) {
      style.textColor = ParseColorValue(value, style.textColor);
    } else if (is("background-color")) {
      // Same rule as bkgnd in a font tag: no value means transparent, and the colour is kept.
      if (value.empty() || HtmlEqualNoCase(value, "transparent")) {
        style.backMode = kHtmlBackTransparent;
      } else {
        style.backMode = kHtmlBackOpaque;
        style.backColor = ParseColorValue(value, style.backColor);
      }
    } else if (is("text-decoration")) {
      ParseTextDecoration(value, style);
    } else if (is("vertical-align")) {
      style.valign = ParseVerticalAlign(value, style.valign);
    } else if (is("border-color")) {
      // One colour serves both the light and the dark sides; the sheet has no property for one of
      // them alone, unlike the table tag.
      style.borderLightColor = ParseColorValue(value, style.borderLightColor);
      style.borderDarkColor = ParseColorValue(value, style.borderDarkColor);
    } else if (is("border-width") || is("size")) {
      // "size" is a second name for the width, so hr {size:3} sets the member from which
      // ParseRuleAttributes takes a rule's thickness.
      style.borderWidth = ParseBorderWidth(value, style.borderWidth);
    } else if (is("border-style")) {
      style.borderStyle = ParseBorderStyle(value, style.borderStyle);
    } else if (is("margin-left")) {
      // Margins and paddings are set side by side. A shorthand such as "margin" matches no name
      // here and is ignored.
      style.marginLeft = ParseLength(value, style.marginLeft);
    } else if (is("margin-top")) {
      style.marginTop = ParseLength(value, style.marginTop);
    } else if (is("margin-right")) {
      style.marginRight = ParseLength(value, style.marginRight);
    } else if (is("margin-bottom")) {
      style.marginBottom = ParseLength(value, style.marginBottom);
    } else if (is("padding-left")) {
      style.paddingLeft = ParseLength(value, style.paddingLeft);
    } else if (is("padding-top")) {
      style.paddingTop = ParseLength(value, style.paddingTop);
    } else if (is("padding-right")) {
      style.paddingRight = ParseLength(value, style.paddingRight);
    } else if (is("padding-bottom")) {
      style.paddingBottom = ParseLength(value, style.paddingBottom);
    }
  }
}
