// The value parsers of CHtmlDrawer: lengths, keywords, colours.
#include <algorithm>
#include <climits>

#include "controls/HtmlDrawer.h"
#include "platform/afx/htmlcolor.h"
#include "platform/base/rect.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/text.h"
#include "platform/gdi/wingdi.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Precondition: c is a hex digit. Setting bit 0x20 folds upper case onto lower, so 'F' becomes 'f'
// and gives 15.
int HexValue(char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// The leading decimal number (blanks and a sign allowed before it), kept inside int;
// 0 when there is none.
int LeadingDecimal(std::string_view text) {
  size_t p = 0;
  while (p < text.size() && HtmlIsBlank(text[p])) ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  int64_t n = 0;
  // Clamping at each digit keeps n * 10 inside 64 bits however long the text is. Reading stops at
  // the first other character, so "12.7" gives 12.
  for (; p < text.size() && IsDigit(text[p]); ++p) n = std::min<int64_t>(n * 10 + (text[p] - '0'), INT_MAX);
  return static_cast<int>(negative ? -n : n);
}

// The text read as a 32-bit unsigned number the way strtoul reads it with base 0:
// decimal, hexadecimal after "0x", octal after a leading 0; a minus sign negates
// modulo 2^32; too large a number gives 0xFFFFFFFF.
uint32_t ReadUnsigned(std::string_view text) {
  size_t p = 0;
  while (p < text.size() && HtmlIsBlank(text[p])) ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  int base = 10;
  if (p < text.size() && text[p] == '0') {
    // The prefix counts only with a hex digit after it. For "0xg" the 0 is read as octal and the
    // scan stops at the x, giving 0.
    if (p + 2 < text.size() && (text[p + 1] == 'x' || text[p + 1] == 'X') && IsHexDigit(text[p + 2])) {
      base = 16;
      p += 2;
    } else {
      // The zero itself is not skipped, so a lone "0" still reads as 0. "010" gives 8, and "09"
      // gives 0 because 9 ends an octal number.
      base = 8;
    }
  }
  uint64_t n = 0;
  bool overflow = false;
  for (; p < text.size(); ++p) {
    const char c = text[p];
    int digit;
    if (base == 16 && IsHexDigit(c)) {
      digit = HexValue(c);
    } else if (IsDigit(c) && c - '0' < base) {
      digit = c - '0';
    } else {
      break;
    }
    n = n * base + digit;
    if (n > 0xFFFFFFFFu) {
      overflow = true;
      // Pinning n here keeps later digits from wrapping 64 bits; the flag remembers that the value
      // no longer fits.
      n = 0xFFFFFFFFu;
    }
  }
  // Tested before the sign, so an overlong negative number also gives 0xFFFFFFFF instead of a
  // negated limit.
  if (overflow) return 0xFFFFFFFFu;
  const uint32_t value = static_cast<uint32_t>(n);
  return negative ? 0u - value : value;
}

struct Keyword {
  const char* word;
  int value;
};

// The value of the keyword `value` in `table` (an empty value is the first one);
// `current` for any other value.
template <size_t N>
int KeywordValue(std::string_view value, const Keyword (&table)[N], int current) {
  // The order of a table matters: its first entry must be the one wanted for an attribute without
  // a value, such as "left" or "none".
  if (value.empty()) return table[0].value;
  for (const Keyword& keyword : table)
    if (HtmlEqualNoCase(value, keyword.word)) return keyword.value;
  return current;
}

}  // namespace

// The fallback to 96 covers a missing DC and a failed query, so unit conversions never scale by
// zero or a negative number.
int CHtmlDrawer::DeviceDpi() const {
  const int dpi = m_dc != nullptr ? GetDeviceCaps(m_dc, LOGPIXELSY) : 0;
  return dpi > 0 ? dpi : 96;
}

// Measures with the font selected in the DC, so the result is right only after the current style's
// font has been selected. Without a DC, or if measuring fails, the font's pixel height is used
// without its sign.
int CHtmlDrawer::ExHeight() {
  SIZE size{0, 0};
  if (m_dc != nullptr && GetTextExtentPoint32(m_dc, "x", 1, &size)) return size.cy;
  return std::abs(FontPixelHeight());
}

// The value is tried as a percentage of current, then as a number with a two-letter unit, then as
// a plain number. An empty value leaves current unchanged.
int CHtmlDrawer::ParseLength(std::string_view value, int current, bool isFontSize) {
  if (value.empty()) return current;
  // "150%" of a current 20 gives 30. This comes before the sign is stripped, so a percentage keeps
  // its minus.
  if (value.back() == '%') return MulDiv(current, LeadingDecimal(value.substr(0, value.size() - 1)), 100);
  // Only the size counts from here on: "+5px" and "-5px" both give 5.
  if (value.front() == '+' || value.front() == '-') value.remove_prefix(1);
  if (value.size() >= 2) {
    const std::string_view unit = value.substr(value.size() - 2);
    // Whole units only: "2.5cm" counts as 2 cm, and a unit without a number as 0.
    const int64_t n = LeadingDecimal(value.substr(0, value.size() - 2));
    const int64_t dpi = DeviceDpi();
    const int64_t fontHeight = m_dc != nullptr ? m_metrics.tmHeight : std::abs(FontPixelHeight());
    if (HtmlEqualNoCase(unit, "px")) return ClampToInt(n);
    if (HtmlEqualNoCase(unit, "ex")) return ClampToInt(n * ExHeight());
    if (HtmlEqualNoCase(unit, "em")) return ClampToInt(n * fontHeight);
    if (HtmlEqualNoCase(unit, "in")) return ClampToInt(n * dpi);
    // One cm is 1/2.54 inch. The fraction is cut, not rounded: 2cm at 96 dpi is 75.59 and gives
    // 75.
    if (HtmlEqualNoCase(unit, "cm")) return ClampToInt(static_cast<int64_t>(dpi * n * 0.39370078740157477));
    if (HtmlEqualNoCase(unit, "mm")) return ClampToInt(static_cast<int64_t>(dpi * n * 0.03937007874015748));
    // Multiplying before dividing keeps the precision: 10pt at 96 dpi is 960 / 72 = 13, while 96 /
    // 72 first would give 10.
    if (HtmlEqualNoCase(unit, "pt")) return ClampToInt(n * dpi / 72);
    if (HtmlEqualNoCase(unit, "pc")) return ClampToInt(n * dpi / 6);
  }
  // Reached without a known unit. "0x10" gives 16, and text that starts with no number gives 0,
  // not current.
  const int number = static_cast<int>(ReadUnsigned(value));
  // Only unitless sizes are HTML steps: "3" takes the third table entry, while "3px" stays 3 and
  // "8" stays 8.
  if (isFontSize && number >= 1 && number <= 7) return kHtmlFontSizeSteps[number - 1];
  return number;
}

COLORREF CHtmlDrawer::ParseColorValue(std::string_view value, COLORREF current) const {
  if (value.empty()) return current;
  if (value.front() == '#') {
    // Exactly six hex digits are required; a short form such as "#fff" keeps the current colour.
    if (value.size() != 7 || !std::all_of(value.begin() + 1, value.end(), IsHexDigit)) return current;
    return ParseHtmlColor(std::string(value).c_str(), nullptr);
  }
  // A number is taken as a raw COLORREF with red in the lowest byte, so 0xFF0000 is blue. Names
  // starting with a digit are therefore never looked up.
  if (IsDigit(value.front())) return ReadUnsigned(value);
  return GetColorByName(value, current);
}

int CHtmlDrawer::ParseFontWeight(std::string_view value, int current) {
  (void)current;
  // "bolder" and "lighter" are fixed weights here, not steps from the surrounding weight.
  static const Keyword kWeights[] = {{"normal", 400}, {"bold", 700}, {"bolder", 900}, {"lighter", 100}};
  if (value.empty()) return 400;
  for (const Keyword& keyword : kWeights)
    if (HtmlEqualNoCase(value, keyword.word)) return keyword.value;
  // Takes numeric weights such as "600". An unknown word gives 0, where the KeywordValue parsers
  // would keep current.
  return LeadingDecimal(value);
}

int CHtmlDrawer::ParseFontStyle(std::string_view value, int current) {
  static const Keyword kStyles[] = {{"normal", 0}, {"italic", 1}, {"oblique", 1}};
  return KeywordValue(value, kStyles, current);
}

int CHtmlDrawer::ParseTextAlign(std::string_view value, int current) {
  static const Keyword kAligns[] = {{"left", kHtmlAlignLeft}, {"center", kHtmlAlignCenter}, {"right", kHtmlAlignRight}};
  return KeywordValue(value, kAligns, current);
}

int CHtmlDrawer::ParseVerticalAlign(std::string_view value, int current) {
  static const Keyword kAligns[] = {{"baseline", kHtmlValignBaseline},
                                    {"middle", kHtmlValignMiddle},
                                    {"vcenter", kHtmlValignMiddle},
                                    {"top", kHtmlValignTop},
                                    {"bottom", kHtmlValignBottom}};
  return KeywordValue(value, kAligns, current);
}

int CHtmlDrawer::ParseTextTransform(std::string_view value, int current) {
  static const Keyword kTransforms[] = {{"none", kHtmlTransformNone},
                                        {"uppercase", kHtmlTransformUpper},
                                        {"lowercase", kHtmlTransformLower},
                                        {"capitalize", kHtmlTransformCapitalize}};
  return KeywordValue(value, kTransforms, current);
}

int CHtmlDrawer::ParseBorderStyle(std::string_view value, int current) {
  static const Keyword kStyles[] = {{"none", kHtmlBorderNone},
                                    {"solid", kHtmlBorderSolid},
                                    {"dotted", kHtmlBorderDotted},
                                    {"dashed", kHtmlBorderDashed},
                                    {"double", kHtmlBorderDouble}};
  return KeywordValue(value, kStyles, current);
}

// Words add to the flags already in the style and apply from left to right: "none underline"
// leaves just the underline, "underline none" clears all three.
void CHtmlDrawer::ParseTextDecoration(std::string_view value, HtmlStyle& style) {
  auto apply = [&](std::string_view word) {
    if (HtmlEqualNoCase(word, "none")) {
      style.underline = style.strikeout = style.overline = 0;
    } else if (HtmlEqualNoCase(word, "underline")) {
      style.underline = 1;
    } else if (HtmlEqualNoCase(word, "line-through")) {
      style.strikeout = 1;
    } else if (HtmlEqualNoCase(word, "overline")) {
      style.overline = 1;
    }
  };
  auto separator = [](char c) { return HtmlIsBlank(c) || c == ','; };
  bool any = false;
  size_t p = 0;
  while (p < value.size()) {
    while (p < value.size() && separator(value[p])) ++p;
    size_t end = p;
    while (end < value.size() && !separator(value[end])) ++end;
    if (end > p) {
      apply(value.substr(p, end - p));
      // Set for unknown words too, so they leave the style alone instead of counting as an empty
      // value.
      any = true;
    }
    p = end;
  }
  // An empty value, or one of separators only, acts as "none".
  if (!any) apply("none");
}

// The keywords scale the current width: from 4, "thin" gives 3 and "thick" 5. MulDiv rounds to
// nearest, so a width of 1 stays 1 with either.
int CHtmlDrawer::ParseBorderWidth(std::string_view value, int current) {
  if (HtmlEqualNoCase(value, "thin")) return MulDiv(current, 75, 100);
  if (HtmlEqualNoCase(value, "thick")) return MulDiv(current, 125, 100);
  if (HtmlEqualNoCase(value, "medium")) return current;
  return ParseLength(value, current);
}

// KeywordValue does not fit here: an empty value must keep current, and an effect may also be
// given by its number. The -1 of "transparent" makes LayoutCell skip the fill.
int CHtmlDrawer::ParseBackgroundEffect(std::string_view value, int current) {
  static const Keyword kEffects[] = {
      {"transparent", -1}, {"solid", 0},       {"hgradient", 1},   {"vgradient", 2},  {"hcgradient", 3},
      {"vcgradient", 4},   {"3hgradient", 5},  {"3vgradient", 6},  {"noise", 7},      {"diagshade", 8},
      {"hshade", 9},       {"vshade", 10},     {"hbump", 11},      {"vbump", 12},     {"softbump", 13},
      {"hardbump", 14},    {"metal", 15},
  };
  for (const Keyword& keyword : kEffects)
    if (HtmlEqualNoCase(value, keyword.word)) return keyword.value;
  return ParseLength(value, current);
}

// A minus switches off just the next known letter: "-bi" sets normal weight and turns italic on.
void CHtmlDrawer::ParseFontStyleLetters(std::string_view value, HtmlStyle& style) {
  bool on = true;
  for (const char c : value) {
    switch (c) {
      // The continue skips the reset at the loop's end, so the sign lasts until a letter uses it.
      case '-': on = false; continue;
      case '+': on = true; continue;
      case 'b': case 'B': style.fontWeight = on ? 700 : 400; break;
      case 'i': case 'I': style.italic = on; break;
      case 'u': case 'U': style.underline = on; break;
      case 's': case 'S': style.strikeout = on; break;
      case 'o': case 'O': style.overline = on; break;
      default: continue;  // other characters leave the sign as it is
    }
    on = true;
  }
}

int CHtmlDrawer::ParseImageStyle(std::string_view value) const {
  int style = 0;
  for (const char c : value) {
    switch (c) {
      case 'g': case 'G': style |= kHtmlImageGrey; break;
      case 'd': case 'D': style |= kHtmlImageDarker; break;
      case 'l': case 'L': style |= kHtmlImageLighter; break;
      case 's': case 'S':
        // The shadow bit depends on the drawer's settings at the time of parsing, so the offsets
        // must be set beforehand. With both at zero the letter adds nothing.
        if (m_shadowOffsetX != 0 || m_shadowOffsetY != 0)
          style |= m_shadowSoft ? kHtmlImageSoftShadow : kHtmlImageHardShadow;
        break;
      default: break;
    }
  }
  return style;
}

void CHtmlDrawer::SetColorName(LPCSTR name, COLORREF color) {
  // Keys are stored in lower case to match the folding in GetColorByName. Setting a name again
  // replaces its colour.
  if (name != nullptr && *name != '\0') m_colors[HtmlLower(name)] = color;
}

COLORREF CHtmlDrawer::GetColorByName(std::string_view name, COLORREF fallback) const {
  auto it = m_colors.find(HtmlLower(name));
  return it == m_colors.end() ? fallback : it->second;
}
