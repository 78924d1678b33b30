/*
 * Pins down the numeric rules that pixel formats, colour arithmetic and palette search rely on.
 * Format properties are compared with a table by id, colour conversions with worked values and
 * round trips, and the fast palette search with the exhaustive one, which serves as the reference.
 * Random palettes come from fixed seeds, so a failure can be repeated.
 */
#include "imaging/core/PixelFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "imaging/core/ColorPalette.h"

namespace {

TEST(PixelFormat, TableOfFormats) {
  struct Row {
    int id, bits, channels;
    bool alpha, indexed, grey;
    int alphaOffset, redOffset;
  };
  // Columns follow Row: id, bits, channels, alpha, indexed, grey, then the byte offsets of alpha
  // and red. An offset of 0 is also the answer for a channel the format does not store, so it
  // proves nothing by itself. Ids -1 and 9 lie outside the known range and must give zeros, not a
  // read past the table.
  const Row rows[] = {
      {0, 8, 1, false, false, true, 0, 0},   {1, 16, 2, true, false, true, 1, 0},
      {2, 24, 3, false, false, false, 0, 2}, {3, 32, 4, true, false, false, 3, 2},
      {4, 32, 4, true, false, false, 3, 2},  {5, 1, 3, false, true, false, 0, 0},
      {6, 4, 3, false, true, false, 0, 0},   {7, 8, 3, false, true, false, 0, 0},
      {8, 16, 4, true, true, false, 1, 0},   {-1, 0, 0, false, false, false, 0, 0},
      {9, 0, 0, false, false, false, 0, 0},
  };
  for (const Row& r : rows) {
    const CPixelFormat f(r.id);
    EXPECT_EQ(f.GetBitsPerPixel(), r.bits) << r.id;
    EXPECT_EQ(f.GetChannelCount(), r.channels) << r.id;
    EXPECT_EQ(f.HasAlpha(), r.alpha) << r.id;
    EXPECT_EQ(f.IsIndexed(), r.indexed) << r.id;
    EXPECT_EQ(f.IsGrey(), r.grey) << r.id;
    EXPECT_EQ(f.GetChannelOffset(CH_ALPHA), r.alphaOffset) << r.id;
    EXPECT_EQ(f.GetChannelOffset(CH_RED), r.redOffset) << r.id;
  }
  EXPECT_EQ(CPixelFormat(3).GetChannelOffset(-1), 0);
  int count = 0;
  // The layout lists channels in memory order, here the grey byte first and alpha second.
  const int* layout = CPixelFormat(1).GetChannelLayout(&count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(layout[0], CH_GREY);
  EXPECT_EQ(layout[1], CH_ALPHA);
}

// A selection can cover several channels: 5 takes in both grey and index but leaves out alpha. A
// selection of 8 does not match red.
TEST(PixelFormat, ChannelSelections) {
  EXPECT_TRUE(IsChannelInSelection(5, CH_GREY));
  EXPECT_TRUE(IsChannelInSelection(5, CH_INDEX));
  EXPECT_FALSE(IsChannelInSelection(5, CH_ALPHA));
  EXPECT_TRUE(IsChannelInSelection(6, CH_ALPHA));
  EXPECT_TRUE(IsChannelInSelection(7, CH_INDEX));
  EXPECT_FALSE(IsChannelInSelection(7, CH_RED));
  EXPECT_TRUE(IsChannelInSelection(2, CH_RED));
  EXPECT_FALSE(IsChannelInSelection(8, CH_RED));
}

struct HeaderWithTable {
  BITMAPINFOHEADER header{};
  RGBQUAD table[256]{};
};

TEST(PixelFormat, FromBitmapInfoHeader) {
  HeaderWithTable dib;
  // The table is a perfect grey ramp, so in the cases below only the bit count and the colour
  // count decide the result.
  for (int i = 0; i < 256; ++i) dib.table[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 77};  // reserved ignored
  struct Case {
    int bits;
    DWORD used;
    int expected;
  };
  // The ramp counts as grey only when the header states 256 colours: 8 bits with 256 gives format
  // 0, but with 0 gives the indexed format 7. The 16-bit pair, 1 and 8, behaves likewise.
  const Case cases[] = {{1, 0, 5}, {4, 0, 6}, {8, 256, 0}, {8, 0, 7}, {16, 256, 1}, {16, 0, 8},
                        {24, 0, 2}, {32, 0, 3}, {2, 0, -1}, {0, 0, -1}};
  for (const Case& c : cases) {
    dib.header.biBitCount = WORD(c.bits);
    dib.header.biClrUsed = c.used;
    EXPECT_EQ(CPixelFormat::FromBitmapInfoHeader(dib.header, dib.table).GetId(), c.expected) << c.bits;
  }
  // The last case left a bit count of 0, so both fields are set again before one entry is spoiled.
  // Green 3 in place of 200 is enough to make the table indexed.
  dib.header.biBitCount = 8;
  dib.header.biClrUsed = 256;
  dib.table[200].rgbGreen = 3;
  EXPECT_EQ(CPixelFormat::FromBitmapInfoHeader(dib.header, dib.table).GetId(), 7);
}

TEST(PixelFormat, DefaultPalettes) {
  EXPECT_EQ(GetGreyRamp()[200].rgbRed, 200);
  EXPECT_EQ(GetGreyRamp()[200].rgbReserved, 0);
  EXPECT_EQ(GetDefaultPalette(2)[1].rgbReserved, 255);
  const RGBQUAD* p16 = GetDefaultPalette(16);
  EXPECT_EQ(p16[1].rgbRed, 128);  // dark red
  EXPECT_EQ(p16[1].rgbBlue, 0);
  EXPECT_EQ(p16[7].rgbGreen, 192);
  EXPECT_EQ(p16[12].rgbBlue, 255);  // blue
  const RGBQUAD* cube = GetDefaultPalette(256);
  // The first 216 entries are a cube with six levels per channel, 51 apart. Index 94 is green
  // level 2, red level 3 and blue level 4, hence 102, 153 and 204.
  const RGBQUAD e = cube[2 * 36 + 3 * 6 + 4];
  EXPECT_EQ(e.rgbGreen, 102);
  EXPECT_EQ(e.rgbRed, 153);
  EXPECT_EQ(e.rgbBlue, 204);
  // The OR is 0 only if both bytes are; entries behind the cube are expected to be black.
  EXPECT_EQ(cube[216].rgbRed | cube[255].rgbBlue, 0);
  EXPECT_EQ(GetDefaultPalette(3), nullptr);
}

TEST(PixelFormat, ColourWords) {
  // Bytes 0 and 2 trade places, 0x44 with 0x22, while the top byte and green stay.
  EXPECT_EQ(SwapRedBlue(0x11223344u), 0x11443322u);
  // These words keep red in the lowest byte and blue in the third, the order of a COLORREF.
  EXPECT_EQ(GetColorChannel(0x40302010u, CH_RED), 0x10);
  EXPECT_EQ(GetColorChannel(0x40302010u, CH_BLUE), 0x30);
  EXPECT_EQ(GetColorChannel(0x40302010u, CH_ALPHA), 0x40);
  EXPECT_EQ(GetColorChannel(0x000000FFu, CH_GREY), 76);
  EXPECT_EQ(GetColorChannel(0x00FFFFFFu, CH_GREY), 255);
  EXPECT_EQ(GetColorChannel(0x00FFFFFFu, 9), 0);
}

TEST(PixelFormat, PremultiplyRoundTripsOverEveryPair) {
  EXPECT_EQ(PremultiplyPixel(0x80FF0000u), 0x80800000u);
  EXPECT_EQ(PremultiplyPixel(0x00FFFFFFu), 0u);
  EXPECT_EQ(PremultiplyPixel(0xFF123456u), 0xFF123456u);
  const BYTE* un = GetImageUnpremultiplyTable();
  // The table is addressed as alpha * 256 + value. At alpha 128 the value 64 stands for 127.5,
  // which is rounded up to 128.
  EXPECT_EQ(un[128 * 256 + 128], 255);
  EXPECT_EQ(un[128 * 256 + 64], 128);
  for (int a = 0; a < 256; ++a) {
    for (int c = 0; c < 256; ++c) {
      // Red and blue carry the same value and green its complement, so each step also shows
      // whether the channels are scaled independently of one another.
      const DWORD pixel = DWORD(a) << 24 | DWORD(c) << 16 | DWORD(255 - c) << 8 | DWORD(c);
      const DWORD p = PremultiplyPixel(pixel);
      const int pc = (p >> 16) & 0xFF;
      ASSERT_EQ(p >> 24, a == 0 ? 0u : DWORD(a));
      ASSERT_EQ(p & 0xFF, DWORD(pc));
      // Within half a step of the exact product.
      ASSERT_LE(std::abs(pc * 255 - c * a), 255) << a << " " << c;
      if (a == 0) {
        ASSERT_EQ(un[c], 0);
        continue;
      }
      if (a == 255) {
        ASSERT_EQ(un[255 * 256 + c], c);
      }
      // Every valid premultiplied value survives unpremultiply then premultiply.
      if (c <= a) {
        const int back = (PremultiplyPixel(DWORD(a) << 24 | un[a * 256 + c]) & 0xFF);
        ASSERT_EQ(back, c) << a << " " << c;
      }
    }
  }
}

TEST(PixelFormat, ColourModels) {
  int h, s, l;
  RgbToHslFixed(255, 0, 0, &h, &s, &l);
  EXPECT_EQ(h, 0);
  // The fixed scale is 16 per byte step: 255 becomes 4080, and the lightness of pure red is half
  // of that. Hue runs round the same 4080, so green lies at 1360 and blue at 2720.
  EXPECT_EQ(s, 4080);
  EXPECT_EQ(l, 2040);
  RgbToHslFixed(0, 0, 255, &h, &s, &l);
  EXPECT_EQ(h, 2720);
  BYTE r, g, b;
  HslToRgb(1360, 4080, 2040, &r, &g, &b);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 255);
  EXPECT_EQ(b, 0);
  // Without saturation the hue has no effect, and lightness 1600 / 16 gives the grey 100.
  HslToRgb(0, 0, 1600, &r, &g, &b);
  EXPECT_EQ(r, 100);
  EXPECT_EQ(b, 100);
  // Every pure and mixed primary survives the trip through HSL.
  const BYTE colours[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255},
                             {255, 0, 255}, {255, 255, 255}, {0, 0, 0}, {128, 128, 128}};
  for (const auto& c : colours) {
    RgbToHslFixed(c[0], c[1], c[2], &h, &s, &l);
    HslToRgb(h, s, l, &r, &g, &b);
    EXPECT_EQ(r, c[0]);
    EXPECT_EQ(g, c[1]);
    EXPECT_EQ(b, c[2]);
    int hue, chroma, luma;
    RgbToHueChromaLuma(c[0], c[1], c[2], &hue, &chroma, &luma);
    HueChromaLumaToRgb(hue, chroma, luma, &r, &g, &b);
    // This model may lose one step to rounding, while the HSL trip above has to be exact.
    EXPECT_NEAR(r, c[0], 1);
    EXPECT_NEAR(g, c[1], 1);
    EXPECT_NEAR(b, c[2], 1);
  }
  BYTE hb, sb, lb;
  RgbToHsl(255, 0, 0, &hb, &sb, &lb);
  EXPECT_EQ(hb, 0);
  EXPECT_EQ(sb, 255);
  // Half of 255 is 127.5, which the byte version rounds up.
  EXPECT_EQ(lb, 128);
  int hue, chroma, luma;
  RgbToHueChromaLuma(90, 90, 90, &hue, &chroma, &luma);
  // A grey has no hue, which is marked by -1 because 0 is a real hue.
  EXPECT_EQ(hue, -1);
  EXPECT_EQ(chroma, 0);
}

TEST(ColorPalette, NearestColourTiesAndEmpty) {
  const RGBQUAD two[] = {{0, 0, 10, 0}, {0, 0, 30, 0}};  // red 10 and red 30
  // 20 is equally far from 10 and 30, and a tie goes to the lower index; 21 is nearer to 30.
  EXPECT_EQ(FindNearestColorExhaustive(20, 0, 0, two, 2, 4), 0);
  EXPECT_EQ(FindNearestColorExhaustive(21, 0, 0, two, 2, 4), 1);
  // The plain function answers 0 for no entries, whereas an empty palette object answers -1.
  EXPECT_EQ(FindNearestColorExhaustive(21, 0, 0, two, 0, 4), 0);
  CColorPalette palette;
  EXPECT_EQ(palette.FindNearestColorRef(RGB(1, 2, 3)), -1);
  ASSERT_TRUE(palette.SetColors(two, 2));
  for (bool fast : {false, true}) {
    ASSERT_TRUE(palette.EnableFastLookup(fast));
    EXPECT_EQ(palette.FindNearestColorRef(RGB(20, 0, 0)), 0) << fast;
    EXPECT_EQ(palette.FindNearestColor(20, 0, 0), 0) << fast;  // from the cache
    EXPECT_EQ(palette.FindNearestColorRef(RGB(29, 0, 0)), 1) << fast;
  }
}

std::vector<RGBQUAD> RandomPalette(std::mt19937& rng, int count, bool clustered) {
  std::uniform_int_distribution<int> byte(0, 255), near(0, 12);
  std::vector<RGBQUAD> p(count);
  for (auto& e : p) {
    // Clustered colours lie within 13 levels per channel, so many candidates are nearly equally
    // near, which is hard on a search that discards some of them early.
    e = clustered ? RGBQUAD{BYTE(100 + near(rng)), BYTE(60 + near(rng)), BYTE(180 + near(rng)), 0}
                  : RGBQUAD{BYTE(byte(rng)), BYTE(byte(rng)), BYTE(byte(rng)), 0};
  }
  if (count > 3) p[count - 1] = p[1];  // a duplicate entry: the lower index must win
  return p;
}

TEST(ColorPalette, AcceleratedSearchEqualsExhaustive) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int count : {1, 2, 7, 16, 100, 256}) {
    for (bool clustered : {false, true}) {
      const std::vector<RGBQUAD> colours = RandomPalette(rng, count, clustered);
      CColorPalette palette;
      ASSERT_TRUE(palette.SetColors(colours.data(), count));
      ASSERT_TRUE(palette.EnableFastLookup(true));
      ASSERT_TRUE(palette.IsFastLookupOn());
      for (int i = 0; i < 6000; ++i) {
        // Repeat some colours so the cache answers too; include the entries themselves.
        const int r = i % 3 == 0 ? colours[i % count].rgbRed : byte(rng);
        const int g = i % 3 == 0 ? colours[i % count].rgbGreen : byte(rng);
        const int b = i % 3 == 0 ? colours[i % count].rgbBlue : byte(rng);
        // The index itself must agree, not just the distance, so ties have to be settled the same
        // way in both searches.
        ASSERT_EQ(palette.FindNearestColor(r, g, b), FindNearestColorExhaustive(r, g, b, colours.data(), count, 4))
            << count << " " << r << "," << g << "," << b;
      }
    }
  }
}

TEST(ColorPalette, NewColoursRefreshTheSearchTables) {
  const RGBQUAD first[] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  const RGBQUAD second[] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  CColorPalette palette;
  ASSERT_TRUE(palette.SetColors(first, 2));
  ASSERT_TRUE(palette.EnableFastLookup(true));
  EXPECT_EQ(palette.FindNearestColor(250, 250, 250), 1);
  ASSERT_TRUE(palette.SetColors(second, 2));
  // The same colour was looked up before the swap, so an old cached answer or an old table would
  // still say 1.
  EXPECT_EQ(palette.FindNearestColor(250, 250, 250), 0);
  // Copies share the colours.
  CColorPalette copy(palette);
  int count = 0;
  // Equal pointers mean that the copy refers to the same colour array.
  EXPECT_EQ(copy.GetColors(&count), palette.GetColors(nullptr));
  EXPECT_EQ(count, 2);
}

TEST(ColorPalette, LargePalettesStayExhaustive) {
  std::mt19937 rng(99);
  const std::vector<RGBQUAD> colours = RandomPalette(rng, 300, false);
  CColorPalette palette;
  ASSERT_TRUE(palette.SetColors(colours.data(), 300));
  ASSERT_TRUE(palette.EnableFastLookup(true));
  // Switching the fast search on succeeds with more than 256 colours, but it does not take effect,
  // so callers should ask IsFastLookupOn.
  EXPECT_FALSE(palette.IsFastLookupOn());
  for (int i = 0; i < 300; i += 17)
    EXPECT_EQ(palette.FindNearestColor(colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue),
              FindNearestColorExhaustive(colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue,
                                         colours.data(), 300, 4));
}

}  // namespace
