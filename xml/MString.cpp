/*
 * Keeps text in reference-counted heap buffers that copies and slices share. Text enters through
 * SetBytes or Joined, which have Allocate obtain three blocks: count, capacity and characters.
 * Copying goes through Share, which adds a reference; Release drops one and frees the blocks with
 * the last. A slice is a copy whose data_ is moved or length_ shortened, so code that reads text
 * must go by length_ and not look for a terminator. Characters are written only while a new buffer
 * has a single owner, which is why sharing needs no copy-on-write.
 */
#include "xml/MString.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/crt/numtext.h"

namespace mica::common {

// Constant initialization makes this usable by the constructors of static objects in other files.
// Its count_ is null, so copying it touches no shared counter.
constinit const MString kEmptyMString;

namespace {

// Number tests and conversions look at no more than this many characters.
constexpr int kNumberTextMax = 129;

// A fixed ASCII set: isspace would depend on the locale and is undefined for negative char values,
// such as UTF-8 bytes where char is signed.
bool IsTrimSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Null counts as empty. The 64-bit result lets CheckLength see the true length before it is
// narrowed.
int64_t TextLength(const char* text) {
  return text ? static_cast<int64_t>(std::strlen(text)) : 0;
}

void* Malloc(size_t size) {
  void* p = std::malloc(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Lengths are 32-bit: longer texts are refused rather than wrapped around.
void CheckLength(int64_t n) {
  // The largest length is 2147483646, so n + 1 with the terminator still fits in 32 bits.
  if (n > std::numeric_limits<int32_t>::max() - 1)
    throw std::length_error("MString: text too long");
}

}  // namespace

MString::MString(const MString& other) noexcept { Share(other); }

// Takes over the reference without changing the count. The other string must be nulled, or its
// destructor would drop a reference that now belongs here.
MString::MString(MString&& other) noexcept
    : count_(other.count_), buffer_(other.buffer_), capacity_(other.capacity_),
      data_(other.data_), length_(other.length_) {
  other.count_ = nullptr;
  other.buffer_ = nullptr;
  other.capacity_ = nullptr;
  other.data_ = nullptr;
  other.length_ = 0;
}

MString::MString(const char* text) { SetBytes(text, TextLength(text)); }

MString::MString(char c) { SetBytes(&c, 1); }

MString::MString(int value) {
  std::string text = std::to_string(value);
  SetBytes(text.data(), static_cast<int64_t>(text.size()));
}

MString::MString(double value) {
  std::string text = gk::crt::FormatFloat(value, 'e', 6);
  SetBytes(text.data(), static_cast<int64_t>(text.size()));
}

MString::~MString() { Release(); }

MString& MString::operator=(const MString& other) noexcept {
  // On self-assignment Release would clear the very fields that Share then reads.
  if (this != &other) {
    Release();
    Share(other);
  }
  return *this;
}

MString& MString::operator=(MString&& other) noexcept {
  if (this != &other) {
    Release();
    count_ = other.count_;
    buffer_ = other.buffer_;
    capacity_ = other.capacity_;
    data_ = other.data_;
    length_ = other.length_;
    other.count_ = nullptr;
    other.buffer_ = nullptr;
    other.capacity_ = nullptr;
    other.data_ = nullptr;
    other.length_ = 0;
  }
  return *this;
}

MString& MString::operator=(const char* text) {
  // The text may lie inside this string's own buffer: copy it before releasing.
  MString copy(text);
  return *this = static_cast<MString&&>(copy);
}

void MString::AddRef() {
  if (count_) ++*count_;
}

void MString::Release() {
  // Frees buffer_, not data_, which in a slice may point into the middle of the block.
  if (count_ && --*count_ == 0) {
    std::free(count_);
    std::free(capacity_);
    std::free(buffer_);
  }
  count_ = nullptr;
  buffer_ = nullptr;
  capacity_ = nullptr;
  data_ = nullptr;
  length_ = 0;
}

// Leaves this string the sole owner of n + 1 uninitialized bytes; the caller fills them and writes
// the NUL. With n <= 0 it stays empty and buffer_ is null. The old buffer is released first, so
// the source text must not lie in it.
void MString::Allocate(int64_t n) {
  Release();
  if (n <= 0) return;
  CheckLength(n);
  auto* count = static_cast<int32_t*>(Malloc(sizeof(int32_t)));
  auto* capacity = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
  auto* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
  // Checked together so that whichever blocks were obtained are freed; free accepts null. The
  // members are still null here, so a throw leaves a valid empty string.
  if (capacity == nullptr || buffer == nullptr) {
    std::free(count);
    std::free(capacity);
    std::free(buffer);
    throw std::bad_alloc();
  }
  *count = 1;
  *capacity = static_cast<int32_t>(n);
  count_ = count;
  capacity_ = capacity;
  buffer_ = buffer;
  data_ = buffer;
  length_ = static_cast<int32_t>(n);
}

// Overwrites the fields without releasing them: call it only on a new or just released string.
void MString::Share(const MString& other) {
  count_ = other.count_;
  buffer_ = other.buffer_;
  capacity_ = other.capacity_;
  data_ = other.data_;
  length_ = other.length_;
  AddRef();
}

// A new buffer holding n bytes of text and a terminating NUL.
void MString::SetBytes(const char* text, int64_t n) {
  if (text == nullptr || n <= 0) {
    Release();
    return;
  }
  Allocate(n);
  std::memcpy(buffer_, text, static_cast<size_t>(n));
  buffer_[n] = '\0';
}

// An empty needle is never found, and a negative start means 0. Searching "abcabc" for "bc" from 2
// gives 4.
int MString::FindBytes(const char* needle, int64_t needleLength, int start) const {
  if (length_ == 0 || needleLength <= 0) return -1;
  if (start < 0) start = 0;
  if (start > length_ - 1) return -1;
  // The 64-bit index keeps i + needleLength from overflowing.
  for (int64_t i = start; i + needleLength <= length_; ++i)
    if (std::memcmp(data_ + i, needle, static_cast<size_t>(needleLength)) == 0)
      return static_cast<int>(i);
  return -1;
}

int MString::Find(const char* needle, int start) const {
  return FindBytes(needle, TextLength(needle), start);
}

int MString::Find(const MString& needle, int start) const {
  return FindBytes(needle.data_, needle.length_, start);
}

// An empty prefix matches any text, even an empty one, whereas Find reports an empty needle as
// absent.
bool MString::StartsWithBytes(const char* prefix, int64_t prefixLength) const {
  if (prefixLength == 0) return true;
  if (length_ == 0 || length_ < prefixLength) return false;
  return std::memcmp(data_, prefix, static_cast<size_t>(prefixLength)) == 0;
}

bool MString::StartsWith(const char* prefix) const {
  return StartsWithBytes(prefix, TextLength(prefix));
}

bool MString::StartsWith(const MString& prefix) const {
  return StartsWithBytes(prefix.data_, prefix.length_);
}

bool MString::EndsWith(const char* suffix) const {
  int64_t n = TextLength(suffix);
  if (n == 0) return true;
  if (length_ == 0 || length_ < n) return false;
  return std::memcmp(data_ + (length_ - n), suffix, static_cast<size_t>(n)) == 0;
}

// The common length is compared first, then the lengths decide: "ab" against "abc" ties on 2 bytes
// and gives -1. Skipping memcmp for n == 0 keeps null data_ pointers out of it.
int MString::CompareBytes(const char* other, int64_t otherLength) const {
  int64_t n = length_ < otherLength ? length_ : otherLength;
  if (n > 0) {
    int d = std::memcmp(data_, other, static_cast<size_t>(n));
    if (d != 0) return d < 0 ? -1 : 1;
  }
  if (length_ < otherLength) return -1;
  return length_ > otherLength ? 1 : 0;
}

int MString::Compare(const char* other) const { return CompareBytes(other, TextLength(other)); }

int MString::Compare(const MString& other) const {
  return CompareBytes(other.data_, other.length_);
}

// strtol needs a terminator, which a slice lacks, hence the local copy. Leading blanks and a sign
// are accepted, trailing blanks are not. A value too large for long still passes, because strtol
// consumes its digits; the errno it sets is undone.
bool MString::IsInteger(int base) const {
  if (length_ == 0 || length_ > kNumberTextMax) return false;
  if (base != 0 && (base < 2 || base > 36)) return false;
  char text[kNumberTextMax + 1];
  std::memcpy(text, data_, static_cast<size_t>(length_));
  text[length_] = '\0';
  char* end = text;
  int savedErrno = errno;
  (void)std::strtol(text, &end, base);
  errno = savedErrno;
  return end - text == length_;
}

bool MString::IsNumber() const {
  if (length_ == 0 || length_ > kNumberTextMax) return false;
  return gk::crt::ParseDecimal(data_, static_cast<size_t>(length_), nullptr);
}

double MString::ToDouble() const {
  if (length_ == 0) return 0.0;
  int n = length_ < kNumberTextMax ? length_ : kNumberTextMax;
  double v = 0.0;
  gk::crt::ParseDecimalPrefix(data_, static_cast<size_t>(n), &v);
  return v;
}

// A count at or above the length gives the whole text, so DropRight with a negative count does
// too.
MString MString::Left(int count) const {
  if (length_ == 0 || count <= 0) return kEmptyMString;
  MString slice(*this);
  if (count < length_) slice.length_ = count;
  return slice;
}

// start is clamped before rest is computed, so rest is never negative. For "hello", Mid(1, 3) is
// "ell" and Mid(4, 9) is cut to "o".
MString MString::Mid(int start, int count) const {
  if (length_ == 0) return kEmptyMString;
  if (start < 0) start = 0;
  if (start > length_) start = length_;
  int rest = length_ - start;
  if (count == -1 || count > rest) count = rest;
  if (count < 0) count = 0;
  if (count == 0) return kEmptyMString;
  MString slice(*this);
  slice.data_ += start;
  slice.length_ = count;
  return slice;
}

// A text of blanks only gives a slice of length 0 that still holds the buffer, so test for
// emptiness with GetLength().
MString MString::TrimLeft() const {
  if (length_ == 0) return kEmptyMString;
  int i = 0;
  while (i < length_ && IsTrimSpace(data_[i])) ++i;
  MString slice(*this);
  slice.data_ += i;
  slice.length_ -= i;
  return slice;
}

MString MString::TrimRight() const {
  if (length_ == 0) return kEmptyMString;
  int n = length_;
  while (n > 0 && IsTrimSpace(data_[n - 1])) --n;
  MString slice(*this);
  slice.length_ = n;
  return slice;
}

MString MString::Concat(const char* text) const {
  if (length_ == 0) return MString(text);
  return Joined(text, TextLength(text));
}

MString MString::Concat(const MString& other) const {
  if (length_ == 0) return other;
  // The other string may be a slice: its length, not a terminator, says where it ends.
  return Joined(other.data_, other.length_);
}

// A new buffer holding this text, then n bytes of text, then NUL.
MString MString::Joined(const char* text, int64_t n) const {
  // Added in 64 bits, since two valid lengths can exceed 32 bits together; Allocate then refuses
  // the total. The result has its own buffer, so appending a string to itself works.
  int64_t total = static_cast<int64_t>(length_) + n;
  MString result;
  result.Allocate(total);
  if (result.buffer_ == nullptr) return result;
  if (length_ > 0) std::memcpy(result.buffer_, data_, static_cast<size_t>(length_));
  if (n > 0) std::memcpy(result.buffer_ + length_, text, static_cast<size_t>(n));
  result.buffer_[total] = '\0';
  return result;
}

MString operator+(const MString& left, const MString& right) { return left.Concat(right); }

MString operator+(const char* left, const MString& right) { return MString(left).Concat(right); }

}  // namespace mica::common
