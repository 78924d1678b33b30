/*
 * Checks that packed DIBs, a header with its colour table and rows in one global memory block, are
 * created, normalised, decoded and turned into images with exact bytes. Tests build a small block
 * with MakeDib, pass it to the function under test, then pull the result apart with Read and
 * compare rows bottom first, padding included. Refusals are compared by numeric code, and many of
 * those tests also require an empty output block. Later tests load GDI bitmaps, whose handles the
 * test itself must delete, and run whole-image conversions to grey and to straight alpha.
 */
#include "imaging/core/PackedDib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/core/ColorValue.h"
#include "imaging/core/ImageConvert.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdiobject.h"
#include "platform/kernel/globalmem.h"

namespace {

using Bytes = std::vector<BYTE>;

// A block holding a header, `table` and `data`, as a file reader leaves it.
CMemoryBlock MakeDib(int width, int height, int bits, DWORD compression, const std::vector<RGBQUAD>& table,
                     const Bytes& data, DWORD colorsUsed) {
  // The block is sized from the real table and data, not from what the header claims, so a test
  // can pass a header that promises more than the block holds.
  CMemoryBlock block = CMemoryBlock::Allocate(40 + 4 * table.size() + data.size());
  auto* base = static_cast<BYTE*>(GlobalLock(block.GetHandle()));
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  h.biCompression = compression;
  h.biSizeImage = static_cast<DWORD>(data.size());
  h.biXPelsPerMeter = 2835;
  // The count is written as given and may disagree with the table copied below; the malformed
  // cases depend on that.
  h.biClrUsed = colorsUsed;
  std::memcpy(base, &h, sizeof h);
  if (!table.empty()) std::memcpy(base + 40, table.data(), 4 * table.size());
  if (!data.empty()) std::memcpy(base + 40 + 4 * table.size(), data.data(), data.size());
  GlobalUnlock(block.GetHandle());
  return block;
}

// The honest variant: biClrUsed equals the number of entries stored, so an empty table gives 0.
CMemoryBlock MakeDib(int width, int height, int bits, DWORD compression, const std::vector<RGBQUAD>& table,
                     const Bytes& data) {
  return MakeDib(width, height, bits, compression, table, data, static_cast<DWORD>(table.size()));
}

// A detached copy of a block's contents, so results can be compared after the block is unlocked or
// reused. Rows stay empty when the block is too small for what its header describes.
struct DibCopy {
  BITMAPINFOHEADER header{};
  std::vector<RGBQUAD> table;
  Bytes rows;  // bottom row first
  size_t blockSize = 0;
};

// The header, table and rows of a standard DIB.
DibCopy Read(const CMemoryBlock& block) {
  DibCopy copy;
  auto* base = static_cast<const BYTE*>(GlobalLock(block.GetHandle()));
  // An empty output block ends here and gives a zeroed header, so a comparison with expected rows
  // fails instead of reading through null.
  if (base == nullptr) return copy;
  copy.blockSize = GlobalSize(block.GetHandle());
  std::memcpy(&copy.header, base, 40);
  // The table length is taken from biClrUsed alone. That suits normalised output, which spells the
  // count out; a header with 0 and 8 bits would be read as having no table.
  const size_t entries = copy.header.biClrUsed;
  copy.table.resize(entries);
  if (entries > 0) std::memcpy(copy.table.data(), base + 40, 4 * entries);
  // The absolute value lets a top-down DIB, whose height is negative, be measured as well.
  const size_t rows = static_cast<size_t>(DibRowBytes(copy.header.biWidth, copy.header.biBitCount)) *
                      static_cast<size_t>(std::abs(copy.header.biHeight));
  // The sum is checked before copying, so a header that overstates its rows cannot make the helper
  // read past the block.
  if (40 + 4 * entries + rows <= copy.blockSize) copy.rows.assign(base + 40 + 4 * entries, base + 40 + 4 * entries + rows);
  GlobalUnlock(block.GetHandle());
  return copy;
}

// Entry i is the grey i * 10 cut to a byte: entry 19 is 190, while entry 26 wraps from 260 to 4.
// The reserved byte is 7 so that a test can see whether it gets cleared.
std::vector<RGBQUAD> Greys(int count) {
  std::vector<RGBQUAD> t;
  for (int i = 0; i < count; ++i) t.push_back(RGBQUAD{BYTE(i * 10), BYTE(i * 10), BYTE(i * 10), 7});
  return t;
}

// A fill colour has to reach each pixel of both rows, in the byte order of the format, while whole
// padding bytes stay zero.
TEST(PackedDib, CreateFillsWholeRows) {
  CMemoryBlock block;
  const CColorValue red(255, 0, 0, 255);
  ASSERT_TRUE(CreatePackedDib(&block, 3, 2, 24, false, &red) == 0);
  DibCopy dib = Read(block);
  // Three pixels of blue, green, red take 9 bytes, padded to 12, and two such rows make the 24
  // bytes checked below.
  EXPECT_EQ(dib.rows, (Bytes{0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}));
  EXPECT_EQ(dib.header.biSizeImage, 24u);

  CColorValue one;
  one.SetIndex(1);
  ASSERT_TRUE(CreatePackedDib(&block, 10, 2, 1, false, &one) == 0);
  // Ten 1-bit pixels need two bytes. The fill sets all 16 bits, the six unused ones too, and
  // leaves the two padding bytes at 0.
  EXPECT_EQ(Read(block).rows, (Bytes{0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0}));

  // No width, no height, grey at 24 bits and a bit count of 2 are each argument errors.
  for (auto [w, h, bits, grey] : {std::tuple{0, 1, 8, false}, {1, 0, 8, false}, {1, 1, 24, true}, {1, 1, 2, false}})
    EXPECT_EQ(CreatePackedDib(&block, w, h, bits, grey).GetCode(), 101) << w << " " << h << " " << bits;
  // The block still held the 1-bit DIB before the refused calls, so a refusal also releases what
  // the output had.
  EXPECT_TRUE(block.IsEmpty());
  // The dimensions are legal one by one, but 65536 * 65536 * 4 bytes is 2^34, so this reports the
  // size error 102 and not the argument error.
  EXPECT_EQ(CreatePackedDib(&block, 65536, 65536, 32, false).GetCode(), 102);
}

// Every layout an image keeps survives the trip through its packed DIB and back.
TEST(PackedDib, ImagesRoundTripThroughNormalise) {
  const CColorValue fill(200, 100, 50, 128);
  for (int format : {PF_GREY8, PF_RGB24, PF_ARGB32, PF_INDEX1, PF_INDEX4, PF_INDEX8}) {
    CRasterImage image;
    ASSERT_TRUE(image.Create(5, 3, format, &fill) == 0) << format;
    // One odd pixel in the last row makes the rows differ, so a copy that turned the picture
    // upside down would be noticed.
    ASSERT_TRUE(image.SetPixel(1, 2, CColorValue(0, 0, 0, 255)) == 0);
    CMemoryBlock normal;
    ASSERT_TRUE(NormalisePackedDib(image.GetMemoryBlock(), &normal) == 0) << format;
    CRasterImage back;
    ASSERT_TRUE(back.AttachGlobalDib(normal) == 0) << format;
    EXPECT_EQ(back.GetPixelFormat().GetId(), format);
    for (int y = 0; y < 3; ++y) {
      // Only the bytes that hold pixels are compared, as strides may differ: five pixels take 1
      // byte at 1 bit, 3 bytes at 4 bits and 15 at 24 bits.
      const int bytes = static_cast<int>((5 * image.GetStorageBitsPerPixel() + 7) / 8);
      EXPECT_EQ(0, std::memcmp(back.GetBits() + y * back.GetStride(), image.GetBits() + y * image.GetStride(), bytes))
          << format << " row " << y;
    }
  }
  // The 16-bit layouts of the library are grey or index with alpha: as a file they
  // would read as 5-5-5, so they are written as other formats; here they attach as is.
  for (int format : {PF_GREY_ALPHA, PF_INDEX_ALPHA}) {
    CMemoryBlock block;
    // The grey flag is what tells the two 16-bit layouts apart when the block is attached, since
    // the bit count is the same.
    ASSERT_TRUE(CreatePackedDib(&block, 4, 2, 16, format == PF_GREY_ALPHA, &fill) == 0);
    CRasterImage image;
    ASSERT_TRUE(image.AttachGlobalDib(block) == 0);
    EXPECT_EQ(image.GetPixelFormat().GetId(), format);
    // Each pixel is a value byte followed by an alpha byte, so byte 1 is the fill's alpha.
    EXPECT_EQ(image.GetBits()[1], 128);
  }
}

TEST(PackedDib, NormaliseMakesTheTableFullAndTheHeaderStandard) {
  // Too short: an 8-bit DIB with 2 entries gets 256, the rows move behind them. An
  // image showing the short block keeps its pixels where they were.
  CMemoryBlock out;
  // Each row is two index bytes and two padding bytes; 0xAA and 0xBB are junk that must not
  // survive.
  const CMemoryBlock shortTable = MakeDib(2, 1, 8, BI_RGB, Greys(2), {1, 0, 0xAA, 0xBB});
  CRasterImage holder;
  ASSERT_TRUE(holder.AttachGlobalDib(shortTable) == 0);
  ASSERT_TRUE(NormalisePackedDib(shortTable, &out) == 0);
  // The rows move only in the new block. Moving them inside the shared one would put table bytes
  // where the holder expects its pixels.
  EXPECT_EQ(holder.GetBits()[0], 1);
  DibCopy dib = Read(out);
  EXPECT_EQ(dib.header.biClrUsed, 256u);
  EXPECT_EQ(dib.header.biClrImportant, 256u);
  EXPECT_EQ(dib.header.biXPelsPerMeter, 0);
  EXPECT_EQ(dib.header.biSizeImage, 4u);
  EXPECT_EQ(dib.table[1].rgbRed, 10);
  // The source entry carried 7 here, and entry 2, which the short table lacked, is filled with
  // zeros.
  EXPECT_EQ(dib.table[1].rgbReserved, 0);
  EXPECT_EQ(dib.table[2].rgbRed, 0);
  EXPECT_EQ(dib.rows, (Bytes{1, 0, 0, 0}));  // padding cleared

  // Too long: a count above 2^bits keeps only 2^bits entries.
  ASSERT_TRUE(NormalisePackedDib(MakeDib(3, 1, 4, BI_RGB, Greys(20), {0x12, 0x3F, 0xFF, 0xFF}), &out) == 0);
  dib = Read(out);
  EXPECT_EQ(dib.header.biClrUsed, 16u);
  // GlobalSize may report more than was asked for, so this is a lower bound: header, 16 entries of
  // 4 bytes and one row.
  EXPECT_EQ(dib.blockSize >= 40 + 64 + 4, true);
  // Three 4-bit pixels fill 12 bits, so the low half of the second byte is cleared as well: 0x3F
  // becomes 0x30.
  EXPECT_EQ(dib.rows, (Bytes{0x12, 0x30, 0, 0}));

  // 24 bits with a table: the rows follow the header.
  ASSERT_TRUE(NormalisePackedDib(MakeDib(1, 1, 24, BI_RGB, Greys(3), {1, 2, 3, 4}), &out) == 0);
  dib = Read(out);
  // The three entries are dropped, and Read then finds the rows right after the 40-byte header,
  // where the table used to start.
  EXPECT_EQ(dib.header.biClrUsed, 0u);
  EXPECT_EQ(dib.rows, (Bytes{1, 2, 3, 0}));

  // White first: black becomes index 0 and the pixels are inverted, padding left 0.
  const std::vector<RGBQUAD> whiteBlack = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  ASSERT_TRUE(NormalisePackedDib(MakeDib(10, 1, 1, BI_RGB, whiteBlack, {0xF0, 0x40, 0, 0}), &out) == 0);
  dib = Read(out);
  EXPECT_EQ(dib.table[0].rgbBlue, 0);
  EXPECT_EQ(dib.table[1].rgbBlue, 255);
  // The ten pixels 11110000 01 invert to 00001111 10, which is 0x0F and 0x80. Inverting whole
  // bytes would have set the six spare bits too.
  EXPECT_EQ(dib.rows, (Bytes{0x0F, 0x80, 0, 0}));
}

// The fourth byte of a 32-bit DIB may be unused, so the whole picture decides: if each alpha is 0
// they all become 255, and one nonzero alpha keeps the zeros beside it.
TEST(PackedDib, ThirtyTwoBitsWithoutAlphaAreOpaque) {
  CMemoryBlock out;
  ASSERT_TRUE(NormalisePackedDib(MakeDib(2, 1, 32, BI_RGB, {}, {1, 2, 3, 0, 4, 5, 6, 0}), &out) == 0);
  EXPECT_EQ(Read(out).rows, (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
  // Any alpha at all is kept as it is.
  ASSERT_TRUE(NormalisePackedDib(MakeDib(2, 1, 32, BI_RGB, {}, {1, 2, 3, 0, 4, 5, 6, 9}), &out) == 0);
  EXPECT_EQ(Read(out).rows, (Bytes{1, 2, 3, 0, 4, 5, 6, 9}));
}

// 16-bit pixels are widened to full bytes and the result is an uncompressed 24-bit DIB. The
// compression field and the green mask choose between 5-5-5 and 5-6-5.
TEST(PackedDib, BitfieldsBecomeTwentyFourBits) {
  struct Case {
    const char* what;
    DWORD compression;
    DWORD green;
    Bytes data;
    Bytes rgb;
  };
  // Widening repeats a field's top bits at the bottom. The last case is 0x8410 with fields 16, 32
  // and 16: 16 becomes 128 + 4 = 132, and the 6-bit 32 becomes 128 + 2 = 130. A full 31 becomes
  // 248 + 7 = 255.
  const Case cases[] = {
      {"5-5-5 white", BI_RGB, 0, {0xFF, 0x7F, 0, 0}, {255, 255, 255}},
      {"5-5-5 ignores masks when uncompressed", BI_RGB, 0x7E0, {0x1F, 0x00, 0, 0}, {255, 0, 0}},
      {"5-5-5 red field", BI_BITFIELDS, 0x3E0, {0x00, 0x7C, 0, 0}, {0, 0, 255}},
      {"5-6-5 green", BI_BITFIELDS, 0x7E0, {0xE0, 0x07, 0, 0}, {0, 255, 0}},
      {"5-6-5 widening", BI_BITFIELDS, 0x7E0, {0x10, 0x84, 0, 0}, {132, 130, 132}},
  };
  for (const Case& c : cases) {
    CMemoryBlock out;
    // The red mask is 0xF800 for each case, yet 0x7C00 with green 0x3E0 still gives red 255, so it
    // is the green mask that picks the layout.
    ASSERT_TRUE(NormalisePackedDib(MakeDib(1, 1, 16, c.compression, {}, c.data), &out, 0xF800, c.green, 0x1F) == 0)
        << c.what;
    DibCopy dib = Read(out);
    EXPECT_EQ(dib.header.biBitCount, 24) << c.what;
    EXPECT_EQ(dib.header.biCompression, BI_RGB);
    // A row is one 3-byte pixel and one padding byte; only the pixel is compared.
    EXPECT_EQ(Bytes(dib.rows.begin(), dib.rows.begin() + 3), c.rgb) << c.what;
  }
  // No masks given: the three words after the header are read and skipped.
  CMemoryBlock out;
  // The masks 0xF800, 0x07E0 and 0x001F come first as little-endian words, then the pixel 0x07E0
  // with its padding.
  Bytes withMasks = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0, 0xE0, 0x07, 0, 0};
  ASSERT_TRUE(ConvertBitfieldsDib(MakeDib(1, 1, 16, BI_BITFIELDS, {}, withMasks), &out) == 0);
  EXPECT_EQ(Read(out).rows, (Bytes{0, 255, 0, 0}));
  // 32-bit bit fields keep blue, green, red bytes.
  ASSERT_TRUE(ConvertBitfieldsDib(MakeDib(1, 1, 32, BI_BITFIELDS, {}, {7, 8, 9, 10}), &out, 1, 2, 3) == 0);
  // The masks 1, 2 and 3 have no effect at 32 bits. The source's fourth byte, 10, is dropped and
  // the 0 here is row padding.
  EXPECT_EQ(Read(out).rows, (Bytes{7, 8, 9, 0}));
  EXPECT_EQ(ConvertBitfieldsDib(MakeDib(1, 1, 24, BI_RGB, {}, {1, 2, 3, 0}), &out).GetCode(), 101);
  // The output held the previous result, so the refused 24-bit call has emptied it.
  EXPECT_TRUE(out.IsEmpty());
  // A block too short for its rows reads what it has.
  ASSERT_TRUE(ConvertBitfieldsDib(MakeDib(2, 2, 16, BI_RGB, {}, {0xFF, 0x7F}), &out) == 0);
  // Four pixels need 8 bytes and the block has 2. The first pixel is 0x7FFF, white, and the others
  // stay black in rows of 8 bytes each.
  EXPECT_EQ(Read(out).rows, (Bytes{255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Run-length data is unpacked to plain bottom-up rows. Pixels that the data skips or never reaches
// keep index 0.
TEST(PackedDib, RunLengthDecoding) {
  struct Case {
    const char* what;
    int width, height, bits;
    Bytes data;
    Bytes rows;
  };
  // Commands are byte pairs: a nonzero count repeats the value, 0 0 ends the line, 0 1 ends the
  // picture, 0 2 moves by the next two bytes, and 0 with 3 or more copies that many pixels, padded
  // to an even length. So 0 3 1 2 3 0 writes 1, 2, 3 and skips a byte, and the 4-bit run 5 0x12
  // writes 1, 2, 1, 2, 1.
  const Case cases[] = {
      {"rle8 runs and end of line", 4, 2, 8, {2, 5, 2, 6, 0, 0, 1, 7, 0, 1}, {5, 5, 6, 6, 7, 0, 0, 0}},
      {"rle8 delta starts the next row at pixel 3", 4, 2, 8, {0, 2, 3, 1, 1, 9, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 9}},
      {"rle8 absolute run padded", 4, 1, 8, {0, 3, 1, 2, 3, 0, 1, 4, 0, 1}, {1, 2, 3, 4}},
      {"rle8 run past the row is dropped", 2, 1, 8, {6, 3, 0, 1}, {3, 3, 0, 0}},
      {"rle8 without an end mark", 2, 1, 8, {1, 3}, {3, 0, 0, 0}},
      {"rle4 run alternates nibbles", 5, 1, 4, {5, 0x12, 0, 1}, {0x12, 0x12, 0x10, 0}},
      {"rle4 absolute nibbles", 3, 1, 4, {0, 3, 0xAB, 0xC0, 0, 1}, {0xAB, 0xC0, 0, 0}},
      {"rle4 delta inside a byte", 4, 1, 4, {0, 2, 1, 0, 2, 0x77, 0, 1}, {0x07, 0x70, 0, 0}},
  };
  for (const Case& c : cases) {
    const int bits = c.bits;
    CMemoryBlock out;
    // The table is full, 256 or 16 entries, so the data starts where the decoder expects it and
    // Read finds the rows behind it.
    ASSERT_TRUE(NormalisePackedDib(MakeDib(c.width, c.height, bits, bits == 8 ? BI_RLE8 : BI_RLE4,
                                           Greys(1 << bits), c.data),
                                   &out) == 0)
        << c.what;
    DibCopy dib = Read(out);
    EXPECT_EQ(dib.header.biCompression, BI_RGB) << c.what;
    EXPECT_EQ(dib.rows, c.rows) << c.what;
  }
}

// A nonzero return asks the running operation to stop.
int CancelAlways(CProgressTracker*) { return 1; }

TEST(PackedDib, DamagedRunLengthDataAndOtherCompressions) {
  struct Case {
    const char* what;
    int bits;
    DWORD compression;
    Bytes data;
    int code;
  };
  // A run too long for its row is merely cut, but these cases leave the picture or the data and
  // give 300: for example 0 9 announces nine pixels with two bytes left. The 806 cases have a
  // compression that is unknown or does not fit the bit count.
  const Case cases[] = {
      {"pixels below the last row", 8, BI_RLE8, {0, 0, 0, 0, 1, 5}, 300},
      {"absolute run past the data", 8, BI_RLE8, {0, 9, 1, 2}, 300},
      {"delta past the bottom", 8, BI_RLE8, {0, 2, 0, 5}, 300},
      {"delta past the right edge", 8, BI_RLE8, {0, 2, 9, 0}, 300},
      {"truncated delta", 4, BI_RLE4, {0, 2, 1}, 300},
      {"rle8 on 4 bits", 4, BI_RLE8, {0, 1}, 806},
      {"rle4 on 8 bits", 8, BI_RLE4, {0, 1}, 806},
      {"jpeg compression", 8, 4, {0, 1}, 806},
      {"unknown compression", 8, 99, {0, 1}, 806},
      {"bit fields on 8 bits", 8, BI_BITFIELDS, {0, 1}, 806},
  };
  for (const Case& c : cases) {
    CMemoryBlock out;
    EXPECT_EQ(NormalisePackedDib(MakeDib(2, 1, c.bits, c.compression, Greys(1 << c.bits), c.data), &out).GetCode(),
              c.code)
        << c.what;
    EXPECT_TRUE(out.IsEmpty()) << c.what;
  }
  CMemoryBlock out;
  // Normalising accepts an uncompressed DIB, but the decoder called directly refuses one.
  EXPECT_EQ(DecodeRleDib(nullptr, MakeDib(2, 1, 8, BI_RGB, Greys(256), {0, 1}), &out).GetCode(), 806);

  // A cancel at a line end frees the output.
  CProgressTracker root;
  root.SetProgressCallback(CancelAlways);
  // Two rows are needed here: the 0 0 after the first pixel is the line end at which the callback
  // gets asked.
  EXPECT_EQ(DecodeRleDib(&root, MakeDib(2, 2, 8, BI_RLE8, Greys(256), {1, 1, 0, 0, 1, 1, 0, 1}), &out).GetCode(), 100);
  EXPECT_TRUE(out.IsEmpty());
}

TEST(PackedDib, MalformedBlocksAreRefused) {
  CMemoryBlock out;
  EXPECT_EQ(NormalisePackedDib(CMemoryBlock(), &out).GetCode(), 101);
  // Twenty bytes cannot hold the 40-byte header, so the block must be refused before any field is
  // trusted.
  EXPECT_EQ(NormalisePackedDib(CMemoryBlock::Allocate(20), &out).GetCode(), 101);
  struct Case {
    const char* what;
    int width, height, bits;
    DWORD colorsUsed;
  };
  // The sizes are chosen to catch narrow arithmetic: 0x40000000 entries of 4 bytes are 2^32, which
  // wraps to 0 in 32 bits and would seem to fit. The last case has a single row of about 8 GB.
  const Case cases[] = {
      {"no width", 0, 1, 8, 0},
      {"no height", 1, 0, 8, 0},
      {"bit count 2", 1, 1, 2, 0},
      {"table beyond the block", 1, 1, 8, 0x40000000},
      {"rows of more than 2 GB", 0x7FFFFFFF, 1, 32, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalisePackedDib(MakeDib(c.width, c.height, c.bits, BI_RGB, {}, Bytes(8), c.colorsUsed), &out).GetCode(),
              101)
        << c.what;
    EXPECT_TRUE(out.IsEmpty());
  }
  // Rows the block does not hold come out black, the block grown to the full size.
  ASSERT_TRUE(NormalisePackedDib(MakeDib(4, 2, 8, BI_RGB, Greys(256), {1, 2}), &out) == 0);
  EXPECT_EQ(Read(out).rows, (Bytes{1, 2, 0, 0, 0, 0, 0, 0}));
  // Here one row is a modest 90000 bytes, but 30000 of them make 2.7 GB, so the total gives 102
  // where an impossible row gives 101.
  EXPECT_EQ(NormalisePackedDib(MakeDib(30000, 30000, 24, BI_RGB, {}, Bytes(4)), &out).GetCode(), 102);
}

// ---------------------------------------------------------------------------
// Window-system bitmaps.

HBITMAP MakeSection(int width, int height, int bits, const std::vector<RGBQUAD>& table, const Bytes& rows) {
  // BITMAPINFO declares room for one colour only, so the storage is made large enough for a header
  // and 256 entries.
  std::vector<BYTE> storage(sizeof(BITMAPINFOHEADER) + 4 * 256);
  auto* info = reinterpret_cast<BITMAPINFO*>(storage.data());
  // The height is positive, so the section is bottom-up and the bytes in rows start with the
  // lowest row.
  info->bmiHeader = BITMAPINFOHEADER{40, width, height, 1, static_cast<WORD>(bits), BI_RGB, 0, 0, 0,
                                     static_cast<DWORD>(table.size()), 0};
  if (!table.empty()) std::memcpy(info->bmiColors, table.data(), 4 * table.size());
  void* bits_ = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits_, nullptr, 0);
  // GDI owns the pixel memory until the handle is deleted. The copy trusts rows to be no longer
  // than the section, padding included, and the caller must delete the bitmap.
  if (bitmap != nullptr) std::memcpy(bits_, rows.data(), rows.size());
  return bitmap;
}

TEST(PackedDib, BitmapsOfTheWindowSystem) {
  // An 8-bit section keeps its indices and table.
  std::vector<RGBQUAD> table = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
  HBITMAP section = MakeSection(3, 2, 8, table, {0, 1, 2, 0, 2, 1, 0, 0});
  ASSERT_NE(section, nullptr);
  CRasterImage image;
  ASSERT_TRUE(LoadImageFromBitmapHandle(section, nullptr, &image) == 0);
  EXPECT_EQ(image.GetPixelFormat().GetId(), PF_INDEX8);
  // The section was made with 3 colours, yet the image gets a full table of 256.
  EXPECT_EQ(image.GetPaletteSize(), 256);
  EXPECT_EQ(image.GetPalette()[2].rgbBlue, 255);
  EXPECT_EQ(image.GetBits()[0], 2);  // top row first
  // The section's first row, 0 1 2, is the bottom one, so it lies one stride down in the image.
  EXPECT_EQ(image.GetBits()[image.GetStride() + 1], 1);
  DeleteObject(section);

  // A 1-bit section.
  section = MakeSection(9, 1, 1, {{0, 0, 0, 0}, {255, 255, 255, 0}}, {0xA5, 0x80, 0, 0});
  ASSERT_TRUE(LoadImageFromBitmapHandle(section, nullptr, &image) == 0);
  EXPECT_EQ(image.GetPixelFormat().GetId(), PF_INDEX1);
  EXPECT_EQ(image.GetBits()[0], 0xA5);
  // The ninth pixel is the top bit of the second byte.
  EXPECT_EQ(image.GetBits()[1], 0x80);
  DeleteObject(section);

  // A 16-bit section is read at 24 bits.
  section = MakeSection(1, 1, 16, {}, {0x00, 0x7C, 0, 0});
  ASSERT_TRUE(LoadImageFromBitmapHandle(section, nullptr, &image) == 0);
  EXPECT_EQ(image.GetPixelFormat().GetId(), PF_RGB24);
  // 0x7C00 is the full red field of 5-5-5, and red is the third byte of a 24-bit pixel.
  EXPECT_EQ(image.GetBits()[2], 255);
  DeleteObject(section);

  // A screen-compatible bitmap with pixels written into it becomes 24 bits.
  HDC screen = GetDC(nullptr);
  HBITMAP compatible = CreateCompatibleBitmap(screen, 2, 2);
  BITMAPINFO info{};
  // A negative height means top-down, so the four words below are in reading order.
  info.bmiHeader = BITMAPINFOHEADER{40, 2, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  // The words are 0x00RRGGBB, so in memory each one is blue, green, red and an unused byte.
  const DWORD pixels[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00102030};
  ASSERT_EQ(SetDIBits(screen, compatible, 0, 2, pixels, &info, DIB_RGB_COLORS), 2);
  ReleaseDC(nullptr, screen);
  ASSERT_TRUE(LoadImageFromBitmapHandle(compatible, nullptr, &image) == 0);
  EXPECT_EQ(image.GetPixelFormat().GetId(), PF_RGB24);
  const BYTE* top = image.GetBits();
  EXPECT_EQ(Bytes(top, top + 6), (Bytes{0, 0, 255, 0, 255, 0}));
  const BYTE* bottom = top + image.GetStride();
  EXPECT_EQ(Bytes(bottom, bottom + 6), (Bytes{255, 0, 0, 0x30, 0x20, 0x10}));

  // Failures leave the image as it was.
  EXPECT_EQ(LoadImageFromBitmapHandle(nullptr, nullptr, &image).GetCode(), 101);
  DeleteObject(compatible);
  // A null handle is an argument error, 101, while a handle that no longer names a bitmap gives
  // 801.
  EXPECT_EQ(LoadImageFromBitmapHandle(compatible, nullptr, &image).GetCode(), 801);
  EXPECT_TRUE(image.IsValid());
}

// ---------------------------------------------------------------------------
// Whole-image conversions.

int Unpremultiplied(int c, int a) { return (c * 255 + a / 2) / a; }

// The division cuts the fraction, so pure red is 7650 / 100 = 76, and white stays at exactly 255
// because the weights add up to 100.
int Grey(int r, int g, int b) { return (30 * r + 59 * g + 11 * b) / 100; }

// Sources with alpha become grey with alpha and the others plain grey. Nine pixels across make the
// 1-bit row run into a second byte.
TEST(ImageConvert, GreyOfEveryLayout) {
  const std::vector<RGBQUAD> palette = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {40, 80, 120, 0}};
  struct Case {
    int format;
    int outFormat;
  };
  const Case cases[] = {{PF_INDEX1, PF_GREY8}, {PF_INDEX4, PF_GREY8}, {PF_INDEX8, PF_GREY8},
                        {PF_INDEX_ALPHA, PF_GREY_ALPHA}, {PF_RGB24, PF_GREY8}, {PF_ARGB32, PF_GREY_ALPHA}};
  for (const Case& c : cases) {
    CRasterImage source;
    // A 1-bit pixel can name two entries only, so that case cycles through the first two colours.
    const int entries = c.format == PF_INDEX1 ? 2 : 4;
    ASSERT_TRUE(source.Create(9, 2, c.format, nullptr, palette.data(), entries) == 0) << c.format;
    // Pixel x of row 0 gets palette entry x % entries (or its colour), alpha 100.
    for (int x = 0; x < 9; ++x) {
      const RGBQUAD& e = palette[x % entries];
      CColorValue colour;
      if (source.GetPixelFormat().IsIndexed())
        colour.SetIndexAlpha(x % entries, 100, entries, palette.data());
      else
        colour.SetRgba(e.rgbRed, e.rgbGreen, e.rgbBlue, 100);
      ASSERT_TRUE(source.SetPixel(x, 0, colour) == 0);
    }
    CRasterImage grey;
    ASSERT_TRUE(ConvertImageToGrey(nullptr, source, &grey) == 0) << c.format;
    EXPECT_EQ(grey.GetPixelFormat().GetId(), c.outFormat) << c.format;
    EXPECT_EQ(grey.GetWidth(), 9);
    const int step = c.outFormat == PF_GREY_ALPHA ? 2 : 1;
    for (int x = 0; x < 9; ++x) {
      const RGBQUAD& e = palette[x % entries];
      // Entry 3, for instance, is red 120, green 80 and blue 40: (3600 + 4720 + 440) / 100 gives
      // 87.
      EXPECT_EQ(grey.GetBits()[x * step], Grey(e.rgbRed, e.rgbGreen, e.rgbBlue)) << c.format << " x " << x;
      if (step == 2) { EXPECT_EQ(grey.GetBits()[x * step + 1], 100); }
    }
  }
}

// Pure red gives 76; the source may be the destination; grey sources are copied.
TEST(ImageConvert, GreyCopiesCancelsAndRefuses) {
  const CColorValue redColour(255, 0, 0, 255);
  CRasterImage red;
  ASSERT_TRUE(red.CreateRgb(2, 2, &redColour) == 0);
  ASSERT_TRUE(ConvertImageToGrey(nullptr, red, &red) == 0);
  EXPECT_EQ(red.GetPixelFormat().GetId(), PF_GREY8);
  EXPECT_EQ(red.GetBits()[0], 76);
  CRasterImage copy;
  ASSERT_TRUE(ConvertImageToGrey(nullptr, red, &copy) == 0);
  // Different addresses show that a grey source is copied and its pixels are not shared.
  EXPECT_NE(copy.GetBits(), red.GetBits());
  EXPECT_EQ(copy.GetBits()[0], 76);

  CProgressTracker root;
  root.SetProgressCallback(CancelAlways);
  ASSERT_TRUE(red.CreateRgb(2, 2, &redColour) == 0);
  EXPECT_EQ(ConvertImageToGrey(&root, red, &copy).GetCode(), 100);
  // The destination held a valid picture before the call; a cancelled conversion leaves it without
  // one.
  EXPECT_FALSE(copy.IsValid());
  EXPECT_EQ(ConvertImageToGrey(nullptr, CRasterImage(), &copy).GetCode(), 101);
}

TEST(ImageConvert, GreyPalettesBecomeGreyImages) {
  // Entries 0 and 1 swapped greys: the pixels are remapped to the values they showed.
  const std::vector<RGBQUAD> swapped = {{9, 9, 9, 0}, {3, 3, 3, 0}};
  CRasterImage image;
  ASSERT_TRUE(image.Create(2, 1, PF_INDEX8, nullptr, swapped.data(), 2) == 0);
  // The pixels are now indices 0 and 1, which show as 9 and 3.
  image.GetBits()[1] = 1;
  ASSERT_TRUE(NormaliseGreyPalette(&image));
  EXPECT_EQ(image.GetPixelFormat().GetId(), PF_GREY8);
  EXPECT_EQ(image.GetPaletteSize(), 256);
  EXPECT_EQ(image.GetPalette()[200].rgbGreen, 200);
  EXPECT_EQ(image.GetBits()[0], 9);
  EXPECT_EQ(image.GetBits()[1], 3);

  // A colour anywhere leaves everything as it was.
  const std::vector<RGBQUAD> coloured = {{9, 9, 9, 0}, {3, 4, 3, 0}};
  ASSERT_TRUE(image.Create(2, 1, PF_INDEX_ALPHA, nullptr, coloured.data(), 2) == 0);
  image.GetBits()[0] = 1;
  EXPECT_FALSE(NormaliseGreyPalette(&image));
  EXPECT_EQ(image.GetPixelFormat().GetId(), PF_INDEX_ALPHA);
  EXPECT_EQ(image.GetBits()[0], 1);

  // An image that is grey already succeeds, while one without a palette or no image at all returns
  // false.
  ASSERT_TRUE(image.CreateGreyAlpha(1, 1) == 0);
  EXPECT_TRUE(NormaliseGreyPalette(&image));
  ASSERT_TRUE(image.CreateRgb(1, 1) == 0);
  EXPECT_FALSE(NormaliseGreyPalette(&image));
  EXPECT_FALSE(NormaliseGreyPalette(nullptr));
}

TEST(ImageConvert, UnpremultiplyInPlace) {
  CRasterImage image;
  ASSERT_TRUE(image.CreateArgb(3, 1) == 0);
  // Pixels are blue, green, red, alpha. At alpha 128, 50 becomes (12750 + 64) / 128 = 100 and 64
  // becomes 128. Zero alpha clears the colour, and alpha 255 changes nothing.
  const Bytes premultiplied = {50, 64, 100, 128, 10, 20, 30, 0, 1, 2, 3, 255};
  std::memcpy(image.GetBits(), premultiplied.data(), premultiplied.size());
  ASSERT_TRUE(UnpremultiplyImage(&image));
  EXPECT_EQ(Bytes(image.GetBits(), image.GetBits() + 12),
            (Bytes{BYTE(Unpremultiplied(50, 128)), BYTE(Unpremultiplied(64, 128)), BYTE(Unpremultiplied(100, 128)), 128,
                   0, 0, 0, 0, 1, 2, 3, 255}));
  EXPECT_EQ(image.GetPixelFormat().GetId(), PF_ARGB32);

  ASSERT_TRUE(image.CreateGreyAlpha(2, 1) == 0);
  // With grey and alpha a fully transparent pixel keeps its 60, unlike the colour case above. The
  // other one becomes (10200 + 32) / 64 = 159.
  const Bytes greyAlpha = {60, 0, 40, 64};
  std::memcpy(image.GetBits(), greyAlpha.data(), greyAlpha.size());
  ASSERT_TRUE(UnpremultiplyImage(&image));
  EXPECT_EQ(Bytes(image.GetBits(), image.GetBits() + 4), (Bytes{60, 0, BYTE(Unpremultiplied(40, 64)), 64}));

  ASSERT_TRUE(image.CreateRgb(1, 1) == 0);
  EXPECT_FALSE(UnpremultiplyImage(&image));
}

}  // namespace
