// Numbers to text and text to numbers, in the forms the program's stored texts and
// script output use.
//
// Formatting follows printf for the floating conversions f, e, E, g and G, except that
// an exponent always has at least three digits ("1.500000e+000", "1e+020"), as the
// C runtime the program's texts were first written with printed them. Infinities and
// NaNs print as "inf", "-inf" and "nan" ("INF", "NAN" for the upper-case conversions).
//
// Parsing accepts decimal numbers only: optional leading white space (space, tab,
// line feed, vertical tab, form feed, carriage return), an optional sign, digits with
// an optional decimal point (at least one digit in all), and an optional exponent
// (e or E, optional sign, at least one digit). Hexadecimal numbers, "inf" and "nan"
// are not numbers. The decimal point is always '.', whatever the locale says.
#pragma once

#include <cstddef>
#include <string>

namespace gk::crt {

// Widths and precisions above this are refused by ParseFloatFormat, so that a format
// text can never ask for an absurd amount of memory.
constexpr int kMaxFieldWidth = 9999;

// One floating conversion: %[flags][width][.precision]conversion.
struct FloatFormat {
  bool leftAlign = false;   // '-'
  bool plusSign = false;    // '+'
  bool spaceSign = false;   // ' '
  bool alternate = false;   // '#'
  bool zeroPad = false;     // '0'
  bool hasWidth = false;
  bool hasPoint = false;    // a '.' was written (a bare "." means precision 0)
  bool hasPrecision = false;  // digits followed the '.'
  int width = 0;
  int precision = -1;       // -1: the default of 6
  char conversion = 'g';    // one of f e E g G
};

// Parses a whole format text "%" flags width .precision conversion. Each flag may
// appear at most once; width and precision are unsigned decimal numbers of at most
// kMaxFieldWidth. False when anything else is in the text (a length modifier, a
// second conversion, text before or after).
bool ParseFloatFormat(const char* text, FloatFormat* format);

// The value formatted by the conversion.
std::string FormatFloat(double value, const FloatFormat& format);

// The value formatted with conversion (f, e, E, g or G) and precision, no flags or
// width: FormatFloat(1.5, 'e') is "1.500000e+000".
std::string FormatFloat(double value, char conversion, int precision = 6);

// printf-like: formats the value by one whole conversion text such as "%8.3e".
// False (and *out untouched) when the text is not a valid conversion.
bool FormatFloat(const char* format, double value, std::string* out);

// Reads the longest decimal number at the start of text[0..length) and returns how
// many characters it used (leading white space included), or 0 when there is no
// number there (then *value is 0). Overflow gives +-HUGE_VAL, underflow 0 or a
// denormal, as strtod does.
size_t ParseDecimalPrefix(const char* text, size_t length, double* value);

// Whether text[0..length) is exactly one decimal number (leading white space allowed,
// nothing after it).
bool ParseDecimal(const char* text, size_t length, double* value);

}  // namespace gk::crt
