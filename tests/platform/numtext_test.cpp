/*
 * Exercises both directions between doubles and text. FormatFloat prints through a single
 * printf-style conversion with at least three exponent digits, and ParseFloatFormat splits such a
 * format into flags, width and precision. ParseDecimalPrefix reads a number from the start of a
 * text and reports how many characters it used, while ParseDecimal demands that the number reach
 * the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/crt/numtext.h"

namespace {

using gk::crt::FormatFloat;

TEST(NumText, FormatsWithThreeDigitExponents) {
  struct Case { const char* format; double value; const char* text; };
  const double inf = std::numeric_limits<double>::infinity();
  // The third exponent digit counts towards the width: "1e+020" has six characters, so %12g adds
  // six blanks. Zero padding goes between sign and digits, but infinity is padded with blanks even
  // under the 0 flag. %g turns to an exponent below 0.0001 and from 1e6 at its default precision
  // of six.
  const Case cases[] = {
      {"%e", 1.5, "1.500000e+000"},
      {"%E", 1.5e-10, "1.500000E-010"},
      {"%e", 0.0, "0.000000e+000"},
      {"%.3e", 1e300, "1.000e+300"},
      {"%g", 1e20, "1e+020"},
      {"%g", 0.0001, "0.0001"},
      {"%g", 0.00001, "1e-005"},
      {"%g", 100000, "100000"},
      {"%g", 1e6, "1e+006"},
      {"%G", 1.5e-7, "1.5E-007"},
      {"%g", 1.7976931348623157e308, "1.79769e+308"},
      {"%f", 1e20, "100000000000000000000.000000"},
      {"%5.2f", 3, " 3.00"},
      {"%12g", 1e20, "      1e+020"},
      {"%012.2e", -1.5, "-001.50e+000"},
      {"%-12.1e", 1.5, "1.5e+000    "},
      {"%+.1e", 2.0, "+2.0e+000"},
      {"% g", 2.5, " 2.5"},
      {"%#.0f", 3, "3."},
      {"%#g", 1.0, "1.00000"},
      {"%.f", 2.5, "2"},
      {"%g", inf, "inf"},
      {"%08g", -inf, "    -inf"},
      {"%G", std::nan(""), "NAN"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(FormatFloat(c.format, c.value, &out)) << c.format;
    EXPECT_EQ(out, c.text) << c.format << " of " << c.value;
  }
  EXPECT_EQ(FormatFloat(1.5, 'e'), "1.500000e+000");
  // 12.25 is exact in binary, so this is a true tie and goes to the even digit, as 2.5 becomes "2"
  // above.
  EXPECT_EQ(FormatFloat(-12.25, 'f', 1), "-12.2");
}

TEST(NumText, RejectsFormatsOutsideTheFloatingConversions) {
  // Refused are text around the conversion, length modifiers, a star, a repeated flag, a second
  // conversion and oversized widths or precisions.
  const char* bad[] = {"", "%", "%d", "%s", "x%f", "%fx", "%5.2lf", "%--5f", "%++e",
                       "%5.2f%f", "%*f", "%99999f", "%.99999f", "%1.2.3f"};
  for (const char* f : bad) {
    std::string out = "untouched";
    EXPECT_FALSE(FormatFloat(f, 1.0, &out)) << f;
    EXPECT_EQ(out, "untouched");
  }
  gk::crt::FloatFormat f;
  ASSERT_TRUE(gk::crt::ParseFloatFormat("%-+ #012.5G", &f));
  EXPECT_TRUE(f.leftAlign && f.plusSign && f.spaceSign && f.alternate && f.zeroPad);
  EXPECT_TRUE(f.hasWidth && f.hasPoint && f.hasPrecision);
  EXPECT_EQ(f.width, 12);
  EXPECT_EQ(f.precision, 5);
  EXPECT_EQ(f.conversion, 'G');
  // The same structure is parsed into again, so the precision of 5 left from the previous format
  // has to be reset. A point without digits sets hasPoint alone.
  ASSERT_TRUE(gk::crt::ParseFloatFormat("%5.f", &f));
  EXPECT_TRUE(f.hasPoint);
  EXPECT_FALSE(f.hasPrecision);
  ASSERT_TRUE(gk::crt::ParseFloatFormat("%g", &f));
  EXPECT_FALSE(f.hasWidth || f.hasPoint);
}

TEST(NumText, ParsesDecimalNumbersOnly) {
  struct Case { const char* text; size_t used; double value; };
  const double inf = std::numeric_limits<double>::infinity();
  // The count includes leading white space: two blanks and "-1.5e3" make 8. An exponent without
  // digits is given back, so "1e+" uses 1, and hexadecimal stops after the 0. Overflow still uses
  // the whole number and yields infinity.
  const Case cases[] = {
      {"12", 2, 12},          {"  -1.5e3x", 8, -1500}, {"\t\n7", 3, 7},
      {"+.5", 3, 0.5},        {"5.", 2, 5},            {"1e", 1, 1},
      {"1e+", 1, 1},          {"1E-2", 4, 0.01},       {"1.2.3", 3, 1.2},
      {"12abc", 2, 12},       {"0x10", 1, 0},          {".", 0, 0},
      {"+.e1", 0, 0},         {"-", 0, 0},             {"", 0, 0},
      {"inf", 0, 0},          {"-infinity", 0, 0},     {"nan", 0, 0},
      {"1e999", 5, inf},      {"-1e999", 6, -inf},
  };
  for (const Case& c : cases) {
    // The odd start value shows that the result is written even when nothing is read: those cases
    // expect 0, not -99.
    double v = -99;
    EXPECT_EQ(gk::crt::ParseDecimalPrefix(c.text, std::char_traits<char>::length(c.text), &v),
              c.used) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  double v = 0;
  EXPECT_EQ(gk::crt::ParseDecimalPrefix("123", 2, &v), 2u);  // the length limits the read
  EXPECT_EQ(v, 12);
  EXPECT_TRUE(gk::crt::ParseDecimal(" 12", 3, &v));
  EXPECT_FALSE(gk::crt::ParseDecimal("12 ", 3, &v));
  EXPECT_FALSE(gk::crt::ParseDecimal("0x1", 3, &v));
  EXPECT_FALSE(gk::crt::ParseDecimal("", 0, &v));
}

}  // namespace
