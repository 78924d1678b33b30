/*
 * Checks the two conversions between a COLORREF, which keeps red in its lowest byte, and "#RRGGBB"
 * text, which puts red first: formatting, parsing with its refusals, and the way there and back.
 */
#include <gtest/gtest.h>

#include "platform/afx/htmlcolor.h"

namespace {

TEST(HtmlColor, FormatsUpperCaseRedGreenBlue) {
  EXPECT_STREQ("#FF8000", FormatHtmlColor(0x000080FF));
  EXPECT_STREQ("#000000", FormatHtmlColor(0));
  EXPECT_STREQ("#0A0B0C", FormatHtmlColor(RGB(10, 11, 12)));
  EXPECT_STREQ("#FF8000", FormatHtmlColor(0xFF0080FF));  // the top byte is not a colour
}

TEST(HtmlColor, ParsesAndRejects) {
  const struct {
    const char* text;
    bool ok;
    COLORREF color;
  } kCases[] = {
      {"#FF8000", true, 0x000080FF}, {"#ff8000", true, 0x000080FF}, {"#aBcDeF", true, 0x00EFCDAB},
      {"#000000", true, 0},          {"# F0000", true, 0x0000000F},  // strtol takes a leading blank
      {"#-10000", true, 0x000000FF},                                  // and a sign: -1 keeps its low byte
      {"#FFF", false, 0},            {"#FF800", false, 0},            {"#FF80000", false, 0},
      {"FF8000", false, 0},          {"FF80000", false, 0},           {"#GG0000", false, 0},
      {"#FF800 ", false, 0},         {"#0x0000", false, 0},           {"#  0000", false, 0},
      {"", false, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // Starts as the opposite of the expected answer, so a parser that leaves the flag unwritten
    // fails the case.
    bool ok = !c.ok;
    EXPECT_EQ(c.color, ParseHtmlColor(c.text, &ok));
    EXPECT_EQ(c.ok, ok);
  }
  bool ok = true;
  EXPECT_EQ(0u, ParseHtmlColor(nullptr, &ok));
  EXPECT_FALSE(ok);
}

TEST(HtmlColor, RoundTrips) {
  // The top byte is zero in all of these, because formatting drops it and parsing could not bring
  // it back.
  for (COLORREF color : {0x000000u, 0xFFFFFFu, 0x0080FFu, 0x123456u, 0xA0B1C2u}) {
    bool ok = false;
    EXPECT_EQ(color, ParseHtmlColor(FormatHtmlColor(color), &ok));
    EXPECT_TRUE(ok);
  }
}

}  // namespace
