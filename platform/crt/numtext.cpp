#include "platform/crt/numtext.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace gk::crt {

namespace {

// Exponents of the e and g forms carry at least this many digits.
constexpr size_t kExponentDigits = 3;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads an unsigned decimal field of at most kMaxFieldWidth; false when it is larger.
bool ReadField(const char*& p, int* value) {
  long long v = 0;
  while (IsDigit(*p)) {
    v = v * 10 + (*p - '0');
    if (v > kMaxFieldWidth) return false;
    ++p;
  }
  *value = static_cast<int>(v);
  return true;
}

// Widens the exponent of an e-form text (the part after 'e'/'E' and its sign).
void WidenExponent(std::string& text) {
  size_t e = text.find_first_of("eE");
  if (e == std::string::npos || e + 1 >= text.size()) return;
  size_t digits = e + 1;
  if (text[digits] == '+' || text[digits] == '-') ++digits;
  size_t count = text.size() - digits;
  if (count < kExponentDigits) text.insert(digits, kExponentDigits - count, '0');
}

locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

}  // namespace

bool ParseFloatFormat(const char* text, FloatFormat* format) {
  if (text == nullptr || *text != '%') return false;
  FloatFormat f;
  const char* p = text + 1;
  for (;; ++p) {
    bool* flag = nullptr;
    switch (*p) {
      case '-': flag = &f.leftAlign; break;
      case '+': flag = &f.plusSign; break;
      case ' ': flag = &f.spaceSign; break;
      case '#': flag = &f.alternate; break;
      case '0': flag = &f.zeroPad; break;
      default: break;
    }
    if (flag == nullptr) break;
    if (*flag) return false;  // each flag at most once
    *flag = true;
  }
  if (IsDigit(*p)) {
    f.hasWidth = true;
    if (!ReadField(p, &f.width)) return false;
  }
  if (*p == '.') {
    ++p;
    f.hasPoint = true;
    f.precision = 0;
    f.hasPrecision = IsDigit(*p);
    if (!ReadField(p, &f.precision)) return false;
  }
  switch (*p) {
    case 'f': case 'e': case 'E': case 'g': case 'G': f.conversion = *p; break;
    default: return false;
  }
  if (p[1] != '\0') return false;
  if (format) *format = f;
  return true;
}

std::string FormatFloat(double value, const FloatFormat& format) {
  // The C library formats sign, digits and exponent; width and the exponent's third
  // digit are applied here, since the library's padding would count one digit short.
  char spec[16];
  char* s = spec;
  *s++ = '%';
  if (format.plusSign) *s++ = '+';
  if (format.spaceSign) *s++ = ' ';
  if (format.alternate) *s++ = '#';
  *s++ = '.';
  *s++ = '*';
  *s++ = format.conversion;
  *s = '\0';
  int precision = format.precision < 0 ? 6 : format.precision;

  int n = std::snprintf(nullptr, 0, spec, precision, value);
  if (n <= 0) return std::string();
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), spec, precision, value);
  text.resize(static_cast<size_t>(n));

  bool finite = std::isfinite(value);
  if (finite && format.conversion != 'f') WidenExponent(text);

  size_t width = format.width > 0 ? static_cast<size_t>(format.width) : 0;
  if (text.size() < width) {
    size_t pad = width - text.size();
    if (format.leftAlign) {
      text.append(pad, ' ');
    } else if (format.zeroPad && finite) {
      size_t at = (!text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == ' ')) ? 1 : 0;
      text.insert(at, pad, '0');
    } else {
      text.insert(0, pad, ' ');
    }
  }
  return text;
}

std::string FormatFloat(double value, char conversion, int precision) {
  FloatFormat f;
  f.conversion = conversion;
  f.precision = precision;
  return FormatFloat(value, f);
}

bool FormatFloat(const char* format, double value, std::string* out) {
  FloatFormat f;
  if (!ParseFloatFormat(format, &f)) return false;
  if (out) *out = FormatFloat(value, f);
  return true;
}

size_t ParseDecimalPrefix(const char* text, size_t length, double* value) {
  if (value) *value = 0.0;
  if (text == nullptr) return 0;
  size_t i = 0;
  while (i < length && IsSpace(text[i])) ++i;
  size_t start = i;
  if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < length && IsDigit(text[i])) { ++i; ++digits; }
  if (i < length && text[i] == '.') {
    ++i;
    while (i < length && IsDigit(text[i])) { ++i; ++digits; }
  }
  if (digits == 0) return 0;
  if (i < length && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < length && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < length && IsDigit(text[j])) {
      while (j < length && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  // The validated span goes to the C library on its own, terminated, so that it
  // cannot read on into forms it would otherwise accept.
  std::string number(text + start, i - start);
  double v = strtod_l(number.c_str(), nullptr, CLocale());
  if (value) *value = v;
  return i;
}

bool ParseDecimal(const char* text, size_t length, double* value) {
  double v = 0.0;
  size_t used = ParseDecimalPrefix(text, length, &v);
  bool whole = used != 0 && used == length;
  if (value) *value = whole ? v : 0.0;
  return whole;
}

}  // namespace gk::crt
