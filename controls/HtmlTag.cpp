/*
 * Splits markup in two steps that share no state: Next cuts a text into a run and the raw inner
 * text of the tag after it, and Parse splits such inner text into name, value and attributes. The
 * caller keeps the position between calls, so one reader can serve several texts. Malformed markup
 * raises no error: a tag or quote left open extends to the end of its text.
 */
#include "controls/HtmlTag.h"

namespace {

// ASCII only, independent of the locale; bytes above 0x7F pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsControlTag(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// The entity at text[at] (which is "&"): its character, and its length in *length;
// 0 when it is none of the four.
char Entity(std::string_view text, size_t at, size_t* length) {
  static const struct {
    std::string_view name;
    char ch;
  } kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}};
  for (const auto& entity : kEntities) {
    // Case and the semicolon count, so "&LT;" stays text. substr stops at the end, so a cut-off
    // "&am" simply differs.
    if (text.substr(at, entity.name.size()) == entity.name) {
      *length = entity.name.size();
      return entity.ch;
    }
  }
  return 0;
}

size_t SkipBlanks(std::string_view text, size_t at) {
  while (at < text.size() && HtmlIsBlank(text[at])) ++at;
  return at;
}

// A name from `at` to the next blank or "=".
size_t NameEnd(std::string_view text, size_t at) {
  while (at < text.size() && !HtmlIsBlank(text[at]) && text[at] != '=') ++at;
  return at;
}

// The value after "=" at text[at] (blanks allowed around "="); *at moves past it.
std::string ReadValue(std::string_view text, size_t* at) {
  size_t p = SkipBlanks(text, *at + 1);
  if (p < text.size() && text[p] == '"') {
    const size_t close = text.find('"', p + 1);
    if (close == std::string_view::npos) {
      *at = text.size();
      return {};
    }
    *at = close + 1;
    return std::string(text.substr(p + 1, close - p - 1));
  }
  // Only a blank ends an unquoted value, so "a=b=c" gives a the value "b=c".
  size_t end = p;
  while (end < text.size() && !HtmlIsBlank(text[end])) ++end;
  *at = end;
  return std::string(text.substr(p, end - p));
}

}  // namespace

bool HtmlEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string HtmlLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

HtmlTag HtmlTag::Parse(std::string_view text) {
  HtmlTag tag;
  // Handled first because blank skipping below would swallow the character and leave an empty
  // name.
  if (text.size() == 1 && IsControlTag(text[0])) {  // a control character acting as a tag
    tag.name.assign(text);
    return tag;
  }
  size_t p = SkipBlanks(text, 0);
  if (p < text.size() && text[p] == '/') {
    tag.closing = true;
    ++p;
  }
  const size_t nameEnd = NameEnd(text, p);
  tag.name.assign(text.substr(p, nameEnd - p));
  p = nameEnd;
  // p moves over the blanks only when "=" follows: "br = 3" has a value of its own, while in "font
  // size=3" the loop below reads size.
  const size_t afterName = SkipBlanks(text, p);
  if (afterName < text.size() && text[afterName] == '=') {
    tag.hasValue = true;
    p = afterName;
    tag.value = ReadValue(text, &p);
  }
  // Stray characters between attributes are skipped. A name start is neither blank nor "=", so
  // each name has at least one character and the loop advances.
  while (p < text.size()) {
    while (p < text.size() && !HtmlIsNameStart(text[p])) ++p;
    if (p >= text.size()) break;
    const size_t end = NameEnd(text, p);
    HtmlAttribute attribute;
    attribute.name.assign(text.substr(p, end - p));
    p = end;
    const size_t next = SkipBlanks(text, p);
    if (next < text.size() && text[next] == '=') {
      p = next;
      attribute.value = ReadValue(text, &p);
    }
    tag.attributes.push_back(std::move(attribute));
  }
  return tag;
}

bool HtmlTag::NameIs(std::string_view other) const { return HtmlEqualNoCase(name, other); }

// The pointer leads into attributes and is valid only while that vector is unchanged.
const std::string* HtmlTag::Find(std::string_view attributeName) const {
  for (const HtmlAttribute& attribute : attributes)
    if (HtmlEqualNoCase(attribute.name, attributeName)) return &attribute.value;
  return nullptr;
}

bool HtmlTokenReader::Next(std::string_view text, size_t* position, HtmlToken* token) const {
  token->run.clear();
  token->tag.clear();
  token->hasTag = false;
  size_t p = *position;
  if (p >= text.size()) return false;
  while (p < text.size()) {
    const char c = text[p];
    if (c == '<') {
      // "a<<b" gives the run "a<b". For a "<" at the very end, p goes one past the text and is
      // clamped before it is stored.
      if (p + 1 >= text.size() || text[p + 1] == '<') {
        token->run += '<';
        p += 2;
        continue;
      }
      const size_t close = text.find('>', p + 1);
      const size_t end = close == std::string_view::npos ? text.size() : close;
      token->tag.assign(text.substr(p + 1, end - p - 1));
      token->hasTag = true;
      p = close == std::string_view::npos ? text.size() : close + 1;
      break;
    }
    if (IsControlTag(c)) {
      ++p;
      if (!m_controlCharsAsTags) continue;
      token->tag.assign(1, c);
      token->hasTag = true;
      break;
    }
    size_t length = 0;
    // Decoded characters are not scanned again: "&lt;b>" becomes the text "<b>" and no tag, and
    // "&amp;lt;" becomes "&lt;".
    const char decoded = c == '&' ? Entity(text, p, &length) : 0;
    if (decoded != 0) {
      token->run += decoded;
      p += length;
    } else {
      token->run += c;
      ++p;
    }
  }
  *position = p < text.size() ? p : text.size();
  // True even with an empty run and no tag, as when the rest was only dropped line feeds.
  return true;
}
