/*
 * Implements how each parameter kind reads, prints, parses, copies and compares its value. The
 * helpers at the top do the shared work: text is trimmed and numbers are read from it, and
 * registry values pass through fixed little-endian bytes or a buffer sized for the text. The base
 * class answers every operation with a do-nothing version, so a kind overrides just what it
 * supports. Loads and parses report their result as an int and, except for a refused colour, leave
 * the value alone when they fail. Range checks differ by kind: colours are checked on load and
 * parse, floats on parse, integers nowhere.
 */
#include "batch/parameters.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <ostream>
#include <string_view>
#include <vector>

#include "platform/crt/numtext.h"
#include "platform/registry/registry.h"

namespace {

// Preset lines may come from files written with CR LF; the line end is not part of
// the value.
std::string_view ValueText(const char* text) {
  if (text == nullptr) return {};
  std::string_view view(text);
  while (!view.empty() && (view.back() == '\n' || view.back() == '\r')) view.remove_suffix(1);
  return view;
}

// The span from tab to carriage return also covers line feed, vertical tab and form feed, the same
// set as isspace in the C locale.
bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Like atoi: leading white space, an optional sign, digits as far as they go, 0
// without digits. Numbers beyond the int range saturate instead of overflowing.
int LeadingInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // One more than the largest int, because the negative side reaches one further: "-2147483648"
  // must keep its full magnitude, while the same digits without a sign come down to 2147483647
  // below.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int>::max()} + 1;
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // Clamping in every round keeps the next multiplication far inside 64 bits, however many
    // digits follow.
    if (magnitude > kLimit) magnitude = kLimit;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

// One preset line: a tab, the name, " : ", the value, the stream's end of line.
template <typename T>
void WriteLine(std::ostream& out, const std::string& name, const T& value) {
  out << '\t' << name << " : " << value << std::endl;
}

// Assembled byte by byte, so the result does not depend on the host's byte order: 01 02 00 00
// gives 513.
uint32_t ReadLittleEndian32(const BYTE* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// Queries the value into a zeroed buffer of `size` bytes. False when the value is
// missing or does not fit.
bool QueryFixed(HKEY key, const std::string& name, BYTE* buffer, DWORD size) {
  // The zeroes matter when the stored value is shorter than the buffer: a single byte 05 then
  // reads as 5, not as 5 with stale upper bytes.
  std::fill(buffer, buffer + size, BYTE{0});
  DWORD type = 0;
  DWORD length = size;
  // The type is received but not compared, so a value of another registry type is accepted if it
  // fits. On entry length is the capacity; a longer value makes the query fail with
  // ERROR_MORE_DATA.
  return RegQueryValueExA(key, name.c_str(), nullptr, &type, buffer, &length) == ERROR_SUCCESS;
}

// Reads a 4-byte value; false when it is missing or longer.
bool QueryDword(HKEY key, const std::string& name, uint32_t& out) {
  BYTE buffer[4];
  if (!QueryFixed(key, name, buffer, sizeof buffer)) return false;
  out = ReadLittleEndian32(buffer);
  return true;
}

int WriteDword(HKEY key, const std::string& name, DWORD type, uint32_t value) {
  // Low byte first, the order ReadLittleEndian32 expects.
  const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                         static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
  return RegSetValueExA(key, name.c_str(), 0, type, bytes, sizeof bytes) == ERROR_SUCCESS ? 0 : -1;
}

// A stored text of any length (the registry keeps values of any size, so a long
// path is read whole rather than refused). The text ends at the returned length or
// at its first zero byte.
bool QueryText(HKEY key, const std::string& name, CString& out) {
  DWORD size = 0;
  // Without a data buffer the call only reports the size in bytes.
  if (RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return false;
  // The value may change between the two calls; ask again a few times if it grew.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // The extra byte leaves room for a terminator, since WriteRegistry stores strings without one.
    // It also keeps the buffer non-empty for a value of zero bytes.
    std::vector<BYTE> buffer(static_cast<size_t>(size) + 1, 0);
    DWORD length = size;
    const LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, buffer.data(), &length);
    if (rc == ERROR_SUCCESS) {
      const size_t used = std::min<size_t>(length, size);
      buffer[used] = 0;
      out = CString(reinterpret_cast<const char*>(buffer.data()));
      return true;
    }
    // Only a value that has grown is worth another round; length then holds the size now needed.
    // Other errors, such as a value deleted in between, end the search at once.
    if (rc != ERROR_MORE_DATA) return false;
    size = length;
  }
  return false;
}

// Null when the object is of another kind, which callers use as their kind check before touching
// private members.
template <typename T>
const T* SameKind(const CGenericParameter& other) {
  return dynamic_cast<const T*>(&other);
}

template <typename T>
T* SameKind(CGenericParameter& other) {
  return dynamic_cast<T*>(&other);
}

}  // namespace

// ---------------------------------------------------------------------------
// CGenericParameter

CGenericParameter::CGenericParameter() : name_("generic param") {}

CGenericParameter::CGenericParameter(const char* kindName, DWORD registryType, uint32_t kind)
    : name_(kindName), registryType_(registryType), kind_(kind) {}

// Switching off and on again does not restore the initial word: 3 becomes 0, then 2. Callers
// should therefore test for non-zero, not for a certain value.
void CGenericParameter::SetPresetFlag(bool on) {
  if (on) {
    flags_ |= kPresetFlag;
  } else {
    flags_ = 0;
  }
}

void CGenericParameter::WriteText(std::ostream&) const {}
// Fails, while the two registry calls below succeed without touching the key: the base kind has no
// value that could be missing there.
int CGenericParameter::ParseText(const char*) { return -1; }
int CGenericParameter::ReadRegistry(HKEY) { return 0; }
int CGenericParameter::WriteRegistry(HKEY) const { return 0; }

void CGenericParameter::SetString(const CString&) {}
void CGenericParameter::SetColor(COLORREF, bool) {}
void CGenericParameter::SetBool(bool, bool) {}
void CGenericParameter::SetFloat(float) {}
void CGenericParameter::SetInt(int) {}

void CGenericParameter::GetString(CString&) const {}
void CGenericParameter::GetColor(COLORREF&) const {}
void CGenericParameter::GetBool(bool&) const {}
void CGenericParameter::GetFloat(float&) const {}
void CGenericParameter::GetInt(int&) const {}

// Carries over just the name; the flags word of the copy starts at kInitialFlags again. The
// derived kinds copy the whole object, flags included.
std::unique_ptr<CGenericParameter> CGenericParameter::Clone() const {
  auto copy = std::make_unique<CGenericParameter>();
  copy->name_ = name_;
  return copy;
}

void CGenericParameter::AssignTo(CGenericParameter&) const {}

CGenericParameter& CGenericParameter::operator=(COLORREF) { return *this; }
CGenericParameter& CGenericParameter::operator=(bool) { return *this; }
CGenericParameter& CGenericParameter::operator=(float) { return *this; }
CGenericParameter& CGenericParameter::operator=(int) { return *this; }

// A bare base parameter equals nothing, not even itself.
bool CGenericParameter::IsEqual(const CGenericParameter&) const { return false; }
void CGenericParameter::ResetToDefault() {}

// ---------------------------------------------------------------------------
// CBooleanParameter

CBooleanParameter::CBooleanParameter() : CGenericParameter("Boolean Parameter", REG_DWORD, kPlainKind) {}

void CBooleanParameter::WriteText(std::ostream& out) const {
  WriteLine(out, GetName(), value_ ? "True" : "False");
}

// The match is exact and case-sensitive. Other text, "true" for instance, keeps the present value
// and still counts as success.
int CBooleanParameter::ParseText(const char* text) {
  const std::string_view value = ValueText(text);
  if (value == "False") {
    value_ = false;
  } else if (value == "True") {
    value_ = true;
  }
  return 0;
}

int CBooleanParameter::ReadRegistry(HKEY key) {
  uint32_t stored = 0;
  if (!QueryDword(key, GetName(), stored)) return -1;
  // Only a stored 1 is true; a stored 2 reads as false, whereas SetInt(2) gives true.
  value_ = stored == 1;
  return 0;
}

int CBooleanParameter::WriteRegistry(HKEY key) const {
  // Answers success, because leaving the stored value as it is is the intended outcome for a
  // temporary value.
  if (!persist_) return 0;
  return WriteDword(key, GetName(), GetRegistryType(), value_ ? 1u : 0u);
}

void CBooleanParameter::SetBool(bool value, bool persist) {
  value_ = value;
  persist_ = persist;
}

// Leaves the persist flag as the last SetBool set it; the assignment operators do the same.
void CBooleanParameter::SetInt(int value) { value_ = value != 0; }
void CBooleanParameter::GetBool(bool& out) const { out = value_; }
void CBooleanParameter::GetInt(int& out) const { out = value_ ? 1 : 0; }

std::unique_ptr<CGenericParameter> CBooleanParameter::Clone() const {
  return std::unique_ptr<CGenericParameter>(new CBooleanParameter(*this));
}

void CBooleanParameter::AssignTo(CGenericParameter& target) const {
  // Only the value travels. The target keeps its own name, default, flags and persist flag.
  if (auto* same = SameKind<CBooleanParameter>(target)) same->value_ = value_;
}

CGenericParameter& CBooleanParameter::operator=(bool value) {
  value_ = value;
  return *this;
}

CGenericParameter& CBooleanParameter::operator=(int value) {
  value_ = value != 0;
  return *this;
}

bool CBooleanParameter::IsEqual(const CGenericParameter& other) const {
  const auto* same = SameKind<CBooleanParameter>(other);
  // Names, defaults and flags play no part: two parameters of this kind are equal when their
  // values are.
  return same != nullptr && same->value_ == value_;
}

void CBooleanParameter::ResetToDefault() { value_ = default_; }

// ---------------------------------------------------------------------------
// CColorParameter

CColorParameter::CColorParameter() : CRangedParameter("ColorParameter", REG_DWORD, kColorKind) {}

// Both ends of the range are allowed. A new parameter has the range 0 to 0, so until SetRange is
// called every colour but 0 is replaced by the default here.
int CColorParameter::CheckRange() {
  if (value_ < minimum_ || value_ > maximum_) {
    value_ = default_;
    return -2;
  }
  return 0;
}

void CColorParameter::WriteText(std::ostream& out) const {
  // Red sits in the lowest byte of a COLORREF: 0x000080FF is written as "Red 255 Green 128 Blue
  // 0".
  WriteLine(out, GetName(),
            "Red " + std::to_string(GetRValue(value_)) + " Green " + std::to_string(GetGValue(value_)) +
                " Blue " + std::to_string(GetBValue(value_)));
}

int CColorParameter::ParseText(const char* text) {
  // Tokens are runs of anything but blanks and tabs: Red r Green g Blue b.
  const std::string_view value = ValueText(text);
  std::string_view tokens[6];
  size_t pos = 0;
  for (auto& token : tokens) {
    while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t')) ++pos;
    const size_t start = pos;
    while (pos < value.size() && value[pos] != ' ' && value[pos] != '\t') ++pos;
    token = value.substr(start, pos - start);
  }
  // Missing tokens are empty, so a cut-off text such as "Red 12 Green" fails on the last keyword
  // and the old colour stays. Text after the sixth token is ignored.
  if (tokens[0] != "Red" || tokens[2] != "Green" || tokens[4] != "Blue") return -1;
  const auto red = static_cast<BYTE>(LeadingInt(tokens[1]));
  const auto green = static_cast<BYTE>(LeadingInt(tokens[3]));
  const auto blue = static_cast<BYTE>(LeadingInt(tokens[5]));
  value_ = RGB(red, green, blue);
  return CheckRange();
}

int CColorParameter::ReadRegistry(HKEY key) {
  uint32_t stored = 0;
  if (!QueryDword(key, GetName(), stored)) return -1;
  // Stored before the check, so an out-of-range registry value ends as the default and not as the
  // earlier colour. A missing value has already returned above with the colour unchanged.
  value_ = stored;
  return CheckRange();
}

int CColorParameter::WriteRegistry(HKEY key) const {
  if (!persist_) return 0;
  return WriteDword(key, GetName(), GetRegistryType(), value_);
}

// Takes the colour without a range check; only ParseText and ReadRegistry call CheckRange.
void CColorParameter::SetColor(COLORREF color, bool persist) {
  value_ = color;
  persist_ = persist;
}

void CColorParameter::GetColor(COLORREF& out) const { out = value_; }

CGenericParameter& CColorParameter::operator=(COLORREF color) {
  value_ = color;
  return *this;
}

// ---------------------------------------------------------------------------
// CFloatParameter

CFloatParameter::CFloatParameter() : CRangedParameter("Float Parameter", REG_DWORD, kPlainKind) {}

void CFloatParameter::WriteText(std::ostream& out) const {
  // Printed with the stream's precision, so the text may be a rounded form of the value; the
  // registry form keeps every bit.
  WriteLine(out, GetName(), value_);
}

int CFloatParameter::ParseText(const char* text) {
  const std::string_view value = ValueText(text);
  double number = 0.0;
  gk::crt::ParseDecimalPrefix(value.data(), value.size(), &number);
  // Narrow without leaving the float range (beyond it the value is infinite, and so
  // out of any finite range).
  float narrowed;
  // Converting a double outside the float range is undefined in C++, so such numbers are mapped by
  // hand: 1e40 becomes infinity and is refused by a finite range.
  if (number > FLT_MAX) {
    narrowed = std::numeric_limits<float>::infinity();
  } else if (number < -FLT_MAX) {
    narrowed = -std::numeric_limits<float>::infinity();
  } else {
    narrowed = static_cast<float>(number);
  }
  // NaN needs its own test, because both comparisons with it are false and it would pass as in
  // range. On refusal the old value stays. Both limits are allowed, and a range never set admits
  // only 0.
  if (std::isnan(narrowed) || narrowed < minimum_ || narrowed > maximum_) return -1;
  value_ = narrowed;
  return 0;
}

int CFloatParameter::ReadRegistry(HKEY key) {
  uint32_t bits = 0;
  if (!QueryDword(key, GetName(), bits)) return -1;
  // The bits are taken over unchanged and without a range check: 0x3F800000 becomes 1.0, and what
  // WriteRegistry stored comes back exactly.
  value_ = std::bit_cast<float>(bits);
  return 0;
}

int CFloatParameter::WriteRegistry(HKEY key) const {
  return WriteDword(key, GetName(), GetRegistryType(), std::bit_cast<uint32_t>(value_));
}

void CFloatParameter::SetFloat(float value) { value_ = value; }
void CFloatParameter::GetFloat(float& out) const { out = value_; }

CGenericParameter& CFloatParameter::operator=(float value) {
  value_ = value;
  return *this;
}

// ---------------------------------------------------------------------------
// CIntegerParameter

CIntegerParameter::CIntegerParameter() : CRangedParameter("integer param", REG_DWORD, kPlainKind) {}

void CIntegerParameter::WriteText(std::ostream& out) const {
  WriteLine(out, GetName(), value_);
}

int CIntegerParameter::ParseText(const char* text) {
  // Text without a leading number still sets the value: "12px" gives 12 and "abc" gives 0, both
  // reported as success.
  value_ = LeadingInt(ValueText(text));
  return 0;
}

int CIntegerParameter::ReadRegistry(HKEY key) {
  // A roomy buffer: any stored value of up to 64 bytes gives its first four bytes.
  BYTE buffer[64];
  if (!QueryFixed(key, GetName(), buffer, sizeof buffer)) return -1;
  // The bits are reread as signed, so a stored 0xFFFFFFFF becomes -1.
  value_ = static_cast<int32_t>(ReadLittleEndian32(buffer));
  return 0;
}

int CIntegerParameter::WriteRegistry(HKEY key) const {
  return WriteDword(key, GetName(), GetRegistryType(), static_cast<uint32_t>(value_));
}

void CIntegerParameter::SetInt(int value) { value_ = value; }
void CIntegerParameter::GetInt(int& out) const { out = value_; }

CGenericParameter& CIntegerParameter::operator=(int value) {
  value_ = value;
  return *this;
}

// ---------------------------------------------------------------------------
// CStringParameter

CStringParameter::CStringParameter() : CGenericParameter("String Parameter", REG_SZ, kPlainKind) {}

void CStringParameter::WriteText(std::ostream& out) const {
  WriteLine(out, GetName(), value_.str());
}

int CStringParameter::ParseText(const char* text) {
  const std::string_view value = ValueText(text);
  value_ = CString(std::string(value));
  return 0;
}

int CStringParameter::ReadRegistry(HKEY key) {
  CString text;
  if (!QueryText(key, GetName(), text)) return -1;
  value_ = text;
  return 0;
}

int CStringParameter::WriteRegistry(HKEY key) const {
  // The length leaves out the terminator: "abc" is stored as three bytes. QueryText adds its own
  // zero when reading, so an empty text also survives the round trip.
  const LONG rc = RegSetValueExA(key, GetName().c_str(), 0, GetRegistryType(),
                                 reinterpret_cast<const BYTE*>(value_.GetString()),
                                 static_cast<DWORD>(value_.GetLength()));
  return rc == ERROR_SUCCESS ? 0 : -1;
}

void CStringParameter::SetString(const CString& text) { value_ = text; }
void CStringParameter::GetString(CString& out) const { out = value_; }

std::unique_ptr<CGenericParameter> CStringParameter::Clone() const {
  return std::unique_ptr<CGenericParameter>(new CStringParameter(*this));
}

void CStringParameter::AssignTo(CGenericParameter& target) const {
  if (auto* same = SameKind<CStringParameter>(target)) same->value_ = value_;
}

bool CStringParameter::IsEqual(const CGenericParameter& other) const {
  const auto* same = SameKind<CStringParameter>(other);
  return same != nullptr && same->value_.str() == value_.str();
}

// This kind has no default of its own; a reset always means the empty text.
void CStringParameter::ResetToDefault() { value_.Empty(); }
