/*
 * Checks how CRasterImage hands out pixel rows when the presented pixel layout differs from the
 * stored one. Tests fill storage directly through StoredRow, pick a presentation with an access
 * format, a channel view or a row converter, then take rows with AccessRow or NextRow and give
 * them back with CommitRow or FlushRows. A converted row is a buffer, so a change reaches storage
 * when the row is handed back, and the tests look at storage before and after that moment. Calls
 * report 0 for success, 101 for a rejected request and 110 when there is no row to give; the
 * pointer helpers throw instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/core/PixelWalker.h"
#include "imaging/core/RasterImage.h"

namespace {

using Bytes = std::vector<BYTE>;

// Palette of the indexed images below: entry i is (blue 10 i, green 10 i + 1, red 10 i + 2).
std::vector<RGBQUAD> TestPalette(int entries) {
  // The BYTE casts wrap, so entry 26 starts with 260 - 256 = 4. Since 10 * 128 is a multiple of
  // 256, a 256-entry palette repeats after 128 entries: entry 131 has the same colour as entry 3.
  std::vector<RGBQUAD> palette(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i)
    palette[i] = RGBQUAD{BYTE(10 * i), BYTE(10 * i + 1), BYTE(10 * i + 2), 0};
  return palette;
}

// Addresses storage directly, whatever presentation is set, so a test can compare stored bytes
// with what AccessRow shows. The cast makes the product pointer-sized and keeps the sign of the
// stride.
BYTE* StoredRow(const CRasterImage& image, int y) {
  return image.GetBits() + static_cast<ptrdiff_t>(y) * image.GetStride();
}

// An image of `format` whose stored row 0 begins with `stored` (one row per copy).
void MakeImage(CRasterImage& image, int format, int width, const Bytes& stored, int height = 1) {
  // `stored` must fit in one row; bytes after it are not set here, so tests compare just the part
  // they supplied. A failed ASSERT leaves this helper but not the calling test.
  const CPixelFormat pf(format);
  const int entries = pf.IsIndexed() ? std::min(256, pf.GetColorCount()) : 0;
  const std::vector<RGBQUAD> palette = TestPalette(entries > 0 ? entries : 1);
  ASSERT_TRUE(image.Create(width, height, format, nullptr, entries > 0 ? palette.data() : nullptr, entries) == 0);
  for (int y = 0; y < height; ++y) std::memcpy(StoredRow(image, y), stored.data(), stored.size());
}

// Takes a span, copies `bytes` bytes starting at pixel x, and commits so that the row is not left
// taken. `bytes` counts presented bytes and must not exceed the span. EXPECT is used because
// ASSERT cannot return from a function with a result; the null check then stops the copy after a
// failure.
Bytes Read(CRasterImage& image, int y, size_t bytes, int x = 0, int count = -1) {
  BYTE* row = nullptr;
  EXPECT_TRUE(image.AccessRow(&row, y, x, count) == 0);
  if (row == nullptr) return {};
  Bytes out(row, row + bytes);
  image.CommitRow(y);
  return out;
}

// Overwrites the row from pixel 0 in the presented layout. Storage is to be checked after this
// returns, because the commit is what converts a buffered row back.
void Write(CRasterImage& image, int y, const Bytes& bytes) {
  BYTE* row = nullptr;
  ASSERT_TRUE(image.AccessRow(&row, y) == 0);
  std::memcpy(row, bytes.data(), bytes.size());
  image.CommitRow(y);
}

// Each pair is read, then written, then compared with storage. A read-only pair must instead
// refuse both modes that include writing.
TEST(RowAccess, AccessFormatPairs) {
  struct Case {
    int storage, presented;
    Bytes stored, presentedPixel;  // one pixel
    Bytes written, storedAfter;    // empty: the pair is read-only
  };
  // Colour bytes run blue, green, red, so {0, 0, 255} is pure red. Premultiplying 200 by alpha 128
  // gives 200 * 128 / 255 = 100.4, stored as 100; going back, 100 * 255 / 128 = 199.2 gives 199,
  // so the round trip loses one. Rounding is to nearest: 50 * 255 / 128 = 99.6 comes back as 100.
  // Alpha 0 gives all zeros, and a target with alpha gets 255 when the source has none.
  const Case cases[] = {
      {0, 1, {90}, {90, 255}, {40, 7}, {40}},
      {0, 2, {90}, {90, 90, 90}, {0, 0, 255}, {76}},  // grey of pure red
      {0, 3, {90}, {90, 90, 90, 255}, {255, 0, 0, 9}, {27}},  // grey of pure blue, alpha ignored
      {1, 3, {90, 200}, {90, 90, 90, 200}, {255, 255, 255, 9}, {255, 9}},
      {2, 0, {0, 0, 255}, {76}, {33}, {33, 33, 33}},
      {2, 0, {255, 0, 0}, {27}, {255}, {255, 255, 255}},
      {2, 0, {255, 255, 255}, {255}, {0}, {0, 0, 0}},
      {2, 1, {255, 0, 0}, {27, 255}, {44, 5}, {44, 44, 44}},
      {2, 3, {1, 2, 3}, {1, 2, 3, 255}, {4, 5, 6, 7}, {4, 5, 6}},
      {3, 1, {255, 255, 255, 128}, {255, 128}, {10, 20}, {10, 10, 10, 20}},
      {3, 2, {1, 2, 3, 9}, {1, 2, 3}, {4, 5, 6}, {4, 5, 6, 255}},
      {3, 4, {200, 100, 50, 128}, {100, 50, 25, 128}, {100, 50, 25, 128}, {199, 100, 50, 128}},
      {3, 4, {7, 8, 9, 0}, {0, 0, 0, 0}, {7, 8, 9, 255}, {7, 8, 9, 255}},
      {4, 3, {100, 50, 25, 128}, {199, 100, 50, 128}, {200, 100, 50, 128}, {100, 50, 25, 128}},
      {7, 2, {3}, {30, 31, 32}, {}, {}},
      {7, 3, {3}, {30, 31, 32, 255}, {}, {}},
      {7, 8, {3}, {3, 255}, {4, 77}, {4}},
      {8, 3, {3, 66}, {30, 31, 32, 66}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.storage << " as " << c.presented);
    // Six pixels, so that the pixel loops run past one pixel.
    Bytes row;
    for (int i = 0; i < 6; ++i) row.insert(row.end(), c.stored.begin(), c.stored.end());
    CRasterImage image;
    MakeImage(image, c.storage, 6, row);
    const bool readOnly = c.written.empty();
    ASSERT_TRUE(image.SetAccessFormat(c.presented, readOnly ? ACCESS_READ : ACCESS_READ_WRITE) == 0);
    EXPECT_EQ(image.GetPixelFormat().GetId(), c.presented);
    EXPECT_FALSE(image.IsDirect());
    const Bytes read = Read(image, 0, c.presentedPixel.size() * 6);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(Bytes(read.begin() + i * c.presentedPixel.size(), read.begin() + (i + 1) * c.presentedPixel.size()),
                c.presentedPixel)
          << "pixel " << i;
    if (readOnly) {
      // Storing would need a search from colour to palette index, or would lose the palette
      // reference, so palette colours can be read but not written.
      EXPECT_TRUE(image.SetAccessFormat(c.presented, ACCESS_WRITE) == 101);
      EXPECT_TRUE(image.SetAccessFormat(c.presented, ACCESS_READ_WRITE) == 101);
      continue;
    }
    Bytes written;
    for (int i = 0; i < 6; ++i) written.insert(written.end(), c.written.begin(), c.written.end());
    Write(image, 0, written);
    EXPECT_EQ(Bytes(StoredRow(image, 0), StoredRow(image, 0) + c.storedAfter.size()), c.storedAfter);
    // The sixth pixel shows that source and destination advance by their own pixel sizes. For grey
    // written to RGB, byte 5 of the buffer has to land in stored bytes 15 to 17.
    EXPECT_EQ(Bytes(StoredRow(image, 0) + 5 * c.stored.size(), StoredRow(image, 0) + 6 * c.stored.size()),
              c.storedAfter);
    // Back to the stored format: rows are addressed in memory again.
    ASSERT_TRUE(image.SetAccessFormat(-1, ACCESS_READ_WRITE) == 0);
    EXPECT_TRUE(image.IsDirect());
    EXPECT_EQ(image.GetPixelFormat().GetId(), c.storage);
  }
}

// A refused request must leave the earlier presentation in force, which is why the format and
// IsDirect are checked after the failures.
TEST(RowAccess, RejectedAccessFormats) {
  CRasterImage indexed;
  MakeImage(indexed, PF_INDEX8, 4, {1, 2, 3, 4});
  EXPECT_TRUE(indexed.SetAccessFormat(PF_ARGB32, ACCESS_READ_WRITE) == 101);
  EXPECT_EQ(indexed.GetPixelFormat().GetId(), PF_INDEX8);
  EXPECT_TRUE(indexed.IsDirect());
  // The same pair that failed with write access is accepted for reading, so the mode is part of
  // the check.
  EXPECT_TRUE(indexed.SetAccessFormat(PF_ARGB32, ACCESS_READ) == 0);

  CRasterImage grey;
  MakeImage(grey, PF_GREY8, 4, {1, 2, 3, 4});
  EXPECT_TRUE(grey.SetAccessFormat(PF_INDEX8, ACCESS_READ) == 101);  // not a listed pair
  EXPECT_TRUE(grey.SetAccessFormat(PF_PARGB32, ACCESS_READ) == 101);
  EXPECT_TRUE(grey.SetAccessFormat(17, ACCESS_READ) == 101);
  EXPECT_EQ(grey.GetPixelFormat().GetId(), PF_GREY8);

  // A channel view and an access format are never mixed.
  CRasterImage argb;
  MakeImage(argb, PF_ARGB32, 2, {1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_TRUE(argb.SetChannelView(1, ACCESS_READ_WRITE) == 0);
  EXPECT_TRUE(argb.SetAccessFormat(PF_RGB24, ACCESS_READ) == 101);
  EXPECT_TRUE(argb.SetAccessFormat(-1, ACCESS_READ) == 0);  // succeeds and keeps the view
  EXPECT_EQ(argb.GetChannelViewCode(), 1);
  // The view has to be removed before an access format can be set; the reverse order is refused a
  // few lines below.
  ASSERT_TRUE(argb.SetChannelView(kNoChannelView, ACCESS_READ_WRITE) == 0);
  ASSERT_TRUE(argb.SetAccessFormat(PF_RGB24, ACCESS_READ_WRITE) == 0);
  EXPECT_TRUE(argb.SetChannelView(1, ACCESS_READ_WRITE) == 101);
  EXPECT_EQ(argb.GetPixelFormat().GetId(), PF_RGB24);
}


TEST(RowAccess, OneBitRowsPresentedAsIndices) {
  CRasterImage mono;
  MakeImage(mono, PF_INDEX1, 16, {0xB2, 0x41}, 6);
  ASSERT_TRUE(mono.SetAccessFormat(PF_INDEX8, ACCESS_READ) == 0);
  // The highest bit is the leftmost pixel: 0xB2 is 10110010 and 0x41 is 01000001. Row 5 is the
  // last of six, so the row offset is tested too.
  EXPECT_EQ(Read(mono, 5, 16), (Bytes{1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1}));

  // Two pixels from x = 3 make a buffer of the whole first byte; the pointer is 3 in.
  BYTE* p = nullptr;
  int offset = -1;
  // A converted buffer has one byte per pixel, so the reported bit offset is 0 and the pointer
  // itself carries the position. Reading p[-3] to p[4] is valid here because the span was widened
  // to pixels 0 to 7.
  ASSERT_TRUE(mono.AccessRow(&p, 5, 3, 2, &offset) == 0);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(Bytes(p - 3, p + 5), (Bytes{1, 0, 1, 1, 0, 0, 1, 0}));
  mono.CommitRow(5);

  // Write mode: the widened pixels read as 0 and are written back as 0.
  ASSERT_TRUE(mono.SetAccessFormat(PF_INDEX8, ACCESS_WRITE) == 0);
  ASSERT_TRUE(mono.AccessRow(&p, 5, 3, 2) == 0);
  EXPECT_EQ(Bytes(p - 3, p + 5), (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
  // p[1] is pixel 4, whose bit is 0x80 >> 4 = 0x08. The other seven pixels of the byte were never
  // loaded in this mode, so 0x08 is all that remains; the second byte lies outside the widened
  // span.
  p[0] = 0, p[1] = 1;
  mono.CommitRow(5);
  EXPECT_EQ(StoredRow(mono, 5)[0], 0x08);
  EXPECT_EQ(StoredRow(mono, 5)[1], 0x41);

  // Read and write: the rest of the byte keeps its pixels.
  ASSERT_TRUE(mono.SetAccessFormat(PF_INDEX8, ACCESS_READ_WRITE) == 0);
  // Row 4 still holds 0xB2, as the write above touched row 5. Clearing pixel 3 and setting pixel 4
  // turns 10110010 into 10101010, which is 0xAA.
  ASSERT_TRUE(mono.AccessRow(&p, 4, 3, 2) == 0);
  p[0] = 0, p[1] = 1;
  mono.CommitRow(4);
  EXPECT_EQ(StoredRow(mono, 4)[0], 0xAA);
  EXPECT_EQ(StoredRow(mono, 4)[1], 0x41);

  // Palette colours (read only): entry 1 is (10, 11, 12), entry 0 (0, 1, 2).
  ASSERT_TRUE(mono.SetAccessFormat(PF_ARGB32, ACCESS_READ) == 0);
  EXPECT_EQ(Read(mono, 0, 8), (Bytes{10, 11, 12, 255, 0, 1, 2, 255}));
  ASSERT_TRUE(mono.SetAccessFormat(PF_RGB24, ACCESS_READ) == 0);
  // Pixels 7 and 8 lie in different bytes, so the span crosses a byte boundary. Both bits are 0.
  EXPECT_EQ(Read(mono, 0, 6, 7, 2), (Bytes{0, 1, 2, 0, 1, 2}));
}

// The view shares storage with `mono`, and its pixel 0 is bit 3 of the first byte. Conversion has
// to add that offset on loading and on storing.
TEST(RowAccess, ViewsStartingInsideAByte) {
  CRasterImage mono;
  MakeImage(mono, PF_INDEX1, 16, {0xB2, 0x41}, 2);
  CRasterImage view;
  ASSERT_TRUE(view.CreateView(mono, RECT{3, 0, 16, 2}, false) == 0);
  ASSERT_EQ(view.GetPixelOffset(), 3);
  ASSERT_TRUE(view.SetAccessFormat(PF_INDEX8, ACCESS_READ_WRITE) == 0);
  EXPECT_EQ(Read(view, 1, 13), (Bytes{1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1}));
  BYTE* p = nullptr;
  // Pixel 0 of the view is mask 0x10 of the stored byte, so clearing it turns 0xB2 into 0xA2. The
  // three bits left of the view belong to the parent image and must survive.
  ASSERT_TRUE(view.AccessRow(&p, 1, 0, 1) == 0);
  p[0] = 0;
  view.CommitRow(1);
  EXPECT_EQ(StoredRow(mono, 1)[0], 0xA2);
  EXPECT_EQ(StoredRow(mono, 1)[1], 0x41);
  EXPECT_EQ(StoredRow(mono, 0)[0], 0xB2);
  // A direct view reports where its first pixel sits in the byte.
  CRasterImage direct;
  ASSERT_TRUE(direct.CreateView(mono, RECT{3, 0, 16, 2}, false) == 0);
  int offset = -1;
  // Pixel 2 of the view is stored pixel 3 + 2 = 5. Without a buffer the pointer can name just the
  // byte, so the caller needs the offset to find the bit.
  ASSERT_TRUE(direct.AccessRow(&p, 0, 2, 1, &offset) == 0);
  EXPECT_EQ(offset, 5);
  EXPECT_EQ(p, StoredRow(mono, 0));
}

// The high half of a byte is the left pixel: 0x3A holds 3, then 10. With five pixels, the low half
// of the third byte is padding.
TEST(RowAccess, FourBitRows) {
  CRasterImage image;
  MakeImage(image, PF_INDEX4, 5, {0x3A, 0x5C, 0x70});
  ASSERT_TRUE(image.SetAccessFormat(PF_INDEX8, ACCESS_READ_WRITE) == 0);
  EXPECT_EQ(Read(image, 0, 5), (Bytes{3, 10, 5, 12, 7}));
  BYTE* p = nullptr;
  // Pixel 1 is the low half of its byte, so the span is widened to include pixel 0, readable at
  // p[-1]. Storing 9 gives 0x39, with the neighbour's 3 kept.
  ASSERT_TRUE(image.AccessRow(&p, 0, 1, 1) == 0);
  EXPECT_EQ(p[-1], 3);
  p[0] = 9;
  image.CommitRow(0);
  EXPECT_EQ(Bytes(StoredRow(image, 0), StoredRow(image, 0) + 3), (Bytes{0x39, 0x5C, 0x70}));
  ASSERT_TRUE(image.SetAccessFormat(PF_RGB24, ACCESS_READ) == 0);
  // Starting at the odd pixel 3, the indices are 12 and 7, taken from two different bytes.
  EXPECT_EQ(Read(image, 0, 6, 3, 2), (Bytes{120, 121, 122, 70, 71, 72}));
  ASSERT_TRUE(image.SetAccessFormat(PF_ARGB32, ACCESS_READ) == 0);
  EXPECT_EQ(Read(image, 0, 4, 1, 1), (Bytes{90, 91, 92, 255}));
}

int g_copies = 0;
// Load converter for RGB rows; `count` is in pixels, hence the factor of 3. The counter is a
// global, so a test must reset it before counting.
void CountingCopy(const CRasterImage*, BYTE* destination, const BYTE* source, int count) {
  ++g_copies;
  std::memcpy(destination, source, static_cast<size_t>(count) * 3);
}

// Three rows of four RGB pixels in `raw` (12 bytes a row), presented as ARGB.
void AttachAsArgb(CRasterImage& image, BYTE* raw) {
  ASSERT_TRUE(image.AttachBits(PF_RGB24, 4, 3, raw, 12) == 0);
  ASSERT_TRUE(image.SetAccessFormat(PF_ARGB32, ACCESS_READ_WRITE) == 0);
}

// Follows the lock count of a row: repeated takes of one span share a buffer, and the commit that
// brings the count to zero stores it.
TEST(RowAccess, TakingARowTwiceAndTheSpareBuffer) {
  BYTE raw[3 * 12] = {};
  CRasterImage image;
  AttachAsArgb(image, raw);
  BYTE* first = nullptr;
  BYTE* again = nullptr;
  ASSERT_TRUE(image.AccessRow(&first, 1, 1, 2) == 0);
  ASSERT_TRUE(image.AccessRow(&again, 1, 1, 2) == 0);
  EXPECT_EQ(first, again);
  BYTE* other = nullptr;
  EXPECT_TRUE(image.AccessRow(&other, 1, 0, -1) == 101);  // another span: the first take stays
  EXPECT_EQ(other, nullptr);
  // The buffer begins at pixel 1, so first[0] is that pixel's blue byte, stored at 12 + 3. The
  // first commit merely lowers the count from 2 to 1, which is why storage still shows 0.
  first[0] = 7;
  image.CommitRow(1);
  EXPECT_EQ(raw[12 + 3], 0);
  image.CommitRow(1);
  EXPECT_EQ(raw[12 + 3], 7);
  image.CommitRow(1);  // not taken: nothing happens
  image.CommitRow(-1);
  image.CommitRow(3);

  // A row-by-row pass reuses the one spare buffer.
  ASSERT_TRUE(image.AccessRow(&first, 0) == 0);
  image.CommitRow(0);
  ASSERT_TRUE(image.AccessRow(&again, 2) == 0);
  EXPECT_EQ(first, again);
  // Byte 4 of the buffer is blue of pixel 1 in four-byte pixels; in storage with three-byte pixels
  // that is byte 3 of the row.
  again[4] = 5;
  // FlushRows hands a row back whatever its lock count.
  ASSERT_TRUE(image.AccessRow(&again, 2) == 0);
  image.FlushRows();
  EXPECT_EQ(raw[24 + 3], 5);

  // Changing the presentation writes taken rows back first.
  ASSERT_TRUE(image.AccessRow(&first, 0) == 0);
  first[8] = 6;
  ASSERT_TRUE(image.SetAccessFormat(-1, ACCESS_READ_WRITE) == 0);
  EXPECT_EQ(raw[6], 6);
  ASSERT_TRUE(image.SetAccessFormat(PF_ARGB32, ACCESS_READ_WRITE) == 0);
  ASSERT_TRUE(image.AccessRow(&first, 2) == 0);
  first[0] = 4;
  // Reset also stores rows that are still taken before it lets go of `raw`.
  image.Reset();
  EXPECT_EQ(raw[24], 4);

  // The load converter runs once per take of a free row, not per repeated take.
  g_copies = 0;
  ASSERT_TRUE(image.AttachBits(PF_RGB24, 4, 3, raw, 12) == 0);
  ASSERT_TRUE(image.SetRowConverters(CountingCopy, nullptr, ACCESS_READ) == 0);
  ASSERT_TRUE(image.AccessRow(&first, 0) == 0);
  ASSERT_TRUE(image.AccessRow(&again, 0) == 0);
  EXPECT_EQ(g_copies, 1);
}

// NextRow acts as a cursor: it commits the row given out before, unless told not to, and takes the
// next one.
TEST(RowAccess, SequentialWriter) {
  BYTE raw[3 * 12] = {};
  CRasterImage image;
  AttachAsArgb(image, raw);
  BYTE* row = nullptr;
  for (int y = 0; y < 3; ++y) {
    ASSERT_TRUE(image.NextRow(&row) == 0) << y;
    row[0] = static_cast<BYTE>(y + 1);
    // The row before is handed back by this call; this one is still out.
    if (y > 0) { EXPECT_EQ(raw[12 * (y - 1)], y); }
    EXPECT_EQ(raw[12 * y], 0);
  }
  // After the last row the call fails and clears the pointer, so a stale row cannot be written by
  // mistake.
  EXPECT_TRUE(image.NextRow(&row) == 110);
  EXPECT_EQ(row, nullptr);
  CRasterImage copy;
  copy = image;
  EXPECT_TRUE(copy.NextRow(&row) == 110);  // the writer's position is copied
  image.FlushRows();
  EXPECT_EQ(raw[24], 3);

  // Reset starts again at row 0; without hand-back rows stay taken.
  image.Reset();
  AttachAsArgb(image, raw);
  for (int y = 0; y < 3; ++y) {
    ASSERT_TRUE(image.NextRow(&row, 0, -1, nullptr, false) == 0);
    row[0] = 9;
  }
  // The 1 from the first pass is still there because all three new rows remain buffered. FlushRows
  // then stores them together.
  EXPECT_EQ(raw[0], 1);
  image.FlushRows();
  EXPECT_EQ(raw[0], 9);
  EXPECT_EQ(raw[24], 9);
}

// A view shows selected bytes of each pixel, and writing through it must leave the other bytes
// alone.
TEST(RowAccess, ChannelViews) {
  struct Case {
    int storage, code, presented;
    Bytes stored, shown, written, storedAfter;
  };
  // As the rows show, codes 0 to 2 select blue, green and red, 3 alpha, 4 grey and 5 the index.
  // Code -3 selects the three colour bytes together and is presented as RGB.
  const Case cases[] = {
      {1, 4, 0, {90, 200}, {90}, {5}, {5, 200}},
      {1, 3, 0, {90, 200}, {200}, {5}, {90, 5}},
      {8, 3, 0, {3, 66}, {66}, {5}, {3, 5}},
      {8, 5, 7, {3, 66}, {3}, {5}, {5, 66}},
      {2, 0, 0, {1, 2, 3}, {1}, {9}, {9, 2, 3}},
      {2, 1, 0, {1, 2, 3}, {2}, {9}, {1, 9, 3}},
      {2, 2, 0, {1, 2, 3}, {3}, {9}, {1, 2, 9}},
      {3, 0, 0, {1, 2, 3, 4}, {1}, {9}, {9, 2, 3, 4}},
      {3, 1, 0, {1, 2, 3, 4}, {2}, {9}, {1, 9, 3, 4}},
      {3, 2, 0, {1, 2, 3, 4}, {3}, {9}, {1, 2, 9, 4}},
      {3, 3, 0, {1, 2, 3, 4}, {4}, {9}, {1, 2, 3, 9}},
      {3, -3, 2, {1, 2, 3, 4}, {1, 2, 3}, {7, 8, 9}, {7, 8, 9, 4}},  // alpha kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "storage " << c.storage << " code " << c.code);
    // Six pixels: one step of four and two left over.
    Bytes row;
    for (int i = 0; i < 6; ++i) row.insert(row.end(), c.stored.begin(), c.stored.end());
    CRasterImage image;
    MakeImage(image, c.storage, 6, row);
    ASSERT_TRUE(image.SetChannelView(c.code, ACCESS_READ_WRITE) == 0);
    EXPECT_EQ(image.GetChannelViewCode(), c.code);
    EXPECT_EQ(image.GetPixelFormat().GetId(), c.presented);
    Bytes expected, written, after;
    for (int i = 0; i < 6; ++i) {
      expected.insert(expected.end(), c.shown.begin(), c.shown.end());
      written.insert(written.end(), c.written.begin(), c.written.end());
      after.insert(after.end(), c.storedAfter.begin(), c.storedAfter.end());
    }
    EXPECT_EQ(Read(image, 0, expected.size()), expected);
    Write(image, 0, written);
    EXPECT_EQ(Bytes(StoredRow(image, 0), StoredRow(image, 0) + after.size()), after);
    ASSERT_TRUE(image.SetChannelView(kNoChannelView, ACCESS_READ_WRITE) == 0);
    EXPECT_EQ(image.GetPixelFormat().GetId(), c.storage);
    EXPECT_TRUE(image.IsDirect());
  }
}

// SetChannel takes a selection, not a view code, and resolves it by the stored format. Selection 5
// means colour: it becomes code -3 for ARGB, 4 for grey with alpha and 5 for indices with alpha,
// and removes the view for RGB. Selection 6 removes a view, and 7 asks for indices.
TEST(RowAccess, ChannelSelections) {
  CRasterImage rgb;
  MakeImage(rgb, PF_RGB24, 2, {1, 2, 3, 4, 5, 6});
  EXPECT_TRUE(rgb.SetChannelView(3, ACCESS_READ) == 101);  // RGB has no alpha byte
  ASSERT_TRUE(rgb.SetChannel(2, ACCESS_READ_WRITE) == 0);
  EXPECT_EQ(Read(rgb, 0, 2), (Bytes{3, 6}));
  // The colour of RGB is the whole pixel: the view goes away.
  ASSERT_TRUE(rgb.SetChannel(5, ACCESS_READ_WRITE) == 0);
  EXPECT_EQ(rgb.GetChannelViewCode(), kNoChannelView);
  EXPECT_EQ(rgb.GetPixelFormat().GetId(), PF_RGB24);
  EXPECT_TRUE(rgb.IsDirect());
  for (int bad : {-1, 8, 100}) EXPECT_TRUE(rgb.SetChannel(bad, ACCESS_READ) == 101) << bad;
  EXPECT_TRUE(rgb.SetChannel(7, ACCESS_READ) == 101);  // no indices

  CRasterImage argb;
  MakeImage(argb, PF_ARGB32, 1, {1, 2, 3, 4});
  ASSERT_TRUE(argb.SetChannel(5, ACCESS_READ_WRITE) == 0);
  EXPECT_EQ(argb.GetChannelViewCode(), -3);
  EXPECT_EQ(argb.GetPixelFormat().GetId(), PF_RGB24);
  ASSERT_TRUE(argb.SetChannel(3, ACCESS_READ_WRITE) == 0);  // one view replaces another
  EXPECT_EQ(Read(argb, 0, 1), Bytes{4});
  ASSERT_TRUE(argb.SetChannel(6, ACCESS_READ_WRITE) == 0);
  EXPECT_EQ(argb.GetPixelFormat().GetId(), PF_ARGB32);
  // Removing a view that is not there leaves an access format alone.
  ASSERT_TRUE(argb.SetAccessFormat(PF_RGB24, ACCESS_READ) == 0);
  // The requested read-write mode must not leak into the access format either, so the mode is
  // checked to be still ACCESS_READ.
  ASSERT_TRUE(argb.SetChannel(6, ACCESS_READ_WRITE) == 0);
  EXPECT_EQ(argb.GetPixelFormat().GetId(), PF_RGB24);
  EXPECT_EQ(argb.GetAccessMode(), ACCESS_READ);

  CRasterImage indexAlpha;
  MakeImage(indexAlpha, PF_INDEX_ALPHA, 1, {3, 66});
  ASSERT_TRUE(indexAlpha.SetChannel(7, ACCESS_READ) == 0);
  EXPECT_EQ(indexAlpha.GetPixelFormat().GetId(), PF_INDEX8);
  ASSERT_TRUE(indexAlpha.SetChannel(5, ACCESS_READ) == 0);  // colour of indexed images: the indices
  EXPECT_EQ(indexAlpha.GetChannelViewCode(), 5);

  CRasterImage greyAlpha;
  MakeImage(greyAlpha, PF_GREY_ALPHA, 1, {90, 200});
  ASSERT_TRUE(greyAlpha.SetChannel(5, ACCESS_READ) == 0);
  EXPECT_EQ(greyAlpha.GetChannelViewCode(), 4);
  EXPECT_EQ(Read(greyAlpha, 0, 1), Bytes{90});

  CRasterImage mono;
  // One-bit pixels have no byte of their own that a view could point at, so even the index
  // selection is refused.
  MakeImage(mono, PF_INDEX1, 8, {0});
  EXPECT_TRUE(mono.SetChannel(0, ACCESS_READ) == 101);
  EXPECT_TRUE(mono.SetChannel(7, ACCESS_READ) == 101);
}

TEST(RowAccess, SetPixelPerPresentedFormat) {
  const std::vector<RGBQUAD> palette = TestPalette(256);
  struct Case {
    int format, x;
    CColorValue color;
    Bytes before, after;
  };
  // CColorValue takes red, green, blue, alpha, while storage starts with blue. For one bit, x = 6
  // is mask 0x02, so 0x81 becomes 0x83. Colour (102, 101, 100) is entry 10 and fills the low half:
  // 0x30 becomes 0x3A. In the 256-entry cases entries 3 and 131 match equally, and the lower index
  // is expected.
  const Case cases[] = {
      {0, 1, CColorValue(255, 0, 0, 255), {1, 1}, {1, 76}},
      {1, 0, CColorValue(0, 0, 255, 128), {0, 0}, {27, 128}},
      {2, 1, CColorValue(200, 100, 50, 255), {0, 0, 0, 0, 0, 0}, {0, 0, 0, 50, 100, 200}},
      {3, 0, CColorValue(200, 100, 50, 128), {0, 0, 0, 0}, {50, 100, 200, 128}},
      {4, 0, CColorValue(200, 100, 50, 128), {0, 0, 0, 0}, {25, 50, 100, 128}},
      {5, 6, CColorValue(12, 11, 10, 255, 2, palette.data()), {0x81}, {0x83}},
      {5, 0, CColorValue(2, 1, 0, 255, 2, palette.data()), {0x81}, {0x01}},
      {6, 1, CColorValue(102, 101, 100, 255, 16, palette.data()), {0x30}, {0x3A}},  // pixel 0 kept
      {6, 0, CColorValue(52, 51, 50, 255, 16, palette.data()), {0x3A}, {0x5A}},
      {7, 1, CColorValue(32, 31, 30, 255, 256, palette.data()), {0, 0}, {0, 3}},
      {8, 0, CColorValue(32, 31, 30, 9, 256, palette.data()), {0, 0}, {3, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " x " << c.x);
    CRasterImage image;
    // Two rows are made and just the second is written, so a wrong row offset would show up as a
    // change in row 0.
    MakeImage(image, c.format, 8, c.before, 2);
    ASSERT_TRUE(image.SetPixel(c.x, 1, c.color) == 0);
    EXPECT_EQ(Bytes(StoredRow(image, 1), StoredRow(image, 1) + c.after.size()), c.after);
    EXPECT_EQ(Bytes(StoredRow(image, 0), StoredRow(image, 0) + c.before.size()), c.before);
  }

  // Through an access format the pixel is converted and handed back at once.
  CRasterImage rgb;
  MakeImage(rgb, PF_RGB24, 2, {0, 0, 0, 0, 0, 0});
  ASSERT_TRUE(rgb.SetAccessFormat(PF_GREY8, ACCESS_READ_WRITE) == 0);
  ASSERT_TRUE(rgb.SetPixel(1, 0, CColorValue(80, 80, 80, 255)) == 0);
  EXPECT_EQ(Bytes(StoredRow(rgb, 0), StoredRow(rgb, 0) + 6), (Bytes{0, 0, 0, 80, 80, 80}));

  // One bit of a view that starts inside a byte.
  CRasterImage mono;
  MakeImage(mono, PF_INDEX1, 16, {0x00, 0x00});
  CRasterImage view;
  ASSERT_TRUE(view.CreateView(mono, RECT{3, 0, 16, 1}, false) == 0);
  // View pixel 6 is stored pixel 3 + 6 = 9, the second bit of the second byte, mask 0x40.
  ASSERT_TRUE(view.SetPixel(6, 0, CColorValue(12, 11, 10, 255, 2, palette.data())) == 0);
  EXPECT_EQ(StoredRow(mono, 0)[1], 0x40);  // pixel 9 of the stored row

  EXPECT_TRUE(rgb.SetPixel(2, 0, CColorValue(0, 0, 0, 255)) == 101);
  EXPECT_TRUE(rgb.SetPixel(0, -1, CColorValue(0, 0, 0, 255)) == 101);
  CRasterImage empty;
  EXPECT_TRUE(empty.SetPixel(0, 0, CColorValue(0, 0, 0, 255)) == 110);
}

TEST(RowAccess, PointerHelpersThrowFailures) {
  BYTE raw[2 * 12] = {};
  CRasterImage image;
  ASSERT_TRUE(image.AttachBits(PF_RGB24, 4, 2, raw, 12) == 0);
  EXPECT_EQ(image.GetRowFast(1), raw + 12);
  // The row comes first, then the column: 12 bytes for row 1 plus 2 pixels of 3 bytes make 18.
  EXPECT_EQ(image.GetPixelPointer(1, 2, 1), raw + 18);
  EXPECT_THROW(image.GetPixelPointer(2, 0, -1), CMException);
  ASSERT_TRUE(image.SetAccessFormat(PF_ARGB32, ACCESS_READ_WRITE) == 0);
  // With an access format set, this pointer leads to a buffer, so ReleaseRow is needed before the
  // change shows in `raw`.
  BYTE* row = image.GetRowFast(1);
  ASSERT_NE(row, nullptr);
  row[4] = 8;
  image.ReleaseRow(1);
  EXPECT_EQ(raw[15], 8);
  EXPECT_THROW(image.GetRowFast(5), CMException);
}

// The walker steps through memory without taking rows, so it accepts images whose presented bytes
// exist in storage, including channel views, and refuses converted ones.
TEST(RowAccess, PixelWalkerAttach) {
  CRasterImage rgb;
  MakeImage(rgb, PF_RGB24, 4, Bytes(12, 0), 3);
  CPixelWalker walker;
  ASSERT_TRUE(walker.Attach(rgb) == 0);
  EXPECT_EQ(walker.GetFirstRow(), rgb.GetBits());
  EXPECT_EQ(walker.GetLastRow(), rgb.GetBits() + 2 * rgb.GetStride());
  EXPECT_EQ(walker.GetRow(), walker.GetFirstRow());
  EXPECT_EQ(walker.GetColumn(), 0);
  EXPECT_EQ(walker.GetStride(), rgb.GetStride());
  EXPECT_EQ(walker.GetRowBytes(), 12);
  // The step is a fixed-point ratio of stored to presented pixel size, where 32768 means 1.
  EXPECT_EQ(walker.GetStep(), 32768);

  CRasterImage argb;
  MakeImage(argb, PF_ARGB32, 5, Bytes(20, 0), 2);
  ASSERT_TRUE(argb.SetChannel(2, ACCESS_READ) == 0);
  ASSERT_TRUE(walker.Attach(argb) == 0);
  // The first row pointer is moved to the red byte of pixel 0. Presented pixels are one byte and
  // lie four bytes apart, hence the step of 4 below.
  EXPECT_EQ(walker.GetFirstRow(), argb.GetBits() + 2);
  EXPECT_EQ(walker.GetLastRow(), argb.GetBits() + argb.GetStride() + 2);
  EXPECT_EQ(walker.GetRowBytes(), 5);
  EXPECT_EQ(walker.GetStep(), 4 * 32768);
  ASSERT_TRUE(argb.SetChannel(5, ACCESS_READ) == 0);
  ASSERT_TRUE(walker.Attach(argb) == 0);
  // 32 stored bits per 24 shown give 43690.67, rounded up to 43691. Three such steps make 131073,
  // just over 4 * 32768, whereas three steps of 43690 would fall short of the next pixel.
  EXPECT_EQ(walker.GetStep(), (32 * 32768 + 23) / 24);
  EXPECT_EQ(walker.GetRowBytes(), 15);

  // The channel view must go first, since an access format is refused while one is set.
  ASSERT_TRUE(argb.SetChannel(6, ACCESS_READ) == 0);
  ASSERT_TRUE(argb.SetAccessFormat(PF_RGB24, ACCESS_READ) == 0);
  EXPECT_TRUE(walker.Attach(argb) == 101);
  CRasterImage mono;
  MakeImage(mono, PF_INDEX1, 16, {0, 0});
  CRasterImage view;
  ASSERT_TRUE(view.CreateView(mono, RECT{3, 0, 16, 1}, false) == 0);
  // The view starts at bit 3, a position that a byte pointer cannot express.
  EXPECT_TRUE(walker.Attach(view) == 101);
  EXPECT_TRUE(walker.Attach(CRasterImage()) == 101);
}

}  // namespace
