/*
 * Exercises raster images from creation through attaching, viewing, sharing, copying, palette
 * changes and drawing, with 0 as the result of a call that succeeded. Pixels come from a global
 * memory block that images share by reference and lock counts, or from a caller's buffer that has
 * no block. Two small readers turn a coordinate into a byte or a sub-byte value, and most checks
 * go through them, while a DIB builder and a 32-bit drawing surface supply input and output for
 * the attach and draw tests. Row converters add another path, where writes reach the pixels when a
 * taken row is handed back.
 */
#include "imaging/core/RasterImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/core/PackedDib.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdiobject.h"
#include "platform/kernel/globalmem.h"

namespace {

// Row 0 is the top row, and created images have a negative stride, so the offset must stay signed:
// y = 2 with a stride of -32 gives -64. The pixel offset of a view is not added, so the address is
// exact for pixels of whole bytes.
const BYTE* Pixel(const CRasterImage& image, int x, int y) {
  return image.GetBits() + static_cast<ptrdiff_t>(y) * image.GetStride() + x * image.GetStorageBitsPerPixel() / 8;
}

// The value of pixel x of a 1- or 4-bit row (the first byte of wider pixels).
int SubBytePixel(const CRasterImage& image, int x, int y) {
  const int bpp = image.GetStorageBitsPerPixel();
  if (bpp >= 8) return Pixel(image, x, y)[0];
  // Views may start inside a byte, so their pixel offset is added before the byte and the shift
  // are worked out. With 1 bit per pixel, x = 0 and offset 3 give bit 3 of byte 0.
  const int bit = (x + image.GetPixelOffset()) * bpp;
  const BYTE byte = image.GetBits()[static_cast<ptrdiff_t>(y) * image.GetStride() + bit / 8];
  // The leftmost pixel sits in the highest bits. For 4-bit pixel 1, bit is 4, the shift is 8 - 4 -
  // 4 = 0 and the mask 15 leaves the low nibble; pixel 0 shifts by 4 instead.
  return (byte >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1);
}

// An image without pixels must still answer queries: its format id is -1, its channel view code is
// -2, and it counts as direct because no row converters are set.
TEST(RasterImage, EmptyState) {
  CRasterImage image;
  EXPECT_FALSE(image.IsValid());
  EXPECT_EQ(image.GetPixelFormat().GetId(), -1);
  EXPECT_EQ(image.GetChannelViewCode(), -2);
  EXPECT_EQ(image.GetAccessMode(), 2);
  EXPECT_TRUE(image.IsDirect());
  EXPECT_TRUE(image.GetMemoryBlock().IsEmpty());
}

TEST(RasterImage, CreatorsOfEveryFormat) {
  const CColorValue fill(200, 100, 50, 128);  // red 200, green 100, blue 50, alpha 128
  struct Case {
    int format, bpp, paletteSize;
    DWORD constantMask;
    std::vector<BYTE> firstPixel;
  };
  // The weights add up to 256, so the shift by 8 keeps white at 255. Here 15400 + 15100 + 1400 =
  // 31900, and 31900 >> 8 is 124.
  const int grey = (77 * 200 + 151 * 100 + 28 * 50) >> 8;
  // Formats without stored alpha report 0xFF000000 as their constant mask, and those with alpha
  // report 0. Format 4 expects colours multiplied by alpha with the fraction dropped: 50, 100 and
  // 200 at alpha 128 become 25, 50 and 100.
  const Case cases[] = {
      {0, 8, 256, 0xFF000000u, {BYTE(grey)}},
      {1, 16, 256, 0, {BYTE(grey), 128}},
      {2, 24, 0, 0xFF000000u, {50, 100, 200}},
      {3, 32, 0, 0, {50, 100, 200, 128}},
      {4, 32, 0, 0, {BYTE(50 * 128 / 255), BYTE(100 * 128 / 255), BYTE(200 * 128 / 255), 128}},
      {5, 1, 2, 0xFF000000u, {}},  // indexed: the nearest entry of the default palette
      {6, 4, 16, 0xFF000000u, {}},
      {7, 8, 256, 0xFF000000u, {}},
      {8, 16, 256, 0, {}},
  };
  for (const Case& c : cases) {
    CRasterImage image;
    ASSERT_TRUE(image.Create(10, 3, c.format, &fill) == 0) << c.format;
    EXPECT_EQ(image.GetStorageFormat().GetId(), c.format);
    EXPECT_EQ(image.GetPixelFormat().GetId(), c.format);
    EXPECT_EQ(image.GetStorageBitsPerPixel(), c.bpp);
    // Rows are stored bottom-up and padded to 4 bytes, hence the minus sign. Ten 24-bit pixels
    // take 30 bytes, so the stride is -32.
    EXPECT_EQ(image.GetStride(), -DibRowBytes(10, c.bpp));
    EXPECT_EQ(image.GetPaletteSize(), c.paletteSize) << c.format;
    EXPECT_EQ(image.GetConstantMask(), c.constantMask);
    EXPECT_FALSE(image.GetMemoryBlock().IsEmpty());
    const RECT placement = image.GetRect();
    EXPECT_EQ(placement.right, 10);
    EXPECT_EQ(placement.bottom, 3);
    if (c.format >= 5) {
      const int index = FindNearestColorExhaustive(200, 100, 50, GetDefaultPalette(c.paletteSize), c.paletteSize, 4);
      // Pixels 0 and 9 of the last row are read because in a 1-bit row pixel 9 falls into the
      // second byte, so a fill that stopped after one byte would show here.
      for (int x : {0, 9}) EXPECT_EQ(SubBytePixel(image, x, 2), index) << c.format;
      if (c.format == 8) {
        EXPECT_EQ(Pixel(image, 9, 2)[1], 128);
      }
      continue;
    }
    for (size_t i = 0; i < c.firstPixel.size(); ++i) {
      EXPECT_EQ(Pixel(image, 0, 0)[i], c.firstPixel[i]) << c.format << " byte " << i;
      EXPECT_EQ(Pixel(image, c.bpp >= 8 ? 9 : 0, 2)[i], c.firstPixel[i]) << c.format << " byte " << i;
    }
  }
  // A zero width, an unknown format number and a negative height are each refused with 101, and
  // the image stays invalid.
  CRasterImage bad;
  EXPECT_TRUE(bad.Create(0, 3, 2) == 101);
  EXPECT_TRUE(bad.Create(3, 3, 9) == 101);
  EXPECT_TRUE(bad.Create(3, -1, 5) == 101);
  EXPECT_FALSE(bad.IsValid());
}

TEST(RasterImage, CreateAgainWithSameSizeKeepsPixels) {
  CRasterImage image;
  const CColorValue red(RGB(255, 0, 0));
  const CColorValue blue(RGB(0, 0, 255));
  ASSERT_TRUE(image.CreateRgb(4, 4, &red) == 0);
  BYTE* bits = image.GetBits();
  // The same size and format again keeps the existing buffer and ignores the fill colour, so the
  // red byte at index 2 is still 255. A caller who wants new contents has to fill the image
  // explicitly.
  ASSERT_TRUE(image.CreateRgb(4, 4, &blue) == 0);
  EXPECT_EQ(image.GetBits(), bits);
  EXPECT_EQ(Pixel(image, 0, 0)[2], 255);
  // One more column forces new pixels, and this time the fill applies: byte 0, the blue one, is
  // 255.
  ASSERT_TRUE(image.CreateRgb(5, 4, &blue) == 0);
  EXPECT_EQ(Pixel(image, 0, 0)[0], 255);
}

// A packed DIB in a global block, with `used` table entries.
CMemoryBlock MakeDib(int width, int height, int bits, int used, const RGBQUAD* table, int tableEntries,
                     int64_t cutBytes = 0) {
  const int64_t rows = DibRowBytes(width, bits) * height;
  // The header takes 40 bytes and each table entry 4. cutBytes shortens the block without touching
  // the header, which yields a DIB whose header promises more rows than the block holds.
  const int64_t size = 40 + 4 * tableEntries + rows - cutBytes;
  CMemoryBlock block = CMemoryBlock::Allocate(static_cast<SIZE_T>(size));
  auto* base = static_cast<BYTE*>(GlobalLock(block.GetHandle()));
  // Zeroing leaves the compression field at BI_RGB, and the positive height set below makes the
  // rows bottom-up.
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = WORD(bits);
  // The count in the header is independent of the entries really written, so a test can claim
  // 100000 colours while supplying 16.
  h.biClrUsed = DWORD(used);
  std::memcpy(base, &h, sizeof h);
  if (tableEntries > 0) std::memcpy(base + 40, table, 4 * static_cast<size_t>(tableEntries));
  GlobalUnlock(block.GetHandle());
  return block;
}

TEST(RasterImage, AttachingDibsDerivesFormatAndPalette) {
  std::vector<RGBQUAD> ramp(GetGreyRamp(), GetGreyRamp() + 256);
  struct Case {
    int bits, used, tableEntries, forced, expectedFormat, expectedPaletteSize;
    bool greyRampShared;
  };
  // Without a forced format (-1) the table decides: a full grey ramp beside 16-bit pixels gives
  // format 1, while 16 grey entries with 8-bit pixels stay indexed as format 7. Forcing format 0
  // on that same short table replaces it by the shared 256-entry ramp.
  const Case cases[] = {
      {16, 256, 256, -1, 1, 256, false},  // grey table: grey with alpha
      {16, 256, 256, 8, 8, 256, false},   // forced: index with alpha
      {8, 16, 16, 0, 0, 256, true},       // short grey table: the shared ramp
      {8, 16, 16, -1, 7, 16, false},
  };
  for (const Case& c : cases) {
    CMemoryBlock block = MakeDib(6, 2, c.bits, c.used, ramp.data(), c.tableEntries);
    CRasterImage image;
    ASSERT_TRUE(image.AttachGlobalDib(block, kWholeDibRect, 0, 0, c.forced) == 0) << c.bits;
    EXPECT_EQ(image.GetPixelFormat().GetId(), c.expectedFormat);
    EXPECT_EQ(image.GetPaletteSize(), c.expectedPaletteSize);
    EXPECT_EQ(image.GetPalette() == GetGreyRamp(), c.greyRampShared);
    // One reference is the local block and the other is the image's. The image also holds one lock
    // for as long as it keeps a pointer into the block, and Reset must give back both.
    EXPECT_EQ(block.GetRefCount(), 2);
    EXPECT_EQ(GlobalFlags(block.GetHandle()) & GMEM_LOCKCOUNT, 1u);
    image.Reset();
    EXPECT_EQ(block.GetRefCount(), 1);
    EXPECT_EQ(GlobalFlags(block.GetHandle()) & GMEM_LOCKCOUNT, 0u);
  }
}

TEST(RasterImage, AttachRejectsBadDibs) {
  const RGBQUAD* ramp = GetGreyRamp();
  // One image is used for all the refused attaches, so each of them must leave it empty; the
  // IsValid check after them confirms this.
  CRasterImage image;
  // Rows shorter than the header promises.
  EXPECT_TRUE(image.AttachGlobalDib(MakeDib(8, 8, 24, 0, nullptr, 0, 1)) == 101);
  // A colour-used count larger than the block.
  EXPECT_TRUE(image.AttachGlobalDib(MakeDib(8, 8, 8, 100000, ramp, 16)) == 101);
  // A forced format of another pixel size.
  EXPECT_TRUE(image.AttachGlobalDib(MakeDib(8, 8, 8, 256, ramp, 256), kWholeDibRect, 0, 0, 2) == 101);
  // A clip that leaves the DIB.
  EXPECT_TRUE(image.AttachGlobalDib(MakeDib(8, 8, 24, 0, nullptr, 0), RECT{0, 0, 9, 8}) == 101);
  EXPECT_FALSE(image.IsValid());
  ASSERT_TRUE(image.CreateRgb(2, 2) == 0);
  // This DIB is sound, but the image already holds pixels, so the attach is refused with 110. It
  // has to be reset before something else can be attached.
  EXPECT_TRUE(image.AttachGlobalDib(MakeDib(8, 8, 24, 0, nullptr, 0)) == 110);
  BYTE raw[16] = {};
  EXPECT_TRUE(image.AttachBits(0, 4, 4, raw, 4) == 101);
}

TEST(RasterImage, AttachClipAddressesTheRightRow) {
  CMemoryBlock block = MakeDib(8, 4, 8, 256, GetGreyRamp(), 256);
  auto* base = static_cast<BYTE*>(GlobalLock(block.GetHandle()));
  // The pixels follow the 40-byte header and 256 table entries of 4 bytes each.
  BYTE* pixels = base + 40 + 1024;
  for (int row = 0; row < 4; ++row)
    for (int x = 0; x < 8; ++x) pixels[row * 8 + x] = BYTE(row * 16 + x);  // row 0 is the bottom
  GlobalUnlock(block.GetHandle());
  CRasterImage image;
  // The clip is given in placement coordinates, with the DIB's top left corner at (10, 20). Left
  // 12 is therefore column 2 and top 21 is row 1, and the clip is 3 pixels wide and 2 high.
  ASSERT_TRUE(image.AttachGlobalDib(block, RECT{12, 21, 15, 23}, 10, 20) == 0);
  EXPECT_EQ(image.GetWidth(), 3);
  EXPECT_EQ(image.GetHeight(), 2);
  // Top row of the clip is DIB row 1 from the top: stored row 2; its pixel 2.
  EXPECT_EQ(Pixel(image, 0, 0)[0], 2 * 16 + 2);
  // One row further down the image is one stored row lower, row 1, and pixel 2 of the clip is
  // column 4, which gives 20.
  EXPECT_EQ(Pixel(image, 2, 1)[0], 1 * 16 + 4);
}

TEST(RasterImage, ViewsOfSubBytePixels) {
  CRasterImage source;
  ASSERT_TRUE(source.Create(16, 2, PF_INDEX1) == 0);
  CRasterImage view;
  ASSERT_TRUE(view.CreateView(source, RECT{3, 0, 11, 2}, false) == 0);
  EXPECT_EQ(view.GetPixelOffset(), 3);
  EXPECT_EQ(view.GetBits(), source.GetBits());
  EXPECT_EQ(view.GetWidth(), 8);
  CRasterImage second;
  ASSERT_TRUE(second.CreateView(source, RECT{10, 1, 16, 2}, false) == 0);
  EXPECT_EQ(second.GetPixelOffset(), 2);
  // Left 10 splits into one whole byte, added to the address, and 2 remaining pixels, kept as the
  // pixel offset. Top 1 adds one stride, which is negative here.
  EXPECT_EQ(second.GetBits(), source.GetBits() + source.GetStride() + 1);
  // Relative to a view's placement.
  CRasterImage nested;
  // With true as the last argument the rectangle counts from the view's own placement: left 1 on
  // top of the view's 3 is pixel 4 of the source.
  ASSERT_TRUE(nested.CreateView(view, RECT{1, 0, 3, 1}, true) == 0);
  EXPECT_EQ(nested.GetPixelOffset(), 4);
  EXPECT_EQ(nested.GetRect().left, 4);
  // Outside the other's pixels.
  CRasterImage outside;
  // A right edge of 17 passes the 16 pixels of the source, and the next rectangle is empty because
  // left equals right. Both are refused.
  EXPECT_TRUE(outside.CreateView(source, RECT{10, 0, 17, 2}, false) == 101);
  EXPECT_TRUE(outside.CreateView(source, RECT{2, 1, 2, 2}, false) == 101);

  // Filling the view keeps the pixels around it.
  const RGBQUAD bw[] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  ASSERT_TRUE(view.Fill(CColorValue(RGB(255, 255, 255))) == 0);
  // Pixels 3 to 10 cover the low five bits of byte 0 and the high three bits of byte 1, so the
  // fill has to merge both edge bytes instead of overwriting them.
  for (int x = 0; x < 16; ++x) EXPECT_EQ(SubBytePixel(source, x, 1), x >= 3 && x < 11 ? 1 : 0) << x;
  (void)bw;
  EXPECT_TRUE(view.GetMemoryBlock().GetHandle() == source.GetMemoryBlock().GetHandle());
}

TEST(RasterImage, DibBitsOnlyForPlainDibs) {
  CRasterImage wide;
  ASSERT_TRUE(wide.CreateRgb(20, 3) == 0);
  void* bits = nullptr;
  ASSERT_TRUE(wide.GetDibBits(&bits) == 0);
  // A DIB starts at its lowest address, which is the bottom row, two negative strides away from
  // the top row of a 3-row image.
  EXPECT_EQ(bits, wide.GetBits() + 2 * wide.GetStride());
  CRasterImage part;
  ASSERT_TRUE(part.CreateView(wide, RECT{2, 1, 7, 3}, false) == 0);
  // A view of some columns has no complete DIB rows to offer. The call also clears the pointer, so
  // the address from the earlier success does not linger.
  EXPECT_TRUE(part.GetDibBits(&bits) == 110);
  EXPECT_EQ(bits, nullptr);
  BYTE raw[12] = {};
  CRasterImage topDown;
  ASSERT_TRUE(topDown.AttachBits(PF_RGB24, 1, 2, raw, 4) == 0);
  EXPECT_TRUE(topDown.GetDibBits(&bits) == 110);
}

TEST(RasterImage, FillFourBitKeepsNeighbourNibble) {
  CRasterImage image;
  ASSERT_TRUE(image.Create(5, 2, PF_INDEX4) == 0);
  CRasterImage view;
  // Pixel 1 is the low nibble of byte 0, which it shares with pixel 0, while pixels 2 and 3 fill
  // byte 1 completely.
  ASSERT_TRUE(view.CreateView(image, RECT{1, 0, 4, 2}, false) == 0);
  CColorValue colour;
  colour.SetIndex(9);
  ASSERT_TRUE(view.Fill(colour) == 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(SubBytePixel(image, x, y), x >= 1 && x < 4 ? 9 : 0);
}

TEST(RasterImage, AttachBitsShareMoveAndOwnCopy) {
  // Top-down raw rows of 3 x 2 RGB pixels, padded to 12 bytes.
  BYTE raw[24] = {};
  for (int i = 0; i < 24; ++i) raw[i] = BYTE(i + 1);
  CRasterImage foreign;
  // The image borrows this buffer and has no memory block for it, so the buffer must outlive each
  // image that points into it.
  ASSERT_TRUE(foreign.AttachBits(PF_RGB24, 3, 2, raw, 12) == 0);
  EXPECT_TRUE(foreign.GetMemoryBlock().IsEmpty());
  EXPECT_EQ(foreign.GetConstantMask(), 0xFF000000u);
  BYTE alpha = 0;
  EXPECT_TRUE(foreign.GetConstantChannel(CH_ALPHA, &alpha));
  EXPECT_EQ(alpha, 255);
  EXPECT_FALSE(foreign.GetConstantChannel(CH_RED, &alpha));

  CRasterImage shared;
  ASSERT_TRUE(shared.ShareBits(foreign) == 0);
  EXPECT_EQ(shared.GetBits(), raw);

  ASSERT_TRUE(foreign.MakeOwnCopy() == 0);
  EXPECT_FALSE(foreign.GetMemoryBlock().IsEmpty());
  EXPECT_NE(foreign.GetBits(), raw);
  // The borrowed rows ran top-down, but the copy is laid out bottom-up like a created image, so
  // its stride changes sign.
  EXPECT_LT(foreign.GetStride(), 0);
  raw[0] = 0;
  EXPECT_EQ(Pixel(foreign, 0, 0)[0], 1);
  // Row 1, pixel 2, byte 2 was raw[12 + 6 + 2] = raw[20], which held 21.
  EXPECT_EQ(Pixel(foreign, 2, 1)[2], 12 + 9);

  CRasterImage second;
  ASSERT_TRUE(second.ShareBits(foreign) == 0);
  CMemoryBlock block = foreign.GetMemoryBlock();
  // The three references are foreign, second and the local block. The lock count is 2 because the
  // local block holds a reference without locking.
  EXPECT_EQ(block.GetRefCount(), 3);
  EXPECT_EQ(GlobalFlags(block.GetHandle()) & GMEM_LOCKCOUNT, 2u);

  CRasterImage moved;
  // Moving hands over the reference and the lock together, so neither count changes and the
  // emptied source has nothing left to release.
  moved.MoveFrom(second);
  EXPECT_FALSE(second.IsValid());
  EXPECT_TRUE(second.GetMemoryBlock().IsEmpty());
  EXPECT_EQ(moved.GetBits(), foreign.GetBits());
  EXPECT_EQ(block.GetRefCount(), 3);
  EXPECT_EQ(GlobalFlags(block.GetHandle()) & GMEM_LOCKCOUNT, 2u);
  moved.Reset();
  foreign.Reset();
  EXPECT_EQ(block.GetRefCount(), 1);
  EXPECT_EQ(GlobalFlags(block.GetHandle()) & GMEM_LOCKCOUNT, 0u);
}

TEST(RasterImage, AssignmentSharesAndDuplicateCopies) {
  CRasterImage a;
  const CColorValue green(RGB(0, 255, 0));
  ASSERT_TRUE(a.CreateArgb(4, 3, &green) == 0);
  a.OffsetPlacement(5, 6);
  // Copy construction shares the pixels but carries the placement along, so a write through one
  // image shows in the other. Duplicate gives separate pixels with the same placement.
  CRasterImage b(a);
  EXPECT_EQ(b.GetBits(), a.GetBits());
  EXPECT_EQ(b.GetRect().left, 5);
  CRasterImage c;
  ASSERT_TRUE(c.Duplicate(a) == 0);
  EXPECT_NE(c.GetBits(), a.GetBits());
  EXPECT_EQ(c.GetRect().top, 6);
  EXPECT_EQ(std::memcmp(Pixel(c, 0, 2), Pixel(a, 0, 2), 16), 0);

  CRasterImage other;
  ASSERT_TRUE(other.CreateRgb(4, 3) == 0);
  EXPECT_TRUE(CopyImagePixels(other, a) == 101);

  // A view starting inside a byte duplicates with its bits unshifted.
  CRasterImage bits;
  ASSERT_TRUE(bits.Create(12, 1, PF_INDEX1) == 0);
  bits.GetBits()[0] = 0x5A;
  CRasterImage view;
  ASSERT_TRUE(view.CreateView(bits, RECT{3, 0, 9, 1}, false) == 0);
  CRasterImage copy;
  ASSERT_TRUE(copy.Duplicate(view) == 0);
  // Each read adds the pixel offset of its own image, so the comparison holds whatever offset the
  // copy uses. From 0x5A, starting at bit 3, the first five pixels are 1, 1, 0, 1, 0.
  for (int x = 0; x < 6; ++x) EXPECT_EQ(SubBytePixel(copy, x, 0), SubBytePixel(view, x, 0)) << x;
}

TEST(RasterImage, CopyBitsBetweenRectangles) {
  CRasterImage source, target;
  const CColorValue white(RGB(255, 255, 255));
  ASSERT_TRUE(source.Create(10, 4, PF_INDEX1, &white) == 0);
  ASSERT_TRUE(target.Create(10, 4, PF_INDEX1) == 0);
  const RECT from{2, 1, 7, 3}, to{2, 0, 7, 2};
  ASSERT_TRUE(target.CanCopyBits(source, &from, &to));
  ASSERT_TRUE(target.CopyBits(source, &from, &to) == 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(SubBytePixel(target, x, y), (y < 2 && x >= 2 && x < 7) ? 1 : 0);
  // The source starts at bit 2 of its byte and this target at bit 3. Copying would need every bit
  // shifted, so such a pair is refused, whereas equal bit positions are accepted.
  const RECT shifted{3, 0, 8, 2};
  EXPECT_FALSE(target.CanCopyBits(source, &from, &shifted));
  EXPECT_TRUE(target.CopyBits(source, &from, &shifted) == 101);
  const RECT outside{6, 0, 11, 2};
  EXPECT_FALSE(target.CanCopyBits(source, &from, &outside));
}

TEST(RasterImage, GreyRampIsNeverWritten) {
  CRasterImage grey;
  ASSERT_TRUE(grey.CreateGrey(2, 2) == 0);
  CMemoryBlock small = MakeDib(2, 2, 8, 16, GetGreyRamp(), 16);
  CRasterImage shortTable;
  ASSERT_TRUE(shortTable.AttachGlobalDib(small, kWholeDibRect, 0, 0, 0) == 0);
  ASSERT_EQ(shortTable.GetPalette(), GetGreyRamp());
  const RGBQUAD red[] = {{0, 0, 255, 0}};
  // The palette pointer is the process-wide ramp at this point, so the image must switch to its
  // own copy before writing. Entry 0 turns red and entry 1 keeps the ramp's value 1.
  shortTable.SetPalette(red, 1);
  EXPECT_EQ(GetGreyRamp()[0].rgbRed, 0);
  EXPECT_NE(shortTable.GetPalette(), GetGreyRamp());
  EXPECT_EQ(shortTable.GetPalette()[0].rgbRed, 255);
  EXPECT_EQ(shortTable.GetPalette()[1].rgbRed, 1);

  // A short indexed table grows into a palette of the image's own.
  std::vector<RGBQUAD> two(2, RGBQUAD{9, 9, 9, 0});
  CRasterImage indexed;
  ASSERT_TRUE(indexed.AttachGlobalDib(MakeDib(2, 2, 8, 2, two.data(), 2)) == 0);
  EXPECT_EQ(indexed.GetPaletteSize(), 2);
  std::vector<RGBQUAD> many(256, RGBQUAD{1, 2, 3, 0});
  // The attached block is only 40 + 8 + 8 = 56 bytes long, so 256 entries written in place would
  // run over the pixels and past its end.
  indexed.SetPalette(many.data(), -1);
  indexed.SetPaletteSize(256);
  EXPECT_EQ(indexed.GetPaletteSize(), 256);
  EXPECT_EQ(indexed.GetPalette()[255].rgbRed, 3);
  CRasterImage sharer;
  ASSERT_TRUE(sharer.ShareBits(indexed) == 0);
  indexed.Reset();
  EXPECT_EQ(sharer.GetPalette()[200].rgbGreen, 2);  // still alive through the sharer
}

TEST(RasterImage, BitmapInfoDescribesThePresentedFormat) {
  CRasterImage image;
  ASSERT_TRUE(image.Create(5, 3, PF_INDEX4) == 0);
  BITMAPINFOHEADER h;
  image.GetBitmapInfoHeader(&h);
  EXPECT_EQ(h.biWidth, 5);
  EXPECT_EQ(h.biHeight, 3);
  EXPECT_EQ(h.biBitCount, 4);
  // Five 4-bit pixels need 20 bits, padded to 4 bytes, and three rows make 12.
  EXPECT_EQ(h.biSizeImage, 12u);
  EXPECT_EQ(h.biClrUsed, 16u);
  EXPECT_EQ(h.biClrImportant, 16u);
  // Exactly the header plus 16 entries of 4 bytes; a buffer one byte smaller is refused.
  std::vector<BYTE> buffer(40 + 64);
  EXPECT_TRUE(image.GetBitmapInfo(buffer.data(), buffer.size() - 1) == 101);
  EXPECT_TRUE(image.GetBitmapInfo(nullptr, 0) == 101);
  ASSERT_TRUE(image.GetBitmapInfo(buffer.data(), buffer.size()) == 0);
  EXPECT_EQ(buffer[40 + 4 * 9 + 2], 255);  // entry 9 is red
  void* bits = nullptr;
  ASSERT_TRUE(image.GetDibBits(&bits) == 0);
  EXPECT_EQ(bits, image.GetBits() + 2 * image.GetStride());
  CRasterImage empty;
  EXPECT_TRUE(empty.GetBitmapInfo(buffer.data(), buffer.size()) == 110);
}

// Draws `image` into a 32-bit memory surface and answers its pixels (0x00RRGGBB).
std::vector<DWORD> DrawToSurface(const CRasterImage& image, int width, int height, int x, int y, int w, int h) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = width;
  // The negative height makes the surface top-down, so y * width + x addresses the result
  // directly.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  EXPECT_NE(bitmap, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // A known background lets callers tell untouched pixels, 0x11111111, from drawn ones.
  std::memset(bits, 0x11, static_cast<size_t>(width) * height * 4);
  EXPECT_TRUE(image.StretchToDC(dc, x, y, w, h) == 0);
  std::vector<DWORD> out(static_cast<size_t>(width) * height);
  // The bits belong to the bitmap and vanish with DeleteObject, so they are copied out first. The
  // old bitmap is selected back because a bitmap should not be deleted while it is selected into a
  // DC.
  std::memcpy(out.data(), bits, out.size() * 4);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return out;
}

TEST(RasterImage, StretchToDCDrawsThePixels) {
  // 2 x 2 RGB: top row red, green; bottom row blue, white.
  CRasterImage rgb;
  ASSERT_TRUE(rgb.CreateRgb(2, 2) == 0);
  const DWORD colours[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      BYTE* p = rgb.GetBits() + y * rgb.GetStride() + x * 3;
      p[0] = BYTE(colours[y][x]);
      p[1] = BYTE(colours[y][x] >> 8);
      p[2] = BYTE(colours[y][x] >> 16);
    }
  // Stretched two times into the corner at (1, 1) of a 6 x 6 surface.
  std::vector<DWORD> out = DrawToSurface(rgb, 6, 6, 1, 1, 4, 4);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
      const DWORD expected = inside ? colours[(y - 1) / 2][(x - 1) / 2] : 0x11111111u;
      // Drawn pixels are compared without their top byte, which carries no colour. Outside the
      // target all 32 bits must still be the background.
      EXPECT_EQ(out[y * 6 + x] & (inside ? 0xFFFFFFu : 0xFFFFFFFFu), expected) << x << "," << y;
    }

  // Top-down foreign rows and a view starting inside a byte are drawn through a copy.
  BYTE raw[8] = {0, 0, 255, 0, 255, 0, 0, 0};  // one row: red, green (blue-green-red bytes)
  CRasterImage topDown;
  ASSERT_TRUE(topDown.AttachBits(PF_RGB24, 2, 1, raw, 8) == 0);
  // A width and height of 0 draw the image at its own size, here 2 x 1.
  out = DrawToSurface(topDown, 2, 1, 0, 0, 0, 0);
  EXPECT_EQ(out[0] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(out[1] & 0xFFFFFF, 0x00FF00u);

  CRasterImage mono;
  ASSERT_TRUE(mono.Create(8, 1, PF_INDEX1) == 0);
  mono.GetBits()[0] = 0x30;  // pixels 2 and 3 white
  CRasterImage view;
  // The view covers pixels 1 to 4 of 0, 0, 1, 1, 0, so it draws black, white, white, black.
  ASSERT_TRUE(view.CreateView(mono, RECT{1, 0, 5, 1}, false) == 0);
  out = DrawToSurface(view, 4, 1, 0, 0, 0, 0);
  const DWORD expected[] = {0, 0xFFFFFF, 0xFFFFFF, 0};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(out[x] & 0xFFFFFF, expected[x]) << x;
}

// Serves as both the reading and the writing converter, since the buffered row and the stored row
// have the same 3-byte layout. The count is in pixels.
void CopyRgb(const CRasterImage*, BYTE* destination, const BYTE* source, int count) {
  std::memcpy(destination, source, static_cast<size_t>(count) * 3);
}

TEST(RasterImage, CachedRowsWriteBackOnLastHandBack) {
  BYTE raw[2 * 12] = {};
  {
    CRasterImage image;
    ASSERT_TRUE(image.AttachBits(PF_RGB24, 4, 2, raw, 12) == 0);
    ASSERT_TRUE(image.SetRowConverters(CopyRgb, CopyRgb, ACCESS_READ_WRITE) == 0);
    EXPECT_FALSE(image.IsDirect());
    BYTE* first = nullptr;
    BYTE* again = nullptr;
    ASSERT_TRUE(image.AccessRow(&first, 1, 1, 2) == 0);
    // Taking the same span again returns the same buffer and raises the number of hand-backs
    // needed before it is written.
    ASSERT_TRUE(image.AccessRow(&again, 1, 1, 2) == 0);
    EXPECT_EQ(first, again);
    BYTE* other = nullptr;
    EXPECT_TRUE(image.AccessRow(&other, 1, 0, 2) == 101);  // another span of a taken row
    first[0] = 7;
    image.CommitRow(1);
    EXPECT_EQ(raw[12 + 3], 0);  // still taken once
    image.CommitRow(1);
    EXPECT_EQ(raw[12 + 3], 7);
    // Destroying the image hands taken rows back first.
    ASSERT_TRUE(image.AccessRow(&first, 0) == 0);
    // Byte 11 is the last of the 4-pixel row 0. The row is still taken when the scope ends, and
    // the destructor writes it to raw, which is declared outside the scope for that reason.
    first[11] = 9;
  }
  EXPECT_EQ(raw[11], 9);

  // Fills go through the rows too.
  CRasterImage image;
  ASSERT_TRUE(image.AttachBits(PF_RGB24, 4, 2, raw, 12) == 0);
  ASSERT_TRUE(image.SetRowConverters(CopyRgb, CopyRgb, ACCESS_READ_WRITE) == 0);
  ASSERT_TRUE(image.Fill(CColorValue(RGB(1, 2, 3))) == 0);
  // Bytes 21 and 23 are the blue and red of the last pixel in row 1, so the fill must have written
  // back the whole row.
  EXPECT_EQ(raw[12 + 9], 3);
  EXPECT_EQ(raw[12 + 11], 1);
}

}  // namespace
