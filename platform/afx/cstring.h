// CString: the string type of the user interface and of string parameter values.
//
// Narrow UTF-8 text. Positions and lengths count bytes, as they always did for the
// narrow string; Find answers byte positions, and Mid/Left/Right take them. Where a
// cut would fall inside a multi-byte character, it moves to the character's edge
// (Left/Mid end before it, Mid/Right start after it, Insert goes before it, Delete
// takes it whole), so no half character is ever made. GetAt/SetAt work on bytes. Searching with character sets (FindOneOf, the trims) and the case mapping
// work on whole characters. The case mapping covers ASCII, Latin-1 letters and the
// Cyrillic block (А-Я, Ё, Ѐ-Џ and their small letters).
//
// Indices out of range are clamped, never used to read or write outside the text.
#pragma once

#include <cstdarg>
#include <string>
#include <type_traits>

#include "platform/base/wintypes.h"
#include "platform/resources/resources.h"

class CString {
 public:
  CString() = default;
  CString(const char* text);  // nullptr gives the empty string
  CString(const char* text, int length);
  CString(char ch, int repeat = 1);
  CString(const std::string& text) : s_(text) {}
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(const char* text);
  CString& operator=(char ch);

  int GetLength() const { return static_cast<int>(s_.size()); }
  BOOL IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  operator LPCTSTR() const { return s_.c_str(); }
  LPCTSTR GetString() const { return s_.c_str(); }
  const std::string& str() const { return s_; }

  // Bytes; an index out of range reads 0 and writes nothing.
  char GetAt(int index) const;
  char operator[](int index) const { return GetAt(index); }
  void SetAt(int index, char ch);

  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;

  // -1 when not found; a start beyond the end finds nothing.
  int Find(char ch, int start = 0) const;
  int Find(LPCTSTR sub, int start = 0) const;
  int ReverseFind(char ch) const;
  int FindOneOf(LPCTSTR charSet) const;

  // Counts of replaced or removed occurrences.
  int Replace(char oldCh, char newCh);
  int Replace(LPCTSTR oldText, LPCTSTR newText);
  int Remove(char ch);
  // The new length.
  int Insert(int index, char ch);
  int Insert(int index, LPCTSTR text);
  int Delete(int index, int count = 1);

  // Without an argument the trims remove white space (blank, tab, CR, LF, VT, FF).
  CString& TrimLeft();
  CString& TrimLeft(char ch);
  CString& TrimLeft(LPCTSTR charSet);
  CString& TrimRight();
  CString& TrimRight(char ch);
  CString& TrimRight(LPCTSTR charSet);
  CString& Trim();
  CString& Trim(char ch);
  CString& Trim(LPCTSTR charSet);

  void MakeLower();
  void MakeUpper();

  // Byte order (strcmp); CompareNoCase compares the case-folded texts.
  int Compare(LPCTSTR other) const;
  int CompareNoCase(LPCTSTR other) const;

  // printf-style; the format is the program's own text (a literal or a string-table
  // entry), never user input. CString and std::string arguments may be given for %s
  // directly. Before anything is formatted, every conversion of the format is checked
  // against the arguments actually passed: a format that asks for another kind of
  // argument, or for more arguments than there are, or uses %n or positional
  // arguments, is not expanded, and the text becomes the format as it stands.
  // "%ld" with a 32-bit number and "%I64d" are read the way Windows read them.
  template <class... Args>
  void Format(LPCTSTR format, const Args&... args);
  // The format is string `formatId` of the program's resources.
  template <class... Args>
  void Format(UINT formatId, const Args&... args);
  template <class... Args>
  void AppendFormat(LPCTSTR format, const Args&... args);
  // For printf-like functions of the program itself, which the compiler checks.
  void FormatV(LPCTSTR format, va_list args) __attribute__((format(printf, 2, 0)));

  // A writable buffer of at least minLength bytes plus a terminator; the text keeps
  // its contents. After writing, ReleaseBuffer sets the length (-1: up to the first
  // 0 byte, never beyond the buffer).
  LPTSTR GetBuffer(int minLength);
  LPTSTR GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);

  // The string table entry from the program's resources (AfxGetResourceHandle) or a
  // given module. FALSE, and the text unchanged, when there is none.
  BOOL LoadString(UINT id);
  BOOL LoadString(HINSTANCE module, UINT id);

  CString& operator+=(const CString& other);
  CString& operator+=(const char* text);
  CString& operator+=(char ch);

 private:
  void FormatChecked(bool append, LPCTSTR format, const int* kinds, size_t count, ...);

  std::string s_;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
CString operator+(const CString& a, char b);
CString operator+(char a, const CString& b);

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const char* b);
bool operator==(const char* a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, const char* b);
bool operator!=(const char* a, const CString& b);
bool operator<(const CString& a, const CString& b);
bool operator<(const CString& a, const char* b);
bool operator<(const char* a, const CString& b);
bool operator>(const CString& a, const CString& b);
bool operator>(const CString& a, const char* b);
bool operator>(const char* a, const CString& b);
bool operator<=(const CString& a, const CString& b);
bool operator<=(const CString& a, const char* b);
bool operator<=(const char* a, const CString& b);
bool operator>=(const CString& a, const CString& b);
bool operator>=(const CString& a, const char* b);
bool operator>=(const char* a, const CString& b);

namespace gk::afx {

// What a printf conversion may take: the argument kinds after the default promotions.
enum FormatArgKind : int { kArgInt, kArgInt64, kArgDouble, kArgLongDouble, kArgText, kArgPointer };

template <class T>
constexpr int FormatKindOf() {
  using U = std::decay_t<T>;
  if constexpr (std::is_same_v<U, CString> || std::is_same_v<U, std::string> || std::is_same_v<U, const char*> ||
                std::is_same_v<U, char*>) {
    return kArgText;
  } else if constexpr (std::is_pointer_v<U> || std::is_null_pointer_v<U>) {
    return kArgPointer;
  } else if constexpr (std::is_same_v<U, long double>) {
    return kArgLongDouble;
  } else if constexpr (std::is_floating_point_v<U>) {
    return kArgDouble;
  } else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
    return sizeof(U) <= sizeof(int) ? kArgInt : kArgInt64;
  } else {
    static_assert(sizeof(U) == 0, "CString::Format takes numbers, pointers and texts");
    return kArgInt;
  }
}

// The value handed to the C formatter: texts as their characters, the rest as it is.
inline const char* FormatPass(const CString& v) { return v.GetString(); }
inline const char* FormatPass(const std::string& v) { return v.c_str(); }
template <class T>
const T& FormatPass(const T& v) {
  return v;
}

// Whether `format` asks for exactly the kinds given (in order; unused trailing ones are
// allowed) and for nothing unsafe. `out` receives the format for this platform: the
// Windows length forms "l" on a 32-bit number and "I64" become "" and "ll".
bool PrepareFormat(const char* format, const int* kinds, size_t count, std::string* out);

// The case mappings of CString, for other code that folds narrow text the same way.
void Utf8ToLower(std::string& text);
void Utf8ToUpper(std::string& text);
}  // namespace gk::afx

template <class... Args>
void CString::Format(LPCTSTR format, const Args&... args) {
  const int kinds[] = {gk::afx::FormatKindOf<Args>()..., 0};
  FormatChecked(false, format, kinds, sizeof...(Args), gk::afx::FormatPass(args)...);
}

template <class... Args>
void CString::Format(UINT formatId, const Args&... args) {
  CString format;
  format.LoadString(formatId);
  Format(format.GetString(), args...);
}

template <class... Args>
void CString::AppendFormat(LPCTSTR format, const Args&... args) {
  const int kinds[] = {gk::afx::FormatKindOf<Args>()..., 0};
  FormatChecked(true, format, kinds, sizeof...(Args), gk::afx::FormatPass(args)...);
}
