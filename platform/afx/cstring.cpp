/*
 * Implements a string class over one std::string, s_, that is treated as UTF-8 but indexed in
 * bytes. The helpers at the top find character borders, so that cutting, inserting, deleting and
 * trimming keep well-formed characters whole. Checked formatting takes two steps: PrepareFormat
 * matches a printf format against the kinds of the arguments and rewrites its length modifiers,
 * then FormatV measures and prints. GetBuffer hands out the bytes of s_ for direct writing, and
 * ReleaseBuffer sets the length afterwards.
 */
#include "platform/afx/cstring.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Bytes of the form 10xxxxxx continue a UTF-8 character and cannot start one.
constexpr bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the UTF-8 sequence that starts at `pos`; 1 for ASCII and for bytes that
// do not start a well-formed sequence (they count as characters of their own).
size_t CharLength(const std::string& s, size_t pos) {
  const unsigned char b = static_cast<unsigned char>(s[pos]);
  // The lead byte gives the length: 0xC3 announces two bytes, 0xE2 three, 0xF0 four. A stray
  // continuation byte, below 0xC0, counts as one.
  size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 1;
  // A sequence cut off by the end of the string counts byte by byte, which also keeps the loop
  // below within bounds.
  if (n == 1 || pos + n > s.size()) return 1;
  for (size_t i = 1; i < n; ++i) {
    if (!IsContinuation(static_cast<unsigned char>(s[pos + i]))) return 1;
  }
  return n;
}

// When `pos` falls inside a multi-byte character, the start of that character.
size_t CharStart(const std::string& s, size_t pos) {
  if (pos >= s.size()) return s.size();
  // A character has at most three continuation bytes, so three steps back are enough to meet its
  // lead byte. In "aé" (61 C3 A9), position 2 holds a continuation byte and the lead is one step
  // back, so the result is 1.
  for (size_t back = 1; back <= 3 && back <= pos; ++back) {
    if (!IsContinuation(static_cast<unsigned char>(s[pos - back + 1]))) break;
    const size_t lead = pos - back;
    if (!IsContinuation(static_cast<unsigned char>(s[lead]))) {
      // The sequence must reach past `pos`. In C3 A9 A9, position 2 is a stray byte after a
      // complete two-byte character, so it stays a border of its own.
      return CharLength(s, lead) > back ? lead : pos;
    }
  }
  return pos;
}

// When `pos` falls inside a multi-byte character, the end of that character.
size_t CharEnd(const std::string& s, size_t pos) {
  const size_t start = CharStart(s, pos);
  // CharStart returns `pos` itself when it is already a border; otherwise the whole character is
  // stepped over, from 2 to 3 in "aé".
  return start == pos ? pos : start + CharLength(s, start);
}

bool IsTrimSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Whether the character of `s` at `pos` (length `len`) is one of the characters of `set`.
bool InCharSet(const std::string& s, size_t pos, size_t len, const char* set) {
  if (set == nullptr) return false;
  const std::string chars(set);
  for (size_t i = 0; i < chars.size(); i += CharLength(chars, i)) {
    // Whole characters are compared, so a byte shared by two different characters is not a match.
    if (CharLength(chars, i) == len && chars.compare(i, len, s, pos, len) == 0) return true;
  }
  return false;
}

// What the trims remove: one character of `s` at `pos`, `len` bytes long.
struct TrimSpace {
  // The length test comes first in these predicates, so a byte inside a multi-byte character is
  // not compared on its own.
  bool operator()(const std::string& s, size_t pos, size_t len) const { return len == 1 && IsTrimSpace(s[pos]); }
};
struct TrimChar {
  char ch;
  bool operator()(const std::string& s, size_t pos, size_t len) const { return len == 1 && s[pos] == ch; }
};
struct TrimSet {
  const char* set;
  bool operator()(const std::string& s, size_t pos, size_t len) const { return InCharSet(s, pos, len, set); }
};

// Walks forward character by character to the first one that `in` rejects, then erases what lies
// before it in one step.
template <class Pred>
void TrimLeftBy(std::string& s, Pred in) {
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t len = CharLength(s, pos);
    if (!in(s, pos, len)) break;
    pos += len;
  }
  s.erase(0, pos);
}

// Scans from the front as well, because character lengths are read from lead bytes. `keep` moves
// on with each character that stays: for "a b  " it ends at 3, and the two last spaces are cut. An
// inner space is kept since a later character moves `keep` past it.
template <class Pred>
void TrimRightBy(std::string& s, Pred in) {
  size_t keep = 0;  // the end of the last character that stays
  for (size_t pos = 0; pos < s.size();) {
    const size_t len = CharLength(s, pos);
    if (!in(s, pos, len)) keep = pos + len;
    pos += len;
  }
  s.resize(keep);
}

// Maps an int from a caller into 0..size: negative values become 0 and values past the end become
// the size.
size_t ClampIndex(int index, size_t size) {
  if (index <= 0) return 0;
  return std::min(static_cast<size_t>(index), size);
}

// A std::string must not be built from a null pointer, nor strcmp be given one, so text arguments
// pass through here first.
const char* NonNull(const char* p) { return p ? p : ""; }

// Two-byte letters whose small and capital forms differ in the second byte only, or
// move between the D0 and D1 lead bytes (Cyrillic).
void MapCase(std::string& s, bool lower) {
  for (size_t i = 0; i < s.size();) {
    // b0 and b1 refer into the string, so the mapping is written in place. The length is taken
    // before any byte changes.
    unsigned char& b0 = reinterpret_cast<unsigned char&>(s[i]);
    const size_t len = CharLength(s, i);
    if (len == 1) {
      if (lower && b0 >= 'A' && b0 <= 'Z') b0 = static_cast<unsigned char>(b0 + 32);
      if (!lower && b0 >= 'a' && b0 <= 'z') b0 = static_cast<unsigned char>(b0 - 32);
    } else if (len == 2) {
      unsigned char& b1 = reinterpret_cast<unsigned char&>(s[i + 1]);
      // Joins the five payload bits of the lead byte with the six of the second: D1 80 gives
      // 0x440, whose capital 0x420 is written back as D0 A0.
      const unsigned cp = ((b0 & 0x1Fu) << 6) | (b1 & 0x3Fu);
      unsigned mapped = cp;
      if (lower) {
        // 0xD7 is the multiplication sign, which sits among the capital letters; the division sign
        // 0xF7 is left out below for the same reason. The letter 0xFF is outside the range below
        // because its capital is not 0x20 lower.
        if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) mapped = cp + 0x20;        // À..Þ
        else if (cp >= 0x400 && cp <= 0x40F) mapped = cp + 0x50;               // Ѐ..Џ, Ё
        else if (cp >= 0x410 && cp <= 0x42F) mapped = cp + 0x20;               // А..Я
      } else {
        if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) mapped = cp - 0x20;
        else if (cp >= 0x450 && cp <= 0x45F) mapped = cp - 0x50;
        else if (cp >= 0x430 && cp <= 0x44F) mapped = cp - 0x20;
      }
      if (mapped != cp) {  // all of these stay two bytes long
        b0 = static_cast<unsigned char>(0xC0 | (mapped >> 6));
        b1 = static_cast<unsigned char>(0x80 | (mapped & 0x3F));
      }
    }
    // Characters of three or four bytes are stepped over unchanged.
    i += len;
  }
}

}  // namespace

namespace gk::afx {

// Checks `format` against the `count` argument kinds, in order, and writes to `out` a format that
// fits how those arguments are really passed. Returns false on the first conversion that does not
// match; `out` then holds just a part and must not be used. Arguments left over at the end are
// accepted, as printf ignores them.
bool PrepareFormat(const char* format, const int* kinds, size_t count, std::string* out) {
  out->clear();
  size_t next = 0;
  // Uses up the next argument only when its kind matches, so a failed attempt can be followed by a
  // try with another kind.
  auto take = [&](int kind) {
    if (next >= count || kinds[next] != kind) return false;
    ++next;
    return true;
  };
  auto digits = [](const char*& p) {
    while (*p >= '0' && *p <= '9') ++p;
  };
  for (const char* p = format; *p != '\0';) {
    if (*p != '%') {
      *out += *p++;
      continue;
    }
    const char* conversionStart = p++;
    if (*p == '%') {
      *out += "%%";
      ++p;
      continue;
    }
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;
    if (*p == '*') {
      // A width or precision given as * reads an int argument of its own, ahead of the value.
      if (!take(kArgInt)) return false;
      ++p;
    } else {
      digits(p);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        if (!take(kArgInt)) return false;
        ++p;
      } else {
        digits(p);
      }
    }
    // In "%1$d" the 1 has been read as a width by now, so the $ is what gives a positional
    // argument away.
    if (*p == '$') return false;  // positional arguments
    // Flags, width and precision are copied as written. The length modifier is held back, because
    // the conversion below decides which one to emit.
    out->append(conversionStart, p);
    enum { kPlain, kShort, kLong, kLongLong, kLongDouble } length = kPlain;
    const char* lengthStart = p;
    if (p[0] == 'h') {
      length = kShort;
      p += p[1] == 'h' ? 2 : 1;
    } else if (p[0] == 'l' && p[1] == 'l') {
      length = kLongLong;
      p += 2;
    } else if (p[0] == 'l') {
      length = kLong;
      // The Microsoft spelling of a 64-bit length: "%I64d" comes out as "%lld".
      ++p;
    } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
      length = kLongLong;
      p += 3;
    } else if (*p == 'j' || *p == 'z' || *p == 't' || *p == 'q') {
      length = kLongLong;
      ++p;
    } else if (*p == 'L') {
      length = kLongDouble;
      ++p;
    }
    const std::string lengthText(lengthStart, p);
    const char conversion = *p;
    if (conversion == '\0') return false;
    ++p;
    // A look ahead without using the argument up, since "%ld" accepts either of two kinds.
    const int given = next < count ? kinds[next] : -1;
    switch (conversion) {
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
        if (length == kPlain || length == kShort) {
          if (!take(kArgInt)) return false;
          *out += lengthText;  // "h" and "hh" stay
        } else if (length == kLong && given == kArgInt) {
          // No modifier is written, so "%ld" with an int becomes "%d". Where long has 64 bits,
          // keeping the l would make printf read the wrong size.
          take(kArgInt);  // the 32-bit long of Windows
        } else if (length == kLong || length == kLongLong) {
          // The same "%ld" with a 64-bit argument becomes "%lld", as do the j, z, t and q forms.
          if (!take(kArgInt64)) return false;
          *out += "ll";
        } else {
          return false;
        }
        break;
      case 'c':
        if (length != kPlain || !take(kArgInt)) return false;
        break;
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        if (length == kLongDouble) {
          if (!take(kArgLongDouble)) return false;
          *out += 'L';
        } else if (length == kPlain || length == kLong) {
          // An l before a floating conversion has no effect in printf, so "%lf" is written as
          // "%f".
          if (!take(kArgDouble)) return false;
        } else {
          return false;
        }
        break;
      case 's':
        if (length != kPlain || !take(kArgText)) return false;
        break;
      case 'p':
        // Text may be printed as an address too. The first take leaves the argument in place when
        // it fails, so the second sees the same one.
        if (length != kPlain || !(take(kArgPointer) || take(kArgText))) return false;
        break;
      default:  // %n, wide characters and anything unknown
        return false;
    }
    *out += conversion;
  }
  return true;
}

void Utf8ToLower(std::string& text) { MapCase(text, true); }
void Utf8ToUpper(std::string& text) { MapCase(text, false); }
}  // namespace gk::afx

CString::CString(const char* text) : s_(NonNull(text)) {}

CString::CString(const char* text, int length) {
  // Copies exactly `length` bytes, zero bytes included, so the caller must have that many to read.
  // Null text or a length of zero or less leaves the string empty.
  if (text != nullptr && length > 0) s_.assign(text, static_cast<size_t>(length));
}

CString::CString(char ch, int repeat) {
  if (repeat > 0) s_.assign(static_cast<size_t>(repeat), ch);
}

CString& CString::operator=(const char* text) {
  s_ = NonNull(text);
  return *this;
}

CString& CString::operator=(char ch) {
  s_.assign(1, ch);
  return *this;
}

char CString::GetAt(int index) const {
  // Indexes count bytes. One outside the string reads as a zero byte here and is ignored by SetAt.
  if (index < 0 || static_cast<size_t>(index) >= s_.size()) return '\0';
  return s_[static_cast<size_t>(index)];
}

void CString::SetAt(int index, char ch) {
  if (index < 0 || static_cast<size_t>(index) >= s_.size()) return;
  s_[static_cast<size_t>(index)] = ch;
}

// INT_MAX is cut down to the string's size in the other overload, so this means the whole rest.
CString CString::Mid(int first) const { return Mid(first, INT_MAX); }

CString CString::Mid(int first, int count) const {
  size_t begin = ClampIndex(first, s_.size());
  // The count is limited to the bytes after `begin`, so the sum cannot pass the end of the string.
  size_t end = begin + std::min(ClampIndex(count, s_.size()), s_.size() - begin);
  // Half characters at both ends are dropped: the start moves forward and the end moves back. In
  // "aéb" (61 C3 A9 62), Mid(2, 2) starts at 3 and gives "b".
  begin = CharEnd(s_, begin);
  // With Mid(2, 0) on the same text the end falls back to 1, behind the start at 3; the max keeps
  // the length from wrapping round.
  end = std::max(begin, CharStart(s_, end));
  return CString(s_.substr(begin, end - begin));
}

CString CString::Left(int count) const {
  // Rounds down to a border: Left(2) of "aé" is "a", not "a" and half a letter.
  return CString(s_.substr(0, CharStart(s_, ClampIndex(count, s_.size()))));
}

CString CString::Right(int count) const {
  const size_t n = ClampIndex(count, s_.size());
  // The start moves forward off a split character, so the result can be shorter than `count`
  // bytes.
  return CString(s_.substr(CharEnd(s_, s_.size() - n)));
}

int CString::Find(char ch, int start) const {
  if (start < 0) start = 0;
  if (static_cast<size_t>(start) >= s_.size()) return -1;
  const size_t at = s_.find(ch, static_cast<size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCTSTR sub, int start) const {
  if (start < 0) start = 0;
  // A start equal to the length is allowed here, unlike in the search for a single char;
  // std::string::find accepts it.
  if (static_cast<size_t>(start) > s_.size()) return -1;
  const size_t at = s_.find(NonNull(sub), static_cast<size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const {
  const size_t at = s_.rfind(ch);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(LPCTSTR charSet) const {
  // Steps by whole characters and returns the byte offset of the first one found in the set.
  for (size_t pos = 0; pos < s_.size(); pos += CharLength(s_, pos)) {
    if (InCharSet(s_, pos, CharLength(s_, pos), charSet)) return static_cast<int>(pos);
  }
  return -1;
}

int CString::Replace(char oldCh, char newCh) {
  int n = 0;
  for (char& c : s_) {
    if (c == oldCh) {
      c = newCh;
      ++n;
    }
  }
  return n;
}

int CString::Replace(LPCTSTR oldText, LPCTSTR newText) {
  const std::string from(NonNull(oldText)), to(NonNull(newText));
  // An empty search text would be found at the same position again and again, and the loop below
  // would not end.
  if (from.empty()) return 0;
  std::string out;
  int n = 0;
  size_t pos = 0;
  // One pass into a separate string, so inserted text is not searched again: replacing "a" with
  // "aa" in "aba" gives "aabaa" and a count of 2.
  for (size_t at; (at = s_.find(from, pos)) != std::string::npos; pos = at + from.size()) {
    out.append(s_, pos, at - pos).append(to);
    ++n;
  }
  if (n == 0) return 0;
  out.append(s_, pos, std::string::npos);
  s_.swap(out);
  return n;
}

int CString::Remove(char ch) {
  const size_t before = s_.size();
  s_.erase(std::remove(s_.begin(), s_.end(), ch), s_.end());
  return static_cast<int>(before - s_.size());
}

int CString::Insert(int index, char ch) {
  // An index inside a character moves back to its start, and one past the end appends.
  s_.insert(CharStart(s_, ClampIndex(index, s_.size())), 1, ch);
  return GetLength();
}

int CString::Insert(int index, LPCTSTR text) {
  s_.insert(CharStart(s_, ClampIndex(index, s_.size())), NonNull(text));
  return GetLength();
}

int CString::Delete(int index, int count) {
  if (index >= 0 && count > 0 && static_cast<size_t>(index) < s_.size()) {
    // A half character cut from either end takes the whole character with it.
    const size_t first = static_cast<size_t>(index);
    const size_t begin = CharStart(s_, first);
    // The count is limited before the addition. In "aéb", Delete(2, 1) widens the range to 1..3
    // and removes the whole "é", where Mid would narrow it.
    const size_t end = CharEnd(s_, first + std::min(static_cast<size_t>(count), s_.size() - first));
    s_.erase(begin, end - begin);
  }
  return GetLength();
}

CString& CString::TrimLeft() { TrimLeftBy(s_, TrimSpace{}); return *this; }
CString& CString::TrimLeft(char ch) { TrimLeftBy(s_, TrimChar{ch}); return *this; }
CString& CString::TrimLeft(LPCTSTR charSet) { TrimLeftBy(s_, TrimSet{charSet}); return *this; }
CString& CString::TrimRight() { TrimRightBy(s_, TrimSpace{}); return *this; }
CString& CString::TrimRight(char ch) { TrimRightBy(s_, TrimChar{ch}); return *this; }
CString& CString::TrimRight(LPCTSTR charSet) { TrimRightBy(s_, TrimSet{charSet}); return *this; }
// With the right end cut first, the erase at the front has fewer bytes to move.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(LPCTSTR charSet) { return TrimRight(charSet).TrimLeft(charSet); }

void CString::MakeLower() { MapCase(s_, true); }
void CString::MakeUpper() { MapCase(s_, false); }

// strcmp orders by unsigned bytes, which for well-formed UTF-8 is code point order, and stops at a
// zero byte.
int CString::Compare(LPCTSTR other) const { return std::strcmp(s_.c_str(), NonNull(other)); }

int CString::CompareNoCase(LPCTSTR other) const {
  // Folds copies, so neither operand changes. Letters that MapCase does not map still compare by
  // case.
  std::string a(s_), b(NonNull(other));
  MapCase(a, true);
  MapCase(b, true);
  return std::strcmp(a.c_str(), b.c_str());
}

// `kinds` and `count` describe the variable arguments in order, and va_start needs `count` to be
// the last named parameter.
void CString::FormatChecked(bool append, LPCTSTR format, const int* kinds, size_t count, ...) {
  std::string prepared;
  // The result is built apart from s_, so an argument may point into this very string.
  CString text;
  if (gk::afx::PrepareFormat(NonNull(format), kinds, count, &prepared)) {
    va_list args;
    va_start(args, count);
    text.FormatV(prepared.c_str(), args);
    va_end(args);
  } else {
    // The format did not match the arguments, so they are not read and its raw text becomes the
    // result.
    text = format;
  }
  if (append) {
    s_ += text.s_;
  } else {
    s_.swap(text.s_);
  }
}

void CString::FormatV(LPCTSTR format, va_list args) {
  va_list measure;
  // vsnprintf uses up a va_list, so the measuring pass works on a copy and `args` stays fresh for
  // the printing pass.
  va_copy(measure, args);
  const int n = std::vsnprintf(nullptr, 0, NonNull(format), measure);
  va_end(measure);
  if (n <= 0) {  // empty result or an encoding error
    s_.clear();
    return;
  }
  std::string out(static_cast<size_t>(n), '\0');
  // n leaves out the terminator. The extra byte is the one std::string keeps after its text, where
  // writing a zero is allowed.
  std::vsnprintf(out.data(), out.size() + 1, NonNull(format), args);
  s_.swap(out);
}

LPTSTR CString::GetBuffer(int minLength) {
  // Grows the string with zero bytes but does not shrink it, so the length stays at `minLength` or
  // more until ReleaseBuffer is called. The pointer is good until the string next changes its
  // storage.
  if (minLength > 0 && static_cast<size_t>(minLength) > s_.size()) s_.resize(static_cast<size_t>(minLength));
  return s_.data();
}

LPTSTR CString::GetBufferSetLength(int length) {
  s_.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return s_.data();
}

void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    // After GetBuffer(260) and a write of "abc" with its terminator, this brings the length back
    // to 3.
    s_.resize(std::strlen(s_.c_str()));  // stops at the terminator the string keeps
  } else if (static_cast<size_t>(newLength) < s_.size()) {
    s_.resize(static_cast<size_t>(newLength));
  }
}

BOOL CString::LoadString(UINT id) { return LoadString(AfxGetResourceHandle(), id); }

BOOL CString::LoadString(HINSTANCE module, UINT id) {
  size_t size = 0;
  const char* text = GkFindString(module, id, &size);
  // An unknown id leaves the old text in place.
  if (text == nullptr) return FALSE;
  // The size comes from the lookup, so zero bytes inside the text are kept.
  s_.assign(text, size);
  return TRUE;
}

CString& CString::operator+=(const CString& other) {
  s_ += other.s_;
  return *this;
}
CString& CString::operator+=(const char* text) {
  s_ += NonNull(text);
  return *this;
}
CString& CString::operator+=(char ch) {
  s_ += ch;
  return *this;
}

// Each form copies the left operand into a temporary and appends to that, leaving both operands as
// they were.
CString operator+(const CString& a, const CString& b) { return CString(a) += b; }
CString operator+(const CString& a, const char* b) { return CString(a) += b; }
CString operator+(const char* a, const CString& b) { return CString(a) += b; }
CString operator+(const CString& a, char b) { return CString(a) += b; }
CString operator+(char a, const CString& b) { return CString(a) += b; }

bool operator==(const CString& a, const CString& b) { return a.str() == b.str(); }
bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, const char* b) { return !(a == b); }
bool operator!=(const char* a, const CString& b) { return !(a == b); }
bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
bool operator<(const CString& a, const char* b) { return a.Compare(b) < 0; }
// With the plain text on the left, the CString's Compare is used and the sign test is turned
// round: a < b holds when b compares greater than a.
bool operator<(const char* a, const CString& b) { return b.Compare(a) > 0; }
bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
bool operator>(const CString& a, const char* b) { return a.Compare(b) > 0; }
bool operator>(const char* a, const CString& b) { return b.Compare(a) < 0; }
bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
bool operator<=(const CString& a, const char* b) { return a.Compare(b) <= 0; }
bool operator<=(const char* a, const CString& b) { return b.Compare(a) >= 0; }
bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }
bool operator>=(const CString& a, const char* b) { return a.Compare(b) >= 0; }
bool operator>=(const char* a, const CString& b) { return b.Compare(a) <= 0; }
