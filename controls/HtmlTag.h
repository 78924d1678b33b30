// The markup of the HTML drawer: a text is cut into runs and tags, and each tag's text
// into its name, its own value and its attributes.
//
// Cutting (HtmlTokenReader):
//   - a run goes up to the next "<"; "<<", and a "<" that ends the text, stand for one
//     "<" in the run;
//   - a tag is everything between "<" and the next ">" (to the end when there is none);
//   - with control characters as tags, a tab, line feed or carriage return ends the
//     run and comes back as a one-character tag (the tag table reads a tab as "t" and a
//     line feed as "br"); without, these three characters are dropped from the run;
//   - in runs, the four entities "&lt;" "&gt;" "&amp;" "&quot;" stand for < > & " (the
//     form callers use to show outside text as it is, see EscapeTooltipText); any other
//     "&" is an ordinary character. Spaces are kept as they are.
//
// Reading a tag (HtmlTag::Parse): leading blanks are skipped; a "/" makes it a closing
// tag; the name ends at a blank or "="; "name=value" gives the tag its own value (br=3).
// Attribute names begin at the next letter, digit or "." and end at a blank or "=";
// a value follows "=" (blanks allowed around it) and is a double-quoted string (an
// unterminated quote gives an empty value) or runs to the next blank. An attribute
// without "=" has an empty value. Names are compared without regard to case; values
// keep their case (they may be file names, link targets or face names).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct HtmlAttribute {
  std::string name;
  std::string value;
};

class HtmlTag {
 public:
  static HtmlTag Parse(std::string_view text);

  // Whether the name is `name`, without regard to case.
  bool NameIs(std::string_view name) const;
  // The value of the first attribute called `name` (any case), or null.
  const std::string* Find(std::string_view name) const;

  std::string name;   // as written, without the "/"
  bool closing = false;
  bool hasValue = false;  // "name=value"
  std::string value;
  std::vector<HtmlAttribute> attributes;  // in the order written
};

// One step of the cutting: the run before the next tag and that tag's text.
struct HtmlToken {
  std::string run;
  bool hasTag = false;
  std::string tag;  // inner text, without "<" and ">"
};

class HtmlTokenReader {
 public:
  explicit HtmlTokenReader(bool controlCharsAsTags) : m_controlCharsAsTags(controlCharsAsTags) {}
  // Reads from *position (moved past what was read); false at the end of the text.
  bool Next(std::string_view text, size_t* position, HtmlToken* token) const;

 private:
  bool m_controlCharsAsTags;
};

// ASCII helpers of the markup: names and keywords compare without regard to case.
bool HtmlEqualNoCase(std::string_view a, std::string_view b);
std::string HtmlLower(std::string_view text);
inline bool HtmlIsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
inline bool HtmlIsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
}
