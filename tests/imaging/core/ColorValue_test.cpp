/*
 * Checks how a colour value keeps a colour, an alpha and a palette index, any of which may be
 * unknown, and how it converts and compares them. Values are set through one layout and read back
 * through the getters or ColorToPixel, with a palette where indices are involved. Reads return a
 * result that equals 0 on success, which is asserted before the outputs are used; code 101 is
 * expected where the value cannot supply what is asked. The last tests cover comparison, first
 * with the mode given by the caller and then with the mode stored in the value.
 */
#include "imaging/core/ColorValue.h"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/core/PixelFormat.h"

namespace {

const RGBQUAD kBlackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

// A colour whose hue byte is `hue`, at full saturation, searched along the red edges
// of the colour cube.
CColorValue ColourOfHue(int hue) {
  for (int v = 0; v < 256; ++v) {
    for (int side = 0; side < 2; ++side) {
      const BYTE r = 255, g = side == 0 ? BYTE(v) : 0, b = side == 0 ? 0 : BYTE(v);
      BYTE h, s, l;
      RgbToHsl(r, g, b, &h, &s, &l);
      if (h == hue) return CColorValue(r, g, b, 255);
    }
  }
  // ADD_FAILURE records the failure and carries on, as a fatal assertion cannot be used in a
  // function that returns a value. The caller then gets an empty value.
  ADD_FAILURE() << "no colour of hue " << hue;
  return CColorValue();
}

TEST(ColorValue, SetAndGetThroughEveryPixelLayout) {
  CColorValue c;
  const BYTE bgr[3] = {10, 20, 30};
  // Three bytes carry no alpha, so the value becomes opaque.
  c.SetFromBgr(bgr);
  BYTE out[4] = {0, 0, 0, 0};
  ASSERT_TRUE(c.GetBgr(out) == 0);
  EXPECT_EQ(std::vector<BYTE>(out, out + 3), std::vector<BYTE>(bgr, bgr + 3));
  EXPECT_EQ(c.GetAlpha(), 255);

  const BYTE bgra[4] = {1, 2, 3, 4};
  c.SetFromBgra(bgra);
  ASSERT_TRUE(c.GetBgra(out) == 0);
  EXPECT_EQ(std::vector<BYTE>(out, out + 4), std::vector<BYTE>(bgra, bgra + 4));

  c.SetColorRef(0x00332211);  // red 0x11 in the low byte
  COLORREF ref = 0;
  ASSERT_TRUE(c.GetColorRef(&ref) == 0);
  EXPECT_EQ(ref, 0x00332211u);
  EXPECT_EQ(c.GetRed(), 0x11);
  EXPECT_EQ(c.GetBlue(), 0x33);

  // Same byte order as the plain form, with the alpha 0x80 in the top byte.
  c.SetColorRefAlpha(0x80332211);
  DWORD refAlpha = 0;
  ASSERT_TRUE(c.GetColorRefAlpha(&refAlpha) == 0);
  EXPECT_EQ(refAlpha, 0x80332211u);
  BYTE r, g, b;
  ASSERT_TRUE(c.GetRgb(&r, &g, &b) == 0);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{0x11, 0x22, 0x33}));

  const BYTE grey = 77;
  // Grey weights that sum to 256 bring an equal-channel colour back unchanged: 77 * 256 >> 8 = 77.
  c.SetGreyFromByte(&grey);
  int gi = 0;
  ASSERT_TRUE(c.GetGrey(&gi) == 0);
  EXPECT_EQ(gi, 77);
  const BYTE greyAlpha[2] = {90, 40};
  c.SetGreyAlphaFromBytes(greyAlpha);
  BYTE pixel[2] = {0, 0};
  ASSERT_TRUE(c.GetGreyAlpha(pixel) == 0);
  EXPECT_EQ(pixel[0], 90);
  EXPECT_EQ(pixel[1], 40);
}

TEST(ColorValue, ToPixelOfEveryFormat) {
  const CColorValue c(200, 100, 50, 128);
  // (15400 + 15100 + 1400) >> 8 = 124.
  const int grey = (77 * 200 + 151 * 100 + 28 * 50) >> 8;
  // RGBQUAD stores blue first, so entry 1 is exactly the test colour, red 200, green 100, blue 50.
  // This is why the index formats expect 1.
  const RGBQUAD palette[3] = {{0, 0, 0, 0}, {50, 100, 200, 0}, {255, 255, 255, 0}};
  struct Case {
    int format;
    std::vector<BYTE> pixel;
  };
  const Case cases[] = {
      {PF_GREY8, {BYTE(grey)}},
      {PF_GREY_ALPHA, {BYTE(grey), 128}},
      {PF_RGB24, {50, 100, 200}},
      {PF_ARGB32, {50, 100, 200, 128}},
      {PF_PARGB32, {BYTE(50 * 128 / 255), BYTE(100 * 128 / 255), BYTE(200 * 128 / 255), 128}},
      {PF_INDEX1, {1}},
      {PF_INDEX4, {1}},
      {PF_INDEX8, {1}},
      {PF_INDEX_ALPHA, {1, 128}},
  };
  for (const Case& k : cases) {
    // Only the bytes of one pixel are compared; the 0xEE filler makes a byte that was not written
    // stand out.
    BYTE out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_TRUE(ColorToPixel(c, k.format, palette, 3, out) == 0) << k.format;
    EXPECT_EQ(std::vector<BYTE>(out, out + k.pixel.size()), k.pixel) << k.format;
  }
  // A value that knows only an index has no colour for the colour formats.
  CColorValue indexOnly;
  indexOnly.SetIndex(2);
  BYTE out[4];
  EXPECT_EQ(ColorToPixel(indexOnly, PF_RGB24, nullptr, 0, out).GetCode(), 101);
  EXPECT_EQ(ColorToPixel(indexOnly, PF_GREY8, nullptr, 0, out).GetCode(), 101);
  // An index format needs no palette when the index is already known.
  ASSERT_TRUE(ColorToPixel(indexOnly, PF_INDEX8, nullptr, 0, out) == 0);
  EXPECT_EQ(out[0], 2);
}

TEST(ColorValue, PalettesSnapAndIndicesNeedAPalette) {
  CColorValue c;
  // Passing a palette replaces the colour by its nearest entry: 200 is closer to 255 than to 0, so
  // the value becomes white with index 1.
  c.SetRgba(200, 200, 200, 255, 2, kBlackWhite);
  EXPECT_TRUE(c.IsIndexKnown());
  int index = -1, alpha = -1;
  ASSERT_TRUE(c.GetIndexAlpha(&index, &alpha) == 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(c.GetRed(), 255);
  EXPECT_EQ(c.GetGreen(), 255);

  std::vector<RGBQUAD> big(256, RGBQUAD{9, 9, 9, 0});
  // Index 300 lies outside the 256 entries. It is kept together with its alpha, but no colour can
  // be derived from it, so colour reads fail and GetRed returns -1.
  c.SetIndexAlpha(300, 77, 256, big.data());
  EXPECT_TRUE(c.IsIndexKnown());
  EXPECT_FALSE(c.IsColorKnown());
  int r;
  EXPECT_EQ(c.GetRgba(&r, nullptr, nullptr, nullptr, 256, big.data()).GetCode(), 101);
  EXPECT_EQ(c.GetRed(256, big.data()), -1);
  EXPECT_EQ(c.GetGreyAlpha(&r, nullptr).GetCode(), 101);
  ASSERT_TRUE(c.GetIndexAlpha(&index, &alpha) == 0);
  EXPECT_EQ(index, 300);
  EXPECT_EQ(alpha, 77);

  // An index inside the palette gives the entry's colour.
  c.SetIndex(1, 2, kBlackWhite);
  EXPECT_EQ(c.GetBlue(2, kBlackWhite), 255);
  // A stored index whose entry differs from the colour is replaced by the nearest one.
  CColorValue dark(10, 10, 10, 255);
  const RGBQUAD shifted[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  // The palette order is reversed here, so the dark colour's nearest entry, black, is number 1.
  ASSERT_TRUE(dark.GetIndexAlpha(&index, &alpha, 2, shifted) == 0);
  EXPECT_EQ(index, 1);
  // With a palette a known colour reads back as its nearest entry.
  ASSERT_TRUE(dark.GetRgba(&r, nullptr, nullptr, nullptr, 2, kBlackWhite) == 0);
  EXPECT_EQ(r, 0);
  // Without anything known every read fails.
  CColorValue empty;
  EXPECT_EQ(empty.GetIndexAlpha(&index, &alpha, 2, kBlackWhite).GetCode(), 101);
  EXPECT_EQ(empty.GetAlpha(), -1);
}

TEST(ColorValue, GreyOfPureRed) {
  BYTE grey = 0;
  ASSERT_TRUE(CColorValue(255, 0, 0, 255).GetGrey(&grey) == 0);
  // 77 * 255 = 19635, and 19635 >> 8 = 76 because the shift rounds down.
  EXPECT_EQ(grey, 76);
}

TEST(ColorValue, MatchesByModeAndTolerance) {
  const CColorValue base(100, 100, 100, 255);
  const CColorValue red127(227, 100, 100, 255), red128(228, 100, 100, 255);
  const CColorValue clear(100, 100, 100, 0), clearOther(0, 50, 250, 0);
  const CColorValue halfAlpha(100, 100, 100, 128), alpha100(0, 0, 0, 100);
  CColorValue unknown;
  const CColorValue hue10 = ColourOfHue(10), hue245 = ColourOfHue(245);
  // Luminance 30 R + 59 G + 11 B: a step of 1 in green is 59.
  const CColorValue green1(100, 101, 100, 255), green3(100, 103, 100, 255);
  // The two values are references to the locals above, which outlive the table.
  struct Case {
    const char* what;
    const CColorValue& a;
    int mode, tolerance;
    const CColorValue& b;
    bool match;
  };
  // The RGB and alpha cases fit a limit of tolerance * 255 / 200, rounded down: 100 gives 127, 99
  // gives 126, 79 gives 100 and 78 gives 99. The luminance cases fit tolerance * 255 / 2, so
  // tolerance 1 allows 127, which admits 59 but not 177. In mode 6 tolerance 185 gives 235,
  // exactly the plain distance between hues 10 and 245.
  const Case cases[] = {
      {"mode 0 always, even unknown", unknown, 0, 0, unknown, true},
      {"tolerance 200 always", base, 1, 200, clear, true},
      {"tolerance 200 not in mode 4", clear, 4, 200, base, false},
      {"unknown colour never", base, 1, 100, unknown, false},
      {"both transparent, mode 1", clear, 1, 0, clearOther, true},
      {"both transparent, mode 4", clear, 4, 0, clearOther, true},
      {"one transparent, mode 1", clear, 1, 199, base, false},
      {"one transparent, mode 5 beyond", clear, 5, 78, alpha100, false},
      {"one transparent, mode 5 within", clear, 5, 79, alpha100, true},
      {"rgb 127 at 100", base, 1, 100, red127, true},
      {"rgb 128 at 100", base, 1, 100, red128, false},
      {"hue wraps 10 to 245", hue10, 2, 10, hue245, true},
      {"hue limit 4 at tolerance 8", hue10, 2, 8, hue245, false},
      {"hue not wrapped in mode 6", hue10, 6, 10, hue245, false},
      {"hue 235 apart in mode 6", hue10, 6, 185, hue245, true},
      {"luminance 59 at tolerance 0", base, 3, 0, green1, false},
      {"luminance 59 at tolerance 1", base, 3, 1, green1, true},
      {"luminance 177 at tolerance 1", base, 3, 1, green3, false},
      {"mode 4 visible", halfAlpha, 4, 0, base, true},
      {"alpha 127 at 100", base, 5, 100, halfAlpha, true},
      {"alpha 127 at 99", base, 5, 99, halfAlpha, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.a.Matches(c.mode, c.tolerance, c.b), c.match) << c.what;

  // Mode 2 also wants the saturations within t = 12 at tolerance 10.
  BYTE h, s1, s2, l;
  const CColorValue paler(200, 100, 100, 255);
  RgbToHsl(200, 100, 100, &h, &s1, &l);
  // Pure red also has hue 0, so the hues agree and only the saturation can make the match below
  // fail.
  ASSERT_EQ(h, 0);
  RgbToHsl(255, 0, 0, &h, &s2, &l);
  // Guards the setup: the limit is 10 * 255 / 200 = 12, and a smaller gap would make the final
  // check meaningless.
  ASSERT_GT(s2 - s1, 12);
  EXPECT_FALSE(CColorValue(255, 0, 0, 255).Matches(2, 10, paler));
}

TEST(ColorValue, StoredCompareMode) {
  CColorValue a(100, 100, 100, 255);
  const CColorValue far(100, 100, 250, 255);
  EXPECT_EQ(a.GetCompareMode(), 1);
  // Blue differs by 150, above the RGB limit of 63 at tolerance 50.
  EXPECT_FALSE(a.MatchesStored(1, 50, far));
  a.SetCompareMode(3);  // luminance: 11 x 150 = 1650 <= 50 x 255 / 2
  // The mode argument is still 1, yet the result changes, so the stored mode decides how visible
  // colours are compared.
  EXPECT_TRUE(a.MatchesStored(1, 50, far));
  a.SetCompareMode(7);  // ignored
  a.SetCompareMode(-1);
  EXPECT_EQ(a.GetCompareMode(), 3);
  // Assign keeps the receiver's comparison.
  CColorValue b;
  b.Assign(a);
  EXPECT_EQ(b.GetCompareMode(), 1);
  EXPECT_TRUE(b.IsColorKnown());

  // One transparent value is compared only when the given mode is 5.
  a.SetCompareMode(5);
  const CColorValue clear(100, 100, 100, 0);
  // The colours are equal and the stored mode is 5, but the given mode 1 rules out a match between
  // an opaque and a transparent value.
  EXPECT_FALSE(a.MatchesStored(1, 100, clear));
  a.SetAlpha(100);
  // The alphas are now 100 apart. Tolerance 79 allows 100, and tolerance 78 allows only 99.
  EXPECT_TRUE(a.MatchesStored(5, 79, clear));
  EXPECT_FALSE(a.MatchesStored(5, 78, clear));
  // The known-colour flags are not looked at: two empty values are both transparent.
  EXPECT_TRUE(CColorValue().MatchesStored(1, 0, CColorValue()));
  EXPECT_FALSE(CColorValue().Matches(1, 0, CColorValue()));
}

}  // namespace
