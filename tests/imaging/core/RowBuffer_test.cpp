// Row windows (edge modes, channel planes, advancing), the scanline cache's slots and
// converters, and the byte buffer.
#include "imaging/core/RowBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"
#include "imaging/core/RowKernels.h"

namespace {

// A grey picture whose pixel (x, y) is 10 y + x.
void MakeGrey(CRasterImage& image, int width, int height) {
  ASSERT_TRUE(image.Create(width, height, PF_GREY8) == 0);
  for (int y = 0; y < height; ++y) {
    BYTE* row = nullptr;
    ASSERT_TRUE(image.GetRow(&row, y) == 0);
    for (int x = 0; x < width; ++x) row[x] = static_cast<BYTE>(10 * y + x);
    image.ReleaseRow(y);
  }
}

std::vector<int> WindowRow(const CRowWindow& window, int row, int count) {
  std::vector<int> out;
  for (int x = 0; x < count; ++x) out.push_back(*static_cast<const int32_t*>(window.GetRowData(x, row)));
  return out;
}

TEST(RowWindow, EdgeModesFillMarginsAndRows) {
  CRasterImage image;
  MakeGrey(image, 4, 3);
  struct Case {
    int mode;
    std::vector<int> top, middle;  // window rows 0 and 1 over the first six elements
  };
  const Case cases[] = {
      {kWindowWrap, {23, 20, 21, 22, 23, 20}, {3, 0, 1, 2, 3, 0}},
      {kWindowRepeat, {0, 0, 1, 2, 3, 3}, {0, 0, 1, 2, 3, 3}},
      {kWindowConstant, {99, 99, 99, 99, 99, 99}, {99, 0, 1, 2, 3, 99}},
  };
  for (const Case& c : cases) {
    CRowWindow window(kKernelInt32, 3, 3, 1, 1, c.mode, 0x00636363);  // grey 99
    ASSERT_TRUE(window.Attach(image, 4)) << c.mode;
    EXPECT_EQ(window.GetRowLength(), 7);
    EXPECT_EQ(WindowRow(window, 0, 6), c.top) << c.mode;
    EXPECT_EQ(WindowRow(window, 1, 6), c.middle) << c.mode;
    // Advancing to the last row: window row 2 is below the picture.
    ASSERT_TRUE(window.Advance());
    ASSERT_TRUE(window.Advance());
    EXPECT_FALSE(window.Advance());
    const int below = c.mode == kWindowWrap ? 1 : c.mode == kWindowRepeat ? 21 : 99;
    EXPECT_EQ(*static_cast<int32_t*>(window.GetRowData(2, 2)), below) << c.mode;
    EXPECT_EQ(*static_cast<int32_t*>(window.GetRowData(2, 1)), 21);
    EXPECT_EQ(window.GetRowData(7, 0), nullptr);
    EXPECT_EQ(window.GetRowData(0, 3), nullptr);
  }
}

TEST(RowWindow, ChannelPlanesAndElementTypes) {
  CRasterImage image;
  ASSERT_TRUE(image.Create(2, 1, PF_ARGB32) == 0);
  BYTE* row = nullptr;
  ASSERT_TRUE(image.GetRow(&row, 0) == 0);
  const BYTE bytes[8] = {1, 2, 3, 4, 5, 6, 7, 200};
  for (int i = 0; i < 8; ++i) row[i] = bytes[i];
  image.ReleaseRow(0);
  CRowWindow window(kKernelDouble, 1, 1, 0, 0, kWindowRepeat, 0);
  ASSERT_TRUE(window.Attach(image, 6));  // the whole pixel
  ASSERT_EQ(window.GetChannelCount(), 4);
  window.SelectChannel(3);
  EXPECT_EQ(window.GetSelectedChannelId(), CH_ALPHA);
  EXPECT_EQ(*static_cast<double*>(window.GetRowData(1, 0)), 200.0);
  window.SelectChannel(7);  // ignored
  EXPECT_EQ(window.GetSelectedChannelId(), CH_ALPHA);
  CRowWindow shorts(kKernelInt16, 1, 1, 0, 0, kWindowRepeat, 0);
  ASSERT_TRUE(shorts.Attach(image, 2));  // red only
  EXPECT_EQ(shorts.GetChannelCount(), 1);
  EXPECT_EQ(*static_cast<int16_t*>(shorts.GetRowData(1, 0)), 7);
}

TEST(RowWindow, RefusesWhatItCannotHold) {
  CRasterImage bits, grey;
  ASSERT_TRUE(bits.Create(8, 2, PF_INDEX1) == 0);
  MakeGrey(grey, 3, 3);
  CRowWindow window(kKernelInt32, 3, 3, 1, 1, kWindowWrap, 0);
  EXPECT_FALSE(window.Attach(bits, 6));
  EXPECT_FALSE(window.Attach(grey, 3));  // alpha: grey has none
  EXPECT_FALSE(window.IsAttached());
  CRowWindow badAnchor(kKernelInt32, 3, 3, 3, 0, kWindowWrap, 0);
  EXPECT_FALSE(badAnchor.Attach(grey, 4));
  CRowWindow badType(9, 3, 3, 1, 1, kWindowWrap, 0);
  EXPECT_FALSE(badType.Attach(grey, 4));
  EXPECT_FALSE(window.Advance());
}

TEST(ScanlineCache, SlotsAreReusedAndLocked) {
  CRasterImage image;
  MakeGrey(image, 4, 8);
  CScanlineCache cache(nullptr, nullptr);
  ASSERT_TRUE(cache.Attach(image, 1, 0));
  BYTE* first = cache.AcquireRow(5, 0, 4);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first[2], 52);
  first[2] = 77;  // kept in the slot: the same row comes back without a new load
  cache.ReleaseRow(5);
  BYTE* again = cache.AcquireRow(5, 0, 4);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again[2], 77);
  EXPECT_EQ(cache.AcquireRow(6, 0, 4), nullptr);  // the only slot is locked
  cache.ReleaseRow(5);
  BYTE* other = cache.AcquireRow(6, 1, 3);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other[0], 61);
  cache.ReleaseRow(6);
  // Outside the picture, or a span wider than it.
  EXPECT_EQ(cache.AcquireRow(8, 0, 4), nullptr);
  EXPECT_EQ(cache.AcquireRow(0, 2, 3), nullptr);
  EXPECT_EQ(cache.AcquireRow(-1, 0, 1), nullptr);
}

// Through an access format the picture converts rows: every take is handed back, so
// after the cache lets go the picture's own rows can be taken again with another span.
TEST(ScanlineCache, ConvertersAndBalancedRowAccess) {
  CRasterImage image;
  ASSERT_TRUE(image.Create(2, 2, PF_PARGB32) == 0);
  ASSERT_TRUE(image.SetAccessFormat(PF_ARGB32, ACCESS_READ_WRITE) == 0);
  ASSERT_FALSE(image.IsDirect());
  for (int y = 0; y < 2; ++y) {
    BYTE* row = nullptr;
    ASSERT_TRUE(image.GetRow(&row, y) == 0);
    const BYTE px[8] = {200, 100, 50, 128, 10, 20, 30, 255};
    for (int i = 0; i < 8; ++i) row[i] = px[i];
    image.ReleaseRow(y);
  }
  {
    CScanlineCache cache(CreateAlphaRowConverter(PF_ARGB32, false), CreateAlphaRowConverter(PF_ARGB32, true));
    ASSERT_TRUE(cache.Attach(image, 2, 0));
    BYTE* row = cache.AcquireRow(0, 0, 2);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[0], 100);  // 200 x 128 / 255, premultiplied
    EXPECT_EQ(cache.AcquireRow(0, 0, 2), row);  // locked twice
    cache.ReleaseRow(0);
    cache.ReleaseRow(0);
    EXPECT_NE(cache.AcquireRow(1, 0, 2), nullptr);  // left locked: detaching hands it back
  }
  BYTE* row = nullptr;
  ASSERT_TRUE(image.AccessRow(&row, 0, 1, 1) == 0);
  image.CommitRow(0);
  ASSERT_TRUE(image.AccessRow(&row, 1, 1, 1) == 0);
  EXPECT_EQ(row[0], 10);
  image.CommitRow(1);
  ASSERT_TRUE(image.GetRow(&row, 0) == 0);
  EXPECT_NEAR(row[0], 200, 2);  // premultiplied and back
  EXPECT_EQ(row[3], 128);
  image.ReleaseRow(0);

  EXPECT_EQ(CreateAlphaRowConverter(PF_RGB24, false), nullptr);
  EXPECT_EQ(CreateAlphaRowConverter(PF_PARGB32, true), nullptr);
  CAlphaRowConverter* grey = CreateAlphaRowConverter(PF_GREY_ALPHA, false);
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(grey->GetBytesPerPixel(), 2);
  delete grey;
}

// A 1-bit picture's row is (width + 7) / 8 bytes: a copy without a converter must not
// read a byte per pixel.
TEST(ScanlineCache, PackedRowsCopyTheirBytesOnly) {
  CRasterImage bits;
  ASSERT_TRUE(bits.Create(20, 2, PF_INDEX1) == 0);
  CScanlineCache cache(nullptr, nullptr);
  ASSERT_TRUE(cache.Attach(bits, 1, 0));
  EXPECT_NE(cache.AcquireRow(1, 0, 20), nullptr);
  cache.ReleaseRow(1);
}

TEST(ByteBuffer, AllocateReserveFree) {
  CByteBuffer buffer;
  EXPECT_EQ(buffer.GetSize(), 0);
  EXPECT_EQ(buffer.Allocate(16), 0);
  BYTE* data = buffer.GetData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(buffer.Reserve(8), 0);
  EXPECT_EQ(buffer.GetData(), data);
  EXPECT_EQ(buffer.Reserve(32), 0);
  EXPECT_EQ(buffer.GetSize(), 32);
  EXPECT_EQ(buffer.Allocate(-1), 101);
  buffer.Free();
  EXPECT_EQ(buffer.GetSize(), 0);
  EXPECT_EQ(buffer.GetData(), nullptr);

  BYTE out[7];
  const BYTE pattern[3] = {1, 2, 3};
  FillWithPattern(out, 7, pattern, 3);
  EXPECT_EQ(out[6], 1);
  EXPECT_EQ(out[5], 3);
  FillWithPattern(out, 7, pattern + 1, 1);
  EXPECT_EQ(out[6], 2);
}

}  // namespace
