// Multiplying coverage masks: the rounded products, the masks that are refused (and
// left alone), index masks, and an alpha channel view as the mask that changes.
#include "imaging/filters/MaskOps.h"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"

namespace {

class MultiplyMasksTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, so the library is set up when the images are
  // created.
  static void SetUpTestSuite() { ASSERT_EQ(InitImageLibrary(), 0); }
};

// A mask of one row holding `values`, repeated on `height` rows.
void MakeMask(CRasterImage& mask, const std::vector<int>& values, int height = 1, int format = PF_GREY8) {
  // Needs a format of one byte per pixel, since each value is stored as one byte. A failed ASSERT
  // leaves this helper but not the test that called it.
  ASSERT_EQ(mask.Create(static_cast<int>(values.size()), height, format), 0);
  for (int y = 0; y < height; ++y) {
    BYTE* row = mask.GetRowFast(y);
    for (size_t x = 0; x < values.size(); ++x) row[x] = static_cast<BYTE>(values[x]);
    mask.ReleaseRow(y);
  }
}

// Reads the rows through GetRowFast and ReleaseRow, in pairs, and leaves out padding at the row
// ends.
std::vector<int> Bytes(CRasterImage& image) {
  std::vector<int> out;
  const int bytes = image.GetWidth() * image.GetBitsPerPixel() / 8;
  for (int y = 0; y < image.GetHeight(); ++y) {
    BYTE* row = image.GetRowFast(y);
    out.insert(out.end(), row, row + bytes);
    image.ReleaseRow(y);
  }
  return out;
}

TEST_F(MultiplyMasksTest, ProductsRoundToNearest) {
  struct Case {
    // 255 acts as one and 0 clears. 128 with 128 gives 16384 / 255 = 64.25, hence 64. The pairs 1
    // with 126 and 1 with 127 pin down where a product steps from 0 to 1.
    int first, second, product;
  } cases[] = {{255, 77, 77}, {255, 0, 0}, {0, 200, 0}, {128, 128, 64}, {255, 1, 1},
               {1, 255, 1},   {1, 126, 0}, {1, 127, 1}, {200, 100, 78}, {255, 255, 255}};
  std::vector<int> first, second, expected;
  for (const Case& c : cases) {
    first.push_back(c.first);
    second.push_back(c.second);
    expected.push_back(c.product);
  }
  // Index bytes are multiplied as coverage just like grey ones; no palette is looked up.
  for (int format : {PF_GREY8, PF_INDEX8}) {
    CRasterImage a, b;
    MakeMask(a, first, 3, format);
    MakeMask(b, second, 3, format);
    // The product replaces the second mask.
    ASSERT_EQ(MultiplyMasks(a, b), 0) << format;
    std::vector<int> rows;
    for (int y = 0; y < 3; ++y) rows.insert(rows.end(), expected.begin(), expected.end());
    EXPECT_EQ(Bytes(b), rows) << format;
    std::vector<int> firstRows;
    for (int y = 0; y < 3; ++y) firstRows.insert(firstRows.end(), first.begin(), first.end());
    EXPECT_EQ(Bytes(a), firstRows) << "the first mask is only read";
  }
}

TEST_F(MultiplyMasksTest, RefusedMasksStayUnchanged) {
  // `empty` is left without a Create call, so it has no pixels to multiply.
  CRasterImage wide, tall, rgb, empty, grey;
  ASSERT_EQ(wide.CreateGrey(100, 50, nullptr), 0);
  ASSERT_EQ(tall.CreateGrey(50, 100, nullptr), 0);
  ASSERT_EQ(rgb.CreateRgb(4, 2, nullptr), 0);
  MakeMask(grey, {10, 20, 30, 40}, 2);
  const CColorValue white(0xFFFFFF);
  ASSERT_EQ(wide.Fill(white), 0);
  ASSERT_EQ(tall.Fill(white), 0);
  ASSERT_EQ(rgb.Fill(white), 0);

  const std::vector<int> wideBefore = Bytes(wide), tallBefore = Bytes(tall), rgbBefore = Bytes(rgb),
                         greyBefore = Bytes(grey);
  // Both pictures have 5000 pixels, so comparing areas would let them through; width and height
  // have to match separately. Each pair is tried in both orders.
  EXPECT_EQ(MultiplyMasks(wide, tall), 101);
  EXPECT_EQ(MultiplyMasks(tall, wide), 101);
  // Both are 4 x 2, which leaves the format as the reason to refuse.
  EXPECT_EQ(MultiplyMasks(rgb, grey), 101);
  EXPECT_EQ(MultiplyMasks(grey, rgb), 101);
  EXPECT_EQ(MultiplyMasks(empty, grey), 101);
  EXPECT_EQ(MultiplyMasks(grey, empty), 101);
  EXPECT_EQ(Bytes(wide), wideBefore);
  EXPECT_EQ(Bytes(tall), tallBefore);
  EXPECT_EQ(Bytes(rgb), rgbBefore);
  EXPECT_EQ(Bytes(grey), greyBefore);
}

// The frame command multiplies a picture's alpha through a channel view; the rows pass
// through the view's cache and must be written back into the pixels.
TEST_F(MultiplyMasksTest, AlphaChannelViewIsWrittenBack) {
  CRasterImage picture;
  ASSERT_EQ(picture.CreateArgb(3, 2, nullptr), 0);
  for (int y = 0; y < 2; ++y) {
    BYTE* row = picture.GetRowFast(y);
    for (int x = 0; x < 3; ++x) {
      // Blue, green, red, then alpha; the three colour bytes must come through untouched.
      row[4 * x] = 11;
      row[4 * x + 1] = 22;
      row[4 * x + 2] = 33;
      row[4 * x + 3] = static_cast<BYTE>(x == 0 ? 255 : 128);
    }
    picture.ReleaseRow(y);
  }
  // The copy shares its pixels with `picture`: the changes made through `alpha` are looked for in
  // `picture` at the end.
  CRasterImage alpha = picture;
  ASSERT_EQ(alpha.SetChannel(CH_ALPHA, ACCESS_READ_WRITE), 0);
  CRasterImage mask;
  MakeMask(mask, {128, 128, 0}, 2);

  ASSERT_EQ(MultiplyMasks(mask, alpha), 0);
  ASSERT_EQ(alpha.SetChannel(6, ACCESS_READ_WRITE), 0);
  // Alpha 255 with 128 gives 128, 128 with 128 gives 64, and 0 clears the last pixel.
  const std::vector<int> row = {11, 22, 33, 128, 11, 22, 33, 64, 11, 22, 33, 0};
  std::vector<int> expected = row;
  expected.insert(expected.end(), row.begin(), row.end());
  EXPECT_EQ(Bytes(picture), expected);
}

}  // namespace
