// Zoomed drawing for the picture views, and a picture blended onto a bitmap.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/RasterImage.h"
#include "imaging/filters/BlendModes.h"
#include "imaging/draw/ZoomedDrawing.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/surface.h"
#include "tests/imaging/draw/DrawingTestUtil.h"
#include "tests/support/image_rgba.h"

namespace {

using Rgba = std::array<int, 4>;

using gk::test::MakeImage;

Rgba At(const std::vector<uint8_t>& rgba, int width, int x, int y) {
  const size_t i = (size_t(y) * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

class ZoomedDrawingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(InitImageLibrary(), 0); }
};

TEST_F(ZoomedDrawingTest, ZoomInRepeatsEveryPixelAndCutsToTheVisibleArea) {
  CRasterImage image = MakeImage(4, 3, PF_RGB24, [](int x, int y) { return DWORD(x * 60) << 16 | DWORD(y * 100); });
  const std::vector<uint8_t> source = gk::test::ToRgba(image);
  CRasterImage out;
  POINT offset{};
  ASSERT_TRUE(DrawZoomedImage(image, RECT{0, 0, 4, 3}, RECT{0, 0, 100, 100}, 2.0, &out, &offset));
  EXPECT_EQ(out.GetWidth(), 8);
  EXPECT_EQ(out.GetHeight(), 6);
  EXPECT_EQ(offset.x, 0);
  const std::vector<uint8_t> zoomed = gk::test::ToRgba(out);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At(zoomed, 8, x, y), At(source, 4, x / 2, y / 2)) << x << "," << y;

  // Only the visible part is produced, and the offset says where it goes.
  ASSERT_TRUE(DrawZoomedImage(image, RECT{1, 1, 4, 3}, RECT{3, 2, 7, 5}, 2.0, &out, &offset));
  EXPECT_EQ(offset.x, 3);
  EXPECT_EQ(offset.y, 2);
  EXPECT_EQ(out.GetWidth(), 4);
  EXPECT_EQ(out.GetHeight(), 3);
  const std::vector<uint8_t> part = gk::test::ToRgba(out);
  EXPECT_EQ(At(part, 4, 0, 0), At(source, 4, 1, 1));
  EXPECT_EQ(At(part, 4, 3, 2), At(source, 4, 3, 2));

  EXPECT_FALSE(DrawZoomedImage(image, RECT{0, 0, 4, 3}, RECT{50, 50, 60, 60}, 2.0, &out, &offset));
  EXPECT_FALSE(DrawZoomedImage(image, RECT{0, 0, 4, 3}, RECT{0, 0, 60, 60}, 0.0, &out, &offset));
}

TEST_F(ZoomedDrawingTest, ZoomOutPicksNearestAndIndexedBecomesRgb) {
  const RGBQUAD palette[4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}};
  CRasterImage image;
  ASSERT_EQ(image.CreateIndexed(8, 8, PF_INDEX8, nullptr, palette, 4).GetCode(), 0);
  for (int y = 0; y < 8; ++y) {
    BYTE* row = nullptr;
    ASSERT_EQ(image.AccessRow(&row, y).GetCode(), 0);
    for (int x = 0; x < 8; ++x) row[x] = BYTE((x + y) & 3);
    image.CommitRow(y);
  }
  CRasterImage out;
  POINT offset{};
  ASSERT_TRUE(DrawZoomedImage(image, RECT{0, 0, 8, 8}, RECT{0, 0, 100, 100}, 0.5, &out, &offset));
  EXPECT_EQ(out.GetPixelFormat(), PF_RGB24);
  EXPECT_EQ(image.GetPixelFormat(), PF_INDEX8);  // the picture's own presentation is back
  ASSERT_EQ(out.GetWidth(), 4);
  const std::vector<uint8_t> got = gk::test::ToRgba(out);
  // Output (x, y) shows source (2x, 2y), index (2x + 2y) & 3: 0 red or 2 blue.
  EXPECT_EQ(At(got, 4, 0, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(At(got, 4, 1, 0), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(At(got, 4, 1, 1), (Rgba{255, 0, 0, 255}));
}

TEST_F(ZoomedDrawingTest, CheckerTakesOnlyAlphaPicturesAndBlendsByAlpha) {
  CRasterImage rgb = MakeImage(4, 4, PF_RGB24, [](int, int) { return 0u; });
  CRasterImage out;
  POINT offset{};
  EXPECT_FALSE(DrawZoomedImageOnChecker(rgb, RECT{0, 0, 4, 4}, RECT{0, 0, 8, 8}, 1.0, &out, &offset, 2, 0xFFFFFF,
                                        0x000000));
  // Alpha 0, 255 and 128 of pure red over white (colour 1) and black (colour 2).
  CRasterImage argb = MakeImage(3, 1, PF_ARGB32, [](int x, int) {
    const DWORD alpha[3] = {0, 255, 128};
    return alpha[x] << 24 | 0xFF0000u;
  });
  ASSERT_TRUE(DrawZoomedImageOnChecker(argb, RECT{0, 0, 3, 1}, RECT{0, 0, 3, 1}, 1.0, &out, &offset, 1, 0xFFFFFF,
                                       0x000000));
  const std::vector<uint8_t> got = gk::test::ToRgba(out);
  EXPECT_EQ(At(got, 3, 0, 0), (Rgba{0, 0, 0, 255}));         // even cell: colour 2
  EXPECT_EQ(At(got, 3, 1, 0), (Rgba{255, 0, 0, 255}));       // opaque source
  EXPECT_EQ(At(got, 3, 2, 0), (Rgba{128, 0, 0, 255}));       // even cell, half red over black
  // Only row 0 is in the zoomed source: nothing lies on row 1.
  EXPECT_FALSE(DrawZoomedImageOnChecker(argb, RECT{0, 0, 3, 1}, RECT{0, 1, 3, 2}, 1.0, &out, &offset, 1, 0xFFFFFF,
                                        0x000000));

  // One transparent pixel zoomed four times over cells of 1: every output row reads
  // the same source row, yet the rows alternate with the checker.
  CRasterImage clear = MakeImage(1, 1, PF_ARGB32, [](int, int) { return 0u; });
  ASSERT_TRUE(DrawZoomedImageOnChecker(clear, RECT{0, 0, 1, 1}, RECT{0, 0, 4, 4}, 4.0, &out, &offset, 1, 0xFFFFFF,
                                       0x000000));
  const std::vector<uint8_t> board = gk::test::ToRgba(out);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(At(board, 4, x, y)[0], (x + y) % 2 ? 255 : 0) << x << "," << y;
}

TEST_F(ZoomedDrawingTest, GreyAlphaReadsAsArgb) {
  CRasterImage grey;
  ASSERT_EQ(grey.CreateGreyAlpha(2, 1).GetCode(), 0);
  BYTE* row = nullptr;
  ASSERT_EQ(grey.AccessRow(&row, 0).GetCode(), 0);
  row[0] = 100, row[1] = 255, row[2] = 200, row[3] = 0;
  grey.CommitRow(0);
  CRasterImage out;
  POINT offset{};
  ASSERT_TRUE(DrawZoomedImageOnChecker(grey, RECT{0, 0, 2, 1}, RECT{0, 0, 2, 1}, 1.0, &out, &offset, 1, 0x0000FF,
                                       0x00FF00));
  EXPECT_EQ(grey.GetPixelFormat(), PF_GREY_ALPHA);
  const std::vector<uint8_t> got = gk::test::ToRgba(out);
  EXPECT_EQ(At(got, 2, 0, 0), (Rgba{100, 100, 100, 255}));
  EXPECT_EQ(At(got, 2, 1, 0), (Rgba{255, 0, 0, 255}));  // odd cell: colour 1 (red)
}

// The way page headers use it: a memory context with a bitmap of the button face,
// the picture blended on at (x, y) and the result drawn back at (0, 0).
TEST_F(ZoomedDrawingTest, ImageBlendedOntoTheSelectedBitmap) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 8, 6);  // black
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);

  CRasterImage picture = MakeImage(3, 2, PF_ARGB32, [](int x, int) { return x == 0 ? 0x00FFFFFFu : 0xFFFF0000u; });
  EXPECT_EQ(DrawImageBlended(dc, bitmap, picture, 128, kBlendNormal, 2, 1, 0, 0), 0);
  const gk::gdi::Surface surface = gk::gdi::GetSurface(dc);
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface.Pixel32(2, 1) & 0xFFFFFF, 0u);  // transparent pixel: the bitmap shows
  const DWORD blended = surface.Pixel32(3, 1) & 0xFFFFFF;
  EXPECT_NEAR(int(blended >> 16), 128, 1);
  EXPECT_EQ(blended & 0xFFFF, 0u);
  EXPECT_NEAR(int(surface.Pixel32(4, 2) >> 16 & 0xFF), 128, 1);
  EXPECT_EQ(surface.Pixel32(3, 3) & 0xFFFFFF, 0u);  // below the picture
  EXPECT_EQ(surface.Pixel32(1, 1) & 0xFFFFFF, 0u);  // left of it
  // Hanging over the edge: the part inside is blended; wholly outside: refused.
  EXPECT_EQ(DrawImageBlended(dc, bitmap, picture, 255, kBlendNormal, 6, 5, 0, 0), 0);
  EXPECT_EQ(surface.Pixel32(7, 5) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(DrawImageBlended(dc, bitmap, picture, 255, kBlendNormal, 50, 50, 0, 0), ME_BAD_ARGUMENT);

  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

}  // namespace
