// MString: the XML layer's reference-counted string.
//
// Copies share one buffer, and slices (Left, Mid, DropRight, the trims) are views into
// the buffer of the string they were taken from, so taking a slice never copies
// characters and a slice keeps the whole buffer alive after its source is gone.
// A slice is not NUL-terminated at its own length: use GetData() with GetLength().
//
// The reference count is a plain integer: a string and all its copies belong to one
// thread. Positions and counts out of range are clamped; nothing here reports an error
// (allocation failure throws std::bad_alloc, a text of 2^31 bytes or more
// std::length_error).
#pragma once

#include <cstdint>

namespace mica::common {

class MString {
 public:
  constexpr MString() noexcept = default;
  MString(const MString& other) noexcept;
  MString(MString&& other) noexcept;
  MString(const char* text);  // NOLINT: texts convert implicitly, as literals are used everywhere
  explicit MString(char c);
  explicit MString(int value);     // "%d"
  explicit MString(double value);  // "%.6e" with a three-digit exponent: 1.5 -> "1.500000e+000"
  ~MString();

  MString& operator=(const MString& other) noexcept;
  MString& operator=(MString&& other) noexcept;
  MString& operator=(const char* text);

  // The first character of this string's text (null for the empty string), and its length.
  const char* GetData() const { return data_; }
  int GetLength() const { return length_; }

  // Pointer to character i; the caller keeps i within the string.
  const char* At(int i) const { return data_ + i; }

  // Index of the first occurrence of needle at or after start, else -1.
  int Find(const char* needle, int start = 0) const;
  int Find(const MString& needle, int start = 0) const;
  bool StartsWith(const char* prefix) const;
  bool StartsWith(const MString& prefix) const;
  bool EndsWith(const char* suffix) const;
  // Byte comparison; on a tie the shorter string is smaller (-1, 0 or 1).
  int Compare(const char* other) const;
  int Compare(const MString& other) const;

  // Whether the whole text is one integer in base (as strtol reads it) or one decimal
  // number; texts of more than 129 characters are neither.
  bool IsInteger(int base = 10) const;
  bool IsNumber() const;
  // The decimal number at the start of the text ("12abc" gives 12.0), 0.0 when none.
  double ToDouble() const;

  // Slices: views sharing this string's buffer.
  MString Left(int count) const;
  MString Mid(int start, int count) const;
  MString Mid(int start) const { return Mid(start, -1); }
  MString DropRight(int count) const { return Left(length_ - count); }
  MString TrimLeft() const;
  MString TrimRight() const;
  MString Trim() const { return TrimLeft().TrimRight(); }

  // New strings holding this text followed by the other.
  MString Concat(const char* text) const;
  MString Concat(const MString& other) const;
  MString& operator+=(const char* text) { return *this = Concat(text); }
  MString& operator+=(const MString& other) { return *this = Concat(other); }

 private:
  void AddRef();
  void Release();
  void Allocate(int64_t n);
  void Share(const MString& other);
  MString Joined(const char* text, int64_t n) const;
  void SetBytes(const char* text, int64_t n);
  int FindBytes(const char* needle, int64_t needleLength, int start) const;
  int CompareBytes(const char* other, int64_t otherLength) const;
  bool StartsWithBytes(const char* prefix, int64_t prefixLength) const;

  int32_t* count_ = nullptr;
  char* buffer_ = nullptr;
  int32_t* capacity_ = nullptr;
  char* data_ = nullptr;
  int32_t length_ = 0;
};

MString operator+(const MString& left, const MString& right);
MString operator+(const char* left, const MString& right);

// The one empty string that operations yielding nothing hand out copies of.
extern const MString kEmptyMString;

}  // namespace mica::common
