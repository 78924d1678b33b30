// The canvas and brush holder as their two users drive them, and the golden pictures
// of the drawing layer: a thumbnail cell, a tiled texture and a checkerboard composite.
//
// Golden pictures live in tests/data/drawing/. A missing one is written by running the
// test with GK_WRITE_GOLDEN=1 (and must then be looked at); comparisons allow a
// difference of 1 per channel.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/PngCodec.h"
#include "imaging/core/RasterImage.h"
#include "imaging/draw/DrawingFacade.h"
#include "imaging/draw/ZoomedDrawing.h"
#include "tests/imaging/draw/DrawingTestUtil.h"
#include "tests/support/image_rgba.h"

namespace {

using gk::test::ExpectGolden;
using gk::test::MakeImage;

std::array<int, 3> Rgb(CRasterImage& image, int x, int y) {
  const std::vector<uint8_t> rgba = gk::test::ToRgba(image);
  const size_t i = (size_t(y) * image.GetWidth() + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

// The thumbnail of the cell test: a red ramp across, a blue ramp down, a dark cross.
DWORD Thumbnail(int x, int y) {
  if (x == 28 || y == 18) return 0x202020;
  return DWORD(x * 4) << 16 | DWORD(120) << 8 | DWORD(y * 7);
}

// A 16 x 12 tile: a yellow diagonal band on dark blue with a white corner dot.
DWORD Tile(int x, int y) {
  if (x < 2 && y < 2) return 0xFFFFFF;
  return std::abs(x - y) < 3 ? 0xF0D020 : 0x203070;
}

class DrawingFacadeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(InitImageLibrary(), 0); }
};

// The thumbnail view's cell: a white cell, a light blue rounded rectangle inset by 2
// with a grey half-pixel outline, the thumbnail centred at its own size.
TEST_F(DrawingFacadeTest, ThumbnailCellMatchesGolden) {
  CRasterImage cell = MakeImage(80, 64, PF_RGB24, [](int, int) { return 0xFFFFFFu; });
  CRasterImage thumb = MakeImage(56, 36, PF_RGB24, Thumbnail);
  CImageCanvas canvas(PF_RGB24);
  ASSERT_TRUE(canvas.IsReady());
  ASSERT_EQ(canvas.AttachImage(cell), 0);
  EXPECT_TRUE(canvas.SetStrokeColor(0xC8C8C8));
  canvas.SetPenWidth(0.5, false);
  CBrushHolder holder;
  ASSERT_TRUE(holder.SetSolidColor(0xFFF5EBE0));
  EXPECT_TRUE(canvas.SetFillBrush(holder));
  EXPECT_TRUE(canvas.DrawRoundRect(2, 2, 78, 62, 3.0, 3.0));
  EXPECT_EQ(canvas.DrawImage(thumb, DoubleRect{12, 14, 68, 50}, 1, 0, nullptr), 0);
  EXPECT_EQ(canvas.DetachImage(), 0);

  EXPECT_EQ(Rgb(cell, 0, 0), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(Rgb(cell, 8, 8), (std::array<int, 3>{0xE0, 0xEB, 0xF5}));
  EXPECT_EQ(Rgb(cell, 12 + 5, 14 + 3), (std::array<int, 3>{20, 120, 21}));
  ExpectGolden(cell, "drawing/thumbnail_cell.png");
}

// The frame command's texture fill: a pattern brush without a matrix tiles from the
// top-left corner; at full opacity the tile's pixels replace the picture's.
TEST_F(DrawingFacadeTest, TextureFillTilesFromTheCornerAndMatchesGolden) {
  CRasterImage picture = MakeImage(96, 64, PF_RGB24, [](int x, int) { return DWORD(x * 2) * 0x010101u; });
  CRasterImage tile = MakeImage(16, 12, PF_RGB24, Tile);
  CImageCanvas canvas(PF_RGB24);
  ASSERT_EQ(canvas.AttachImage(picture), 0);
  CBrushHolder holder;
  ASSERT_TRUE(holder.SetImageBrush(tile, false, nullptr, 1, 0, 0));
  EXPECT_TRUE(canvas.SetFillBrush(holder));
  holder.Release();  // the canvas keeps its own reference
  EXPECT_TRUE(canvas.SetFillOpacity(255));
  canvas.FillAll();
  EXPECT_EQ(canvas.DetachImage(), 0);
  const std::vector<uint8_t> got = gk::test::ToRgba(picture), want = gk::test::ToRgba(tile);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(got[(size_t(y) * 96 + x) * 4 + c], want[(size_t(y % 12) * 16 + x % 16) * 4 + c]) << x << "," << y;
  ExpectGolden(picture, "drawing/texture_tiling.png");
}

TEST_F(DrawingFacadeTest, FillOpacityZeroLeavesThePictureAlone) {
  CRasterImage picture = MakeImage(20, 10, PF_RGB24, [](int x, int y) { return DWORD(x * 10 + y); });
  CRasterImage before = MakeImage(20, 10, PF_RGB24, [](int x, int y) { return DWORD(x * 10 + y); });
  CImageCanvas canvas(PF_RGB24);
  ASSERT_EQ(canvas.AttachImage(picture), 0);
  CBrushHolder holder;
  ASSERT_TRUE(holder.SetSolidColor(0xFF0000FF));
  canvas.SetFillBrush(holder);
  canvas.SetFillOpacity(0);
  canvas.FillAll();
  EXPECT_EQ(gk::test::ToRgba(picture), gk::test::ToRgba(before));
}

// A stroke colour alone draws the outline; an inverted rectangle draws nothing.
TEST_F(DrawingFacadeTest, RoundRectOutlineAloneAndInvertedRectangle) {
  CRasterImage picture = MakeImage(30, 30, PF_RGB24, [](int, int) { return 0u; });
  CImageCanvas canvas(PF_RGB24);
  ASSERT_EQ(canvas.AttachImage(picture), 0);
  CBrushHolder empty;
  canvas.SetFillBrush(empty);
  canvas.SetStrokeColor(0x0000FF);
  canvas.SetPenWidth(2.0, false);
  EXPECT_FALSE(canvas.DrawRoundRect(20, 5, 10, 25, 3, 3));
  EXPECT_EQ(Rgb(picture, 5, 15), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(canvas.DrawRoundRect(5, 5, 25, 25, 30, 30));  // radii clamp to half the sides
  EXPECT_EQ(Rgb(picture, 15, 15), (std::array<int, 3>{0, 0, 0}));
  EXPECT_GT(Rgb(picture, 15, 5)[0], 100);
  EXPECT_GT(Rgb(picture, 5, 15)[0], 100);
  EXPECT_EQ(Rgb(picture, 6, 6), (std::array<int, 3>{0, 0, 0}));  // the corner is a half ellipse
}

TEST_F(DrawingFacadeTest, HoldersAndDetachFollowTheReferenceRules) {
  CBrushHolder holder;
  ASSERT_TRUE(holder.SetSolidColor(0xFF00FF00));
  CFillBrush* first = holder.Get();
  first->AddRef();
  ASSERT_TRUE(holder.SetSolidColor(0xFF0000FF));
  EXPECT_EQ(first->GetRefCount(), 1);  // only ours is left
  first->Release();
  EXPECT_FALSE(holder.Attach(nullptr));

  CImageCanvas canvas(PF_RGB24);
  EXPECT_EQ(canvas.DetachImage(), ME_BAD_ARGUMENT);
  CRasterImage none;
  EXPECT_EQ(canvas.AttachImage(none), ME_BAD_ARGUMENT);
}

// The zoom view's checkerboard behind a translucent picture: a red-to-green picture
// whose alpha ramps from 0 at the left to 255 at the right, zoomed three times.
TEST_F(DrawingFacadeTest, CheckerboardCompositeMatchesGolden) {
  CRasterImage picture = MakeImage(24, 16, PF_ARGB32, [](int x, int y) {
    return DWORD(x * 255 / 23) << 24 | DWORD(255 - y * 16) << 16 | DWORD(y * 16) << 8 | 0x40u;
  });
  CRasterImage output;
  POINT offset{-1, -1};
  ASSERT_TRUE(DrawZoomedImageOnChecker(picture, RECT{0, 0, 24, 16}, RECT{0, 0, 72, 48}, 3.0, &output, &offset,
                                       kZoomCheckerCell, 0xFFFFFF, kZoomCheckerColor));
  EXPECT_EQ(offset.x, 0);
  EXPECT_EQ(offset.y, 0);
  ASSERT_EQ(output.GetPixelFormat(), PF_RGB24);
  EXPECT_EQ(Rgb(output, 0, 0), (std::array<int, 3>{208, 205, 195}));  // cell (0, 0): colour 2
  EXPECT_EQ(Rgb(output, 2, 10), (std::array<int, 3>{255, 255, 255}));  // cell (0, 1): colour 1
  EXPECT_EQ(Rgb(output, 71, 0), (std::array<int, 3>{255, 0, 0x40}));
  ExpectGolden(output, "drawing/checker_composite.png");
}

}  // namespace
