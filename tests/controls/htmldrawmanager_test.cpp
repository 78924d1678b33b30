// The HTML drawer's draw manager: effects, palette bitmap, styled pictures, shadows,
// tiling and borders, by the pixels they leave.
#include <gtest/gtest.h>

#include <vector>

#include "controls/HtmlDrawManager.h"
#include "controls/HtmlImageAttributes.h"
#include "controls/HtmlStyle.h"
#include "controls/ScopedGdi.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/surface.h"
#include "platform/kernel/crand.h"
#include "tests/support/golden.h"
#include "tests/support/memory_sheet.h"

namespace {

using gk::gdi::Surface;
using M = CHtmlDrawManager;

constexpr DWORD kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;  // pixel words
constexpr COLORREF kRedRef = RGB(255, 0, 0), kGreenRef = RGB(0, 255, 0), kBlueRef = RGB(0, 0, 255);

// A memory context filled with one colour (a pixel word), read back as pixel words.
struct Canvas : gk::test::MemorySheet {
  Canvas(int width, int height, DWORD fill = 0xFFFFFF) : MemorySheet(width, height, ToColorRef(fill)) {}
  static COLORREF ToColorRef(DWORD p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }
  DWORD At(int x, int y) const { return surface().Pixel32(x, y) & 0xFFFFFF; }
  Surface Pixels() const { return surface(); }
};

// A 32-bit bitmap of width x height whose pixel (x, y) is f(x, y).
template <class F>
HBITMAP MakeBitmap(int width, int height, F f) {
  std::vector<uint32_t> px(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) px[static_cast<size_t>(y) * width + x] = f(x, y);
  return gk::gdi::NewPixelSection(width, height, px.data());
}

// A 16 x 16 picture: a red disc with a blue quarter on magenta.
DWORD DiscPixel(int x, int y) {
  const int dx = 2 * x - 15, dy = 2 * y - 15;
  if (dx * dx + dy * dy > 196) return 0xFF00FF;
  return x >= 8 && y >= 8 ? kBlue : (x + y) % 5 == 0 ? 0xFFFF00 : kRed;
}

TEST(HtmlDrawManagerGradient, BandsAreIntegerSlicesOf64) {
  Canvas c(40, 8);
  // 32 pixels: every other band has no width, so each column is its own band.
  M::FillGradient(c.dc, 0, 0, 32, 8, RGB(0, 0, 0), RGB(255, 255, 255), true);
  for (int x = 0; x < 32; ++x) {
    const DWORD grey = (255 * (2 * x + 1)) / 64;
    EXPECT_EQ(c.At(x, 3), (grey << 16) | (grey << 8) | grey) << x;
  }
  EXPECT_EQ(c.At(32, 3), 0xFFFFFFu);
  // The last band is one step short of the "to" colour.
  Canvas v(4, 64);
  M manager;
  manager.FillEffect(v.dc, kHtmlEffectVGradient, RECT{0, 0, 4, 64}, RGB(255, 255, 255), 0, RGB(0, 0, 0), 5, 0);
  EXPECT_EQ(v.At(0, 0), 0xFFFFFFu);
  EXPECT_EQ(v.At(0, 63), 0x030303u);
}

TEST(HtmlDrawManagerEffect, NumbersOutsideTheTableAndTheThreeColourMiddle) {
  M manager;
  Canvas c(256, 4, 0x123456);
  const RECT all{0, 0, 256, 4};
  manager.FillEffect(c.dc, kHtmlEffectNone, all, kRedRef, kGreenRef, kBlueRef, 5, 0);
  EXPECT_EQ(c.At(10, 1), 0x123456u);
  for (int effect : {16, 99, -7}) {
    manager.FillEffect(c.dc, effect, all, kRedRef, kGreenRef, kBlueRef, 5, 0);
    EXPECT_EQ(c.At(255, 3), kRed) << effect;
  }
  // Halves of 128 pixels: the first band of each is 2 pixels wide.
  manager.FillEffect(c.dc, kHtmlEffect3HGradient, all, kRedRef, kGreenRef, kBlueRef, 5, 0);
  EXPECT_EQ(c.At(0, 0), kRed);
  EXPECT_EQ(c.At(128, 0), kGreen);
  EXPECT_EQ(c.At(255, 0), 0x0003FBu);  // one step short of blue
  manager.FillEffect(c.dc, kHtmlEffectHCGradient, all, kRedRef, kGreenRef, kBlueRef, 5, 0);
  EXPECT_EQ(c.At(0, 0), kRed);
  EXPECT_EQ(c.At(128, 0), kBlue);
  EXPECT_EQ(c.At(255, 0), 0xFB0003u);
}

TEST(HtmlDrawManagerEffect, EveryEffectFitsEmptyTinyAndHugeCells) {
  M manager;
  for (int size : {0, 1, 5, 64, 40000}) {
    for (bool wide : {true, false}) {
      const int w = wide ? size : (size == 64 ? 64 : 1), h = wide ? (size == 64 ? 64 : 1) : size;
      Canvas c(w + 2, h + 2, 0x123456);
      for (int effect = -1; effect <= 16; ++effect) {
        manager.FillEffect(c.dc, effect, RECT{1, 1, 1 + w, 1 + h}, kRedRef, kGreenRef, kBlueRef, 5, 0);
        // Nothing lands outside the cell; a cell with pixels is covered.
        for (int x = 0; x < w + 2; ++x) ASSERT_EQ(c.At(x, 0), 0x123456u) << effect << " " << w << "x" << h;
        for (int y = 0; y < h + 2; ++y) ASSERT_EQ(c.At(w + 1, y), 0x123456u) << effect << " " << w << "x" << h;
      }
      if (w > 0 && h > 0) {  // the last one drawn (solid) reached both far corners
        EXPECT_NE(c.At(1, 1), 0x123456u);
        EXPECT_NE(c.At(w, h), 0x123456u);
      }
    }
  }
  // Granularities far outside the byte range neither divide by zero nor overrun.
  for (int granularity : {-100, 0, 127, 128, 20000, 1 << 30})
    for (int effect = kHtmlEffectNoise; effect <= kHtmlEffectMetal; ++effect)
      EXPECT_TRUE(manager.FillTextureEffect(7, 3, effect, granularity, 250, kRedRef, kGreenRef, kBlueRef));
  // A texture beyond the pixel limit falls back to the start colour.
  EXPECT_FALSE(manager.FillTextureEffect(5000, 5000, kHtmlEffectNoise, 5, 0, 0, 0, 0));
  EXPECT_TRUE(manager.GetPaletteDib().IsEmpty());
}

TEST(HtmlDrawManagerTexture, PaletteRunsEndMidStartAndShadeRunsUp) {
  M manager;
  ASSERT_TRUE(manager.FillTextureEffect(10, 20, kHtmlEffectHShade, 0, 0, kRedRef, kGreenRef, kBlueRef));
  CPaletteDib& dib = manager.GetPaletteDib();
  EXPECT_EQ(dib.GetPaletteEntry(0), kBlueRef);
  EXPECT_EQ(dib.GetPaletteEntry(128), RGB(1, 253, 0));  // the second run starts there
  EXPECT_EQ(dib.GetPaletteEntry(255), kRedRef);
  EXPECT_EQ(dib.GetPaletteEntry(64), RGB(0, 127, 127));
  // Granularity 0: the noise is 0 or 1; the top row is near the start colour.
  EXPECT_GE(dib.GetPixel(3, 0), 242u);
  EXPECT_LE(dib.GetPixel(3, 19), 1u);
  // Tint moves every entry toward the start colour.
  ASSERT_TRUE(manager.FillTextureEffect(4, 4, kHtmlEffectNoise, 5, 50, kRedRef, kGreenRef, kBlueRef));
  EXPECT_EQ(dib.GetPaletteEntry(0), RGB(127, 0, 128));
}

TEST(HtmlDrawManagerPaletteDib, LayoutAndBounds) {
  CPaletteDib dib;
  EXPECT_FALSE(dib.Create(0, 4, 8));
  EXPECT_FALSE(dib.Create(4, 4, 7));
  EXPECT_FALSE(dib.Create(1 << 20, 1 << 10, 8));
  EXPECT_TRUE(dib.IsEmpty());
  dib.SetPixel(0, 0, 1);  // nothing to write into
  dib.Fill(3);
  EXPECT_FALSE(dib.Draw(nullptr, 0, 0));
  const struct { int bits, width, stride, colours; } cases[] = {
      {1, 33, 8, 2}, {4, 9, 8, 16}, {8, 5, 8, 256}, {24, 3, 12, 0}, {32, 3, 12, 0}};
  for (const auto& k : cases) {
    ASSERT_TRUE(dib.Create(k.width, 3, k.bits));
    EXPECT_EQ(dib.GetStride(), k.stride) << k.bits;
    EXPECT_EQ(dib.GetColorCount(), k.colours) << k.bits;
    EXPECT_EQ(dib.GetInfo()->bmiHeader.biSizeImage, DWORD(k.stride * 3));
    dib.SetPixel(k.width - 1, 0, 1);
    EXPECT_EQ(dib.GetPixel(k.width - 1, 0), 1u);
  }
  // Rows are stored bottom-up; outside pixels and colour entries are ignored.
  ASSERT_TRUE(dib.Create(4, 3, 8));
  dib.SetPixel(1, 0, 7);
  dib.SetPixel(4, 0, 9);
  dib.SetPixel(0, -1, 9);
  dib.SetPaletteEntry(256, 1, 2, 3);
  dib.SetPaletteEntry(7, 0, 0, 255);
  EXPECT_EQ(dib.GetBits()[2 * 4 + 1], 7);
  Canvas c(6, 5);
  ASSERT_TRUE(dib.Draw(c.dc, 1, 1));
  EXPECT_EQ(c.At(2, 1), kBlue);
  EXPECT_EQ(c.At(1, 1), 0u);
  EXPECT_EQ(c.At(5, 1), 0xFFFFFFu);
  // The section made on the first draw follows later palette changes.
  dib.SetPaletteEntry(7, 255, 0, 0);
  ASSERT_TRUE(dib.Draw(c.dc, 1, 1));
  EXPECT_EQ(c.At(2, 1), kRed);
}

TEST(HtmlDrawManagerPixels, Helpers) {
  EXPECT_EQ(M::GrayColor(kRed), 0x4C4C4Cu);  // 76
  EXPECT_EQ(M::GrayColor(0xFFFFFF), 0xFFFFFFu);
  EXPECT_EQ(M::DarkenColor(0x808080, 0.75), 0x606060u);
  EXPECT_EQ(M::DarkenColor(0x808080, 1.0), 0x808080u);
  EXPECT_EQ(M::DarkenColor(0x808080, -0.5), 0x808080u);
  EXPECT_EQ(M::LightenColor(0xC08000, 0.25), 0xF0A000u);
  EXPECT_EQ(M::LightenColor(0xF08000, 1.0), 0xFFFF00u);
  EXPECT_EQ(M::LightenColor(0x808080, 0.0), 0x808080u);
  EXPECT_EQ(M::InvertColor(0x12FF00), 0xED00FFu);
  EXPECT_EQ(M::ColorToPixel(RGB(1, 2, 3)), 0x010203u);
}

TEST(HtmlDrawManagerStyled, StylesMaskAndInvert) {
  ScopedGdiObject<HBITMAP> source(MakeBitmap(3, 1, [](int x, int) { return x == 0 ? kRed : x == 1 ? kBlue : 0x808080u; }));
  const auto styled = [&](int style, bool useMask, COLORREF maskColor) {
    ScopedGdiObject<HBITMAP> b(M::CreateStyledBitmap(source.Get(), 4, 1, style, useMask, maskColor, kGreenRef));
    std::vector<DWORD> out;
    const Surface s = gk::gdi::GetBitmapSurface(b.Get());
    for (int x = 0; x < s.width; ++x) out.push_back(s.Pixel32(x, 0) & 0xFFFFFF);
    return out;
  };
  EXPECT_EQ(styled(0, false, 0), (std::vector<DWORD>{kRed, kBlue, 0x808080, 0}));
  EXPECT_EQ(styled(kHtmlImageGrey, false, 0)[0], 0x4C4C4Cu);
  EXPECT_EQ(styled(kHtmlImageDarker, false, 0)[2], 0x606060u);
  EXPECT_EQ(styled(kHtmlImageLighter, false, 0)[2], 0xA0A0A0u);
  EXPECT_EQ(styled(kHtmlImageFill, false, 0)[1], kGreen);
  // The mask colour is a COLORREF: red masks the red pixel, not the blue one.
  EXPECT_EQ(styled(0, true, kRedRef), (std::vector<DWORD>{0, kBlue, 0x808080, 0}));
  // Inversion comes last and covers masked pixels too.
  EXPECT_EQ(styled(kHtmlImageInvert | kHtmlImageFill, true, kRedRef), (std::vector<DWORD>{0xFFFFFF, 0xFF00FF, 0xFF00FF, 0xFF00FF}));
  EXPECT_EQ(M::CreateStyledBitmap(nullptr, 4, 1, 0, false, 0, 0), nullptr);
  EXPECT_EQ(M::CreateStyledBitmap(source.Get(), 0, 1, 0, false, 0, 0), nullptr);
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  EXPECT_EQ(M::GetBitmapSize(reinterpret_cast<HBITMAP>(pen)).cx, 0);
  DeleteObject(pen);
}

TEST(HtmlDrawManagerPicture, MaskShowsBackgroundAndShadowRoomMovesAPlainPicture) {
  ScopedGdiObject<HBITMAP> disc(MakeBitmap(16, 16, DiscPixel));
  Canvas c(40, 40, 0x00FFFF);
  M::DrawBitmap(c.dc, 2, 2, 16, 16, disc.Get(), true, kHtmlDefaultMaskColor, 0, false, 4, 4, 7, 7, 0x7F7F7F);
  EXPECT_EQ(c.At(2, 2), 0x00FFFFu);   // magenta corner
  EXPECT_EQ(c.At(11, 4), kRed);
  EXPECT_EQ(c.At(14, 14), kBlue);
  // Inverted, the transparent pixels still show the background.
  M::DrawBitmap(c.dc, 20, 2, 16, 16, disc.Get(), true, kHtmlDefaultMaskColor, kHtmlImageInvert, false, 4, 4, 7, 7, 0);
  EXPECT_EQ(c.At(20, 2), 0x00FFFFu);
  EXPECT_EQ(c.At(31, 13), 0xFFFF00u);  // blue inverted
  // Shadow room without a shadow of its own: the picture sits at the offset.
  Canvas d(40, 40, 0x00FFFF);
  M::DrawBitmap(d.dc, 2, 2, 16, 16, disc.Get(), true, kHtmlDefaultMaskColor, 0, true, 4, 4, 7, 7, 0x7F7F7F);
  EXPECT_EQ(d.At(15, 8), kRed);
  EXPECT_EQ(d.At(11, 4), 0x00FFFFu);
  // A hard shadow: half the background where the picture would be.
  Canvas e(40, 40, 0xFFFFFF);
  M::DrawBitmap(e.dc, 2, 2, 16, 16, disc.Get(), true, kHtmlDefaultMaskColor, kHtmlImageHardShadow, true, 4, 4, 7, 7,
                0x7F7F7F);
  EXPECT_EQ(e.At(11, 4), kRed);
  EXPECT_EQ(e.At(20, 12), 0x7F7F7Fu);
  EXPECT_EQ(e.At(30, 30), 0xFFFFFFu);
  // Nothing for sizes without pixels or a missing picture.
  M::DrawBitmap(e.dc, 0, 0, 0, 16, disc.Get(), false, 0, 0, false, 0, 0, 0, 0, 0);
  M::DrawBitmap(e.dc, 0, 0, 16, 16, nullptr, false, 0, 0, false, 0, 0, 0, 0, 0);
  M::DrawIcon(e.dc, 0, 0, 16, 16, nullptr, 0, false, 0, 0, 0, 0, 0);
  EXPECT_EQ(e.At(0, 0), 0xFFFFFFu);
  // A monochrome icon (AND mask over XOR mask): black where both are 0.
  std::vector<BYTE> bits(2 * 8 * 2, 0xFF);
  for (int y = 0; y < 8; ++y) bits[y * 2] = 0x0F;        // AND: left half opaque
  for (int y = 8; y < 16; ++y) bits[y * 2] = 0x00;       // XOR: nothing inverted
  ScopedGdiObject<HBITMAP> mono(CreateBitmap(8, 16, 1, 1, bits.data()));
  ICONINFO info{TRUE, 4, 4, mono.Get(), nullptr};
  HICON icon = CreateIconIndirect(&info);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(M::GetIconSize(icon).cy, 8);
  M::DrawIcon(e.dc, 24, 24, 16, 16, icon, kHtmlImageGrey, false, 0, 0, 0, 0, 0);
  DestroyIcon(icon);
  EXPECT_EQ(e.At(25, 25), 0u);
  EXPECT_EQ(e.At(38, 25), 0xFFFFFFu);
}

TEST(HtmlDrawManagerShadow, SoftBlurWindowIsOddAndOutsideIsWhite) {
  std::vector<BYTE> v(15 * 15, 255);
  v[7 * 15 + 7] = 0;
  const std::vector<BYTE> blurred = M::BlurMask(v, 15, 15, 6, 6);  // a 7 x 7 window
  ASSERT_EQ(blurred.size(), v.size());
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 15; ++x) {
      const bool inside = x >= 4 && x <= 10 && y >= 4 && y <= 10;
      EXPECT_EQ(blurred[y * 15 + x], inside ? 255 * 48 / 49 : 255) << x << "," << y;
    }
  // Windows far larger than the picture still average whites outside.
  std::vector<BYTE> zeros(4, 0);
  EXPECT_EQ(M::BlurMask(zeros, 2, 2, 1, 1), zeros);
  EXPECT_EQ(M::BlurMask(zeros, 2, 2, 1 << 30, 3)[0], 254);  // four dark pixels in a huge window
  EXPECT_TRUE(M::BlurMask(zeros, 3, 2, 1, 1).empty());
}

TEST(HtmlDrawManagerTile, TilesCutAtTheEdgesAndEmptyTilesDrawNothing) {
  Canvas tile(3, 2);
  SetPixel(tile.dc, 0, 0, kRedRef);
  Canvas c(12, 8, 0x123456);
  M::TileBitmap(c.dc, 1, 1, 0, 5, tile.dc, 0, 0, 3, 2);
  M::TileBitmap(c.dc, 1, 1, 8, 5, tile.dc, 0, 0, 0, 2);
  M::TileBitmap(c.dc, 1, 1, 8, 5, tile.dc, 0, 0, 3, -1);
  EXPECT_EQ(c.At(1, 1), 0x123456u);
  M::TileBitmap(c.dc, 1, 1, 8, 5, tile.dc, 0, 0, 3, 2);
  EXPECT_EQ(c.At(1, 1), kRed);
  EXPECT_EQ(c.At(4, 3), kRed);
  EXPECT_EQ(c.At(7, 5), kRed);
  EXPECT_EQ(c.At(8, 5), 0xFFFFFFu);
  EXPECT_EQ(c.At(9, 5), 0x123456u);  // cut at the right edge
  EXPECT_EQ(c.At(8, 6), 0x123456u);  // and the bottom
  // A huge area of 1-pixel tiles costs only the visible ones.
  M::TileBitmap(c.dc, -2000000000, -2000000000, 2100000000, 2100000000, tile.dc, 0, 0, 1, 1);
  EXPECT_EQ(c.At(11, 7), kRed);
}

TEST(HtmlDrawManagerBorder, DoubleRectangleAndLines) {
  Canvas c(20, 20);
  M::DrawRectangle(c.dc, RECT{2, 2, 17, 17}, kRedRef, kBlueRef, kHtmlBorderDouble, 1);
  EXPECT_EQ(c.At(2, 10), kRed);
  EXPECT_EQ(c.At(4, 10), kRed);  // two rectangles 2 pixels apart
  EXPECT_EQ(c.At(3, 10), 0xFFFFFFu);
  EXPECT_EQ(c.At(17, 10), kBlue);
  EXPECT_EQ(c.At(15, 10), kBlue);
  EXPECT_EQ(c.At(10, 17), kBlue);
  EXPECT_EQ(c.At(10, 2), kRed);
  Canvas n(20, 20);
  M::DrawRectangle(n.dc, RECT{2, 2, 17, 17}, kRedRef, kBlueRef, kHtmlBorderNone, 1);
  M::DrawRectangle(n.dc, RECT{2, 2, 17, 17}, kRedRef, kBlueRef, kHtmlBorderSolid, 0);
  M::DrawLine(n.dc, 0, 1, 10, 1, kRedRef, kHtmlBorderSolid, -3);
  EXPECT_EQ(n.At(2, 2), 0xFFFFFFu);
  EXPECT_EQ(n.At(5, 1), 0xFFFFFFu);
  M::DrawLine(n.dc, 0, 1, 10, 1, kGreenRef, kHtmlBorderDouble, 1);   // second line 2 below
  M::DrawLine(n.dc, 15, 5, 15, 12, kGreenRef, kHtmlBorderDouble, 1);  // and 2 to the right
  EXPECT_EQ(n.At(5, 1), kGreen);
  EXPECT_EQ(n.At(5, 3), kGreen);
  EXPECT_EQ(n.At(5, 2), 0xFFFFFFu);
  EXPECT_EQ(n.At(17, 8), kGreen);
  EXPECT_EQ(n.At(15, 3), 0xFFFFFFu);
  // Coordinates near the int range do not overflow.
  M::DrawRectangle(n.dc, RECT{-2147483647, -2147483647, 2147483647, 2147483647}, kRedRef, kRedRef, kHtmlBorderDouble, 1);
  // A border as wide as markup may ask is drawn at the widest pen, at once.
  M::DrawRectangle(n.dc, RECT{2, 2, 17, 17}, kBlueRef, kBlueRef, kHtmlBorderSolid, 100000000);
  M::DrawLine(n.dc, 0, 0, 20, 20, kBlueRef, kHtmlBorderDouble, 2000000000);
  EXPECT_EQ(n.At(10, 10), kBlue);
}

// --- golden sheets ----------------------------------------------------------------

TEST(HtmlDrawManagerGolden, Effects) {
  // Four rows of four 90 x 60 cells: effects -1 (none) .. 14 by rows, then metal
  // alone below; start a warm orange, mid a pale yellow, end a deep blue.
  gk_srand(1);
  M manager;
  Canvas c(4 * 96 + 6, 5 * 66 + 6, 0xE0E0E0);
  for (int effect = -1; effect <= 15; ++effect) {
    const int cell = effect + 1, x = 6 + (cell % 4) * 96, y = 6 + (cell / 4) * 66;
    manager.FillEffect(c.dc, effect, RECT{x, y, x + 90, y + 60}, RGB(230, 120, 30), RGB(250, 240, 180),
                       RGB(30, 50, 140), kHtmlEffectGranularity, kHtmlEffectTint);
  }
  EXPECT_TRUE(gk::test::MatchesGolden(c.Pixels(), "golden/htmldraw/effects.png"));
}

TEST(HtmlDrawManagerGolden, PicturesShadowsAndBorders) {
  // Top row: the disc picture at 32 x 32 plain, masked, grey, darker, lighter, filled,
  // inverted, masked with a hard shadow, masked with a soft shadow, and an icon
  // stretched with a soft shadow. Below: rectangles of styles solid, dashed, dotted,
  // dash-dot, dash-dot-dot and double with pen 1, then with pen 3, then rules.
  ScopedGdiObject<HBITMAP> disc(MakeBitmap(16, 16, DiscPixel));
  Canvas c(10 * 44 + 8, 170, 0xF0F0E8);
  const int styles[] = {0, 0, kHtmlImageGrey, kHtmlImageDarker, kHtmlImageLighter, kHtmlImageFill,
                        kHtmlImageInvert, kHtmlImageHardShadow, kHtmlImageSoftShadow};
  for (int i = 0; i < 9; ++i)
    M::DrawBitmap(c.dc, 8 + i * 44, 8, 32, 32, disc.Get(), i != 0, kHtmlDefaultMaskColor, styles[i], i >= 7, 4, 4, 7,
                  7, 0x7F7F7F);
  std::vector<uint32_t> iconPixels(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const DWORD p = DiscPixel(x, y);
      iconPixels[y * 16 + x] = p == 0xFF00FF ? 0 : 0xFF000000u | (p == kRed ? 0x20A040u : p);
    }
  HICON icon = gk::gdi::NewIcon(16, 16, iconPixels, true, POINT{8, 8}, false);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(M::GetIconSize(icon).cx, 16);
  M::DrawIcon(c.dc, 8 + 9 * 44, 8, 32, 32, icon, kHtmlImageSoftShadow, true, 4, 4, 7, 7, 0x7F7F7F);
  DestroyIcon(icon);
  for (int style = 1; style <= 6; ++style) {
    const int x = 8 + (style - 1) * 72;
    M::DrawRectangle(c.dc, RECT{x, 56, x + 60, 96}, RGB(40, 90, 200), RGB(200, 60, 40), style, 1);
    M::DrawRectangle(c.dc, RECT{x, 104, x + 60, 144}, RGB(40, 90, 200), RGB(200, 60, 40), style, 3);
    M::DrawLine(c.dc, x, 156, x + 60, 156, RGB(60, 60, 60), style, 1);
  }
  EXPECT_TRUE(gk::test::MatchesGolden(c.Pixels(), "golden/htmldraw/pictures_borders.png"));
}

}  // namespace
