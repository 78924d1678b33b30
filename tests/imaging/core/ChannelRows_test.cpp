// Solid and blending fills, gathers, grey-into-channel rows and the span helpers.
#include "imaging/core/ChannelRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imaging/core/BitRows.h"
#include "imaging/core/ConversionTables.h"
#include "imaging/core/LibraryTables.h"
#include "imaging/core/PixelFormat.h"

namespace {

// Approximates t / 255 with rounding, for the product of two bytes, without a division. Div(255 *
// 128) is (32640 + 127 + 128) >> 8 = 128. The expected values below use it, so the rows under test
// must round in exactly this way.
int Div(int t) { return (t + (t >> 8) + 128) >> 8; }

// Describes a run of count pixels starting at pixel x. The row's width is set to x + count, so the
// run ends exactly at the row's end. The source side stays at its defaults, and tests that read a
// source must fill it in themselves.
CRowContext Context(int format, BYTE* row, int x, int count, const RGBQUAD* palette = nullptr, int entries = 0) {
  CRowContext c;
  c.destination.format = format;
  c.destination.row = row;
  c.destination.x = x;
  c.destination.width = x + count;
  c.destination.palette = palette;
  c.destination.paletteCount = entries;
  c.count = count;
  return c;
}

// Looks up the row function and calls it straight away. The source format is -1 because a fill
// reads no source row.
void RunFill(const CRowOperation& op, int format, int mode, const CRowContext& c) {
  op.GetRowFunction(format, -1, mode, 0)(&op, c);
}

TEST(ChannelRows, SolidFillsEveryFormat) {
  const DWORD color = 0x80102030;  // alpha 128, blue 0x10, green 0x20, red 0x30
  // The weights sum to 256, so the shift replaces a division: (3696 + 4832 + 448) >> 8 = 35.
  const int grey = (77 * 0x30 + 151 * 0x20 + 28 * 0x10) >> 8;
  struct Case {
    int format;
    std::vector<BYTE> expected;  // one pixel
  };
  const Case cases[] = {
      {PF_GREY8, {BYTE(grey)}},
      {PF_GREY_ALPHA, {BYTE(grey), 0x80}},
      {PF_RGB24, {0x10, 0x20, 0x30}},
      {PF_ARGB32, {0x10, 0x20, 0x30, 0x80}},
      {PF_PARGB32, {BYTE(Div(0x10 * 128)), BYTE(Div(0x20 * 128)), BYTE(Div(0x30 * 128)), 0x80}},
      {PF_INDEX_ALPHA, {7, 0x80}},
      {PF_INDEX8, {7}},
  };
  for (const Case& c : cases) {
    const size_t n = c.expected.size();
    // Room for three pixels plus one guard byte, which must still hold 0xEE after the fill.
    std::vector<BYTE> row(n * 3 + 1, 0xEE);
    // The index 7 is used as given by the two index formats, which is why no palette is passed
    // here. The other formats use the colour.
    CSolidFillOperation op(color, 7);
    RunFill(op, c.format, kRowModePlain, Context(c.format, row.data(), 0, 3));
    for (size_t i = 0; i < 3 * n; ++i) EXPECT_EQ(row[i], c.expected[i % n]) << c.format << " " << i;
    EXPECT_EQ(row[3 * n], 0xEE);
  }
}

TEST(ChannelRows, SolidFillOfPackedRowsKeepsTheBitsAround) {
  const RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  BYTE bits[2] = {0xFF, 0xFF};
  CSolidFillOperation dark(0xFF000000);  // nearest entry 0: the bits are cleared
  // Pixel 0 is the highest bit. Pixels 3 to 9 are cleared, so the first byte keeps its top three
  // bits (0xE0) and the second loses only its top two (0x3F).
  RunFill(dark, PF_INDEX1, kRowModePlain, Context(PF_INDEX1, bits, 3, 7, palette, 2));
  EXPECT_EQ(bits[0], 0xE0);
  EXPECT_EQ(bits[1], 0x3F);
  // The explicit index 1 wins over the colour, since black would pick entry 0. Setting pixels 4
  // and 5 adds 0x0C to 0xE0.
  CSolidFillOperation one(0, 1);
  RunFill(one, PF_INDEX1, kRowModePlain, Context(PF_INDEX1, bits, 4, 2, palette, 2));
  EXPECT_EQ(bits[0], 0xEC);
  BYTE nibbles[2] = {0x12, 0x34};
  CSolidFillOperation nine(0, 9);
  // The run covers the low nibble of the first byte and the high nibble of the second, so the
  // outer nibbles 1 and 4 must survive.
  RunFill(nine, PF_INDEX4, kRowModePlain, Context(PF_INDEX4, nibbles, 1, 2));
  EXPECT_EQ(nibbles[0], 0x19);
  EXPECT_EQ(nibbles[1], 0x94);
  CSolidFillOperation copy(0x123456, 5);
  // The caller owns the clone and deletes it. The clone reports index -1, not the 5 given to the
  // original, so an explicit index does not carry over.
  CRowOperation* clone = copy.Clone();
  EXPECT_EQ(static_cast<CSolidFillOperation*>(clone)->GetIndex(), -1);
  delete clone;
}

TEST(ChannelRows, FastRgbFillGivesThePlainBytes) {
  // The longest run ends at byte 7 + 240 = 247 of 256. Comparing whole buffers therefore also
  // catches writes before the start or past the end.
  std::vector<BYTE> plain(3 * 80 + 16), fast(3 * 80 + 16);
  // Eight start offsets cover each position within an 8-byte word, and the counts include the
  // empty run.
  for (int start = 0; start < 8; ++start)
    for (int count = 0; count <= 80; ++count) {
      std::fill(plain.begin(), plain.end(), 0xAA);
      std::fill(fast.begin(), fast.end(), 0xAA);
      FillRgb24Row(plain.data() + start, 0x00C0FFEE, count);
      FillRgb24RowFast(fast.data() + start, 0x00C0FFEE, count);
      ASSERT_EQ(plain, fast) << start << " " << count;
    }
  // The solid fill picks the fast row as its vector form.
  CSolidFillOperation op(0x112233);
  EXPECT_EQ(op.GetRowFunction(PF_RGB24, -1, kRowModeVector, 0) == DoNothing, false);
}

TEST(ChannelRows, BlendingFills) {
  const DWORD half = 0x80FF8000;  // alpha 128: blue 255, green 128, red 0
  const int A = 128, B = 127;
  // Alpha 0 changes nothing, alpha 255 is the solid fill (plain and best rows alike).
  const int saved = SetMmxSwitch(kVectorAlways);
  for (int format : {PF_GREY8, PF_GREY_ALPHA, PF_RGB24, PF_ARGB32, PF_PARGB32}) {
    for (int mode : {kRowModePlain, kRowModeBest}) {
      // Sized for 40 pixels of the widest format, 4 bytes each. Narrower formats leave a tail of
      // 0x55, which the comparisons check as well.
      std::vector<BYTE> row(4 * 40, 0x55), solid(4 * 40, 0x55);
      // White with alpha 0, so a row that ignored the alpha would visibly change.
      CColorBlendFillOperation clear(0x00FFFFFF);
      RunFill(clear, format, mode, Context(format, row.data(), 0, 40));
      EXPECT_EQ(row, std::vector<BYTE>(4 * 40, 0x55));
      CColorBlendFillOperation opaque(0xFF102030);
      CSolidFillOperation fill(0xFF102030);
      RunFill(opaque, format, mode, Context(format, row.data(), 0, 40));
      RunFill(fill, format, kRowModePlain, Context(format, solid.data(), 0, 40));
      EXPECT_EQ(row, solid) << format << " " << mode;
    }
  }
  SetMmxSwitch(saved);
  // RGB: plain div(c A) + div(d B); kind 1 on 32 or more pixels (A c + B d + 128) >> 8.
  std::vector<BYTE> plain(3 * 32, 200), wide(3 * 32, 200);
  CColorBlendFillOperation op(half);
  RunFill(op, PF_RGB24, kRowModePlain, Context(PF_RGB24, plain.data(), 0, 32));
  RunFill(op, PF_RGB24, kRowModeVector, Context(PF_RGB24, wide.data(), 0, 32));
  // The plain row rounds each product separately: 128 + 100 = 228.
  EXPECT_EQ(plain[0], Div(255 * A) + Div(200 * B));
  // The wide row sums first and rounds once: (32640 + 25400 + 128) >> 8 = 227. The two kinds may
  // thus differ by one, and each needs its own expected value.
  EXPECT_EQ(wide[0], (A * 255 + B * 200 + 128) >> 8);
  EXPECT_EQ(wide[3 * 31 + 1], (A * 128 + B * 200 + 128) >> 8);

  // A transparent ARGB pixel takes alpha A and the un-premultiplied mix of the colours.
  BYTE argb[4] = {0, 0, 200, 0};
  RunFill(op, PF_ARGB32, kRowModePlain, Context(PF_ARGB32, argb, 0, 1));
  EXPECT_EQ(argb[3], A);
  // The mix is 0 + 100 = 100, still premultiplied. The table is indexed by alpha * 256 + value,
  // here row 128, column 100.
  const int mixedRed = Div(0 * A) + Div(200 * B);
  EXPECT_EQ(argb[2], GetImageUnpremultiplyTable()[A * 256 + mixedRed]);

  // Premultiplied: alpha a + A - div(a A) plain, A + div(a B) in kind 1.
  BYTE p0[4] = {10, 20, 30, 100}, p1[4] = {10, 20, 30, 100};
  RunFill(op, PF_PARGB32, kRowModePlain, Context(PF_PARGB32, p0, 0, 1));
  RunFill(op, PF_PARGB32, kRowModeVector, Context(PF_PARGB32, p1, 0, 1));
  // Both alpha formulas give 178 for these inputs: 100 + 128 - 50 here, and 128 + 50 in the next
  // check.
  EXPECT_EQ(p0[3], 100 + A - Div(100 * A));
  EXPECT_EQ(p1[3], A + Div(100 * B));
  EXPECT_EQ(p0[0], Div(255 * A) + Div(10 * B));
}

TEST(ChannelRows, GatherByIndex) {
  const BYTE source[3] = {10, 20, 30};
  BYTE destination[3] = {0, 0, 0};
  // Entry i names the source pixel that goes to destination pixel i, so the result is 30, 10, 20.
  const int32_t order[3] = {2, 0, 1};
  CGatherOperation op(order);
  CRowContext c = Context(PF_GREY8, destination, 0, 3);
  c.source.format = PF_GREY8;
  c.source.row = const_cast<BYTE*>(source);
  c.source.width = 3;
  op.GetRowFunction(PF_GREY8, PF_GREY8, kRowModePlain, 0)(&op, c);
  EXPECT_EQ(destination[0], 30);
  EXPECT_EQ(destination[1], 10);
  EXPECT_EQ(destination[2], 20);
  // Indices outside the source row are skipped, not read.
  const int32_t wild[3] = {-1, 3, 1000000};
  // The source width of 3 set above is the bound. The destination still holds the first gather's
  // result, so an unchanged 30 shows that the pixel was left alone.
  CGatherOperation outside(wild);
  outside.GetRowFunction(PF_GREY8, PF_GREY8, kRowModePlain, 0)(&outside, c);
  EXPECT_EQ(destination[0], 30);
  // Bits: source bits 1 0 1 1, gathered reversed into bit 2 on.
  const BYTE bits[1] = {0xB0};
  BYTE out[1] = {0};
  const int32_t reverse[4] = {3, 2, 1, 0};
  CGatherOperation packed(reverse);
  CRowContext b = Context(PF_INDEX1, out, 2, 4);
  b.source.row = const_cast<BYTE*>(bits);
  b.source.width = 8;
  packed.GetRowFunction(PF_INDEX1, PF_INDEX1, kRowModePlain, 0)(&packed, b);
  EXPECT_EQ(out[0], 0x34);  // 0 0 1 1 0 1 0 0
}

TEST(ChannelRows, GreyIntoChannel) {
  const BYTE grey[2] = {7, 9};
  struct Case {
    int format, channel, bytes;
    std::vector<BYTE> expected;
  };
  const Case cases[] = {
      {PF_GREY8, 0, 1, {7, 9}},
      {PF_GREY_ALPHA, CH_ALPHA, 2, {1, 7, 1, 9}},
      {PF_RGB24, CH_RED, 3, {1, 1, 7, 1, 1, 9}},
      {PF_RGB24, CH_ALPHA, 3, {1, 1, 1, 1, 1, 1}},  // RGB has no alpha: unchanged
      {PF_ARGB32, CH_GREEN, 4, {1, 7, 1, 1, 1, 9, 1, 1}},
  };
  for (const Case& k : cases) {
    // Each byte starts as 1, so a channel that should be left alone shows up as 1 in the expected
    // row.
    std::vector<BYTE> row(static_cast<size_t>(2 * k.bytes), 1);
    CChannelInsertOperation op(k.channel, 1);
    CRowContext c = Context(k.format, row.data(), 0, 2);
    c.source.format = PF_GREY8;
    c.source.row = const_cast<BYTE*>(grey);
    op.GetRowFunction(k.format, PF_GREY8, kRowModePlain, 0)(&op, c);
    EXPECT_EQ(row, k.expected) << k.format << " " << k.channel;
  }
  // Premultiplied: the channel is written un-premultiplied, then premultiplied again.
  BYTE pargb[4] = {64, 64, 64, 128};
  CChannelInsertOperation red(CH_RED);
  CRowContext c = Context(PF_PARGB32, pargb, 0, 1);
  c.source.row = const_cast<BYTE*>(grey + 1);
  red.GetRowFunction(PF_PARGB32, PF_GREY8, kRowModePlain, 0)(&red, c);
  // Grey 9 at alpha 128 is stored as (1152 + 4 + 128) >> 8 = 5, while the alpha itself must not
  // move.
  EXPECT_EQ(pargb[2], Div(9 * 128));
  EXPECT_EQ(pargb[3], 128);
}

TEST(ChannelRows, SpanHelpers) {
  // The alignment is required, because the expected head lengths below are counted from an 8-byte
  // boundary.
  alignas(8) BYTE buffer[64] = {};
  // The middle is a whole number of 24-byte blocks: 60 bytes give two blocks and a tail of 12.
  const AlignedRun aligned = SplitAlignedRun(buffer, 60, 8, 24);
  EXPECT_EQ(aligned.head, 0u);
  EXPECT_EQ(aligned.middle, 48u);
  EXPECT_EQ(aligned.tail, 12u);
  // Five bytes are needed to reach the boundary but the run has only 4, so all of it becomes head.
  const AlignedRun odd = SplitAlignedRun(buffer + 3, 4, 8, 24);
  EXPECT_EQ(odd.head, 4u);  // never more than the run
  EXPECT_EQ(odd.middle + odd.tail, 0u);
  // After a head of 5, 35 bytes remain: one block of 24 and a tail of 11.
  const AlignedRun shifted = SplitAlignedRun(buffer + 3, 40, 8, 24);
  EXPECT_EQ(shifted.head, 5u);
  EXPECT_EQ(shifted.middle, 24u);
  EXPECT_EQ(shifted.tail, 11u);

  BYTE bytes[3] = {0x00, 0xF0, 0x5A};
  InvertBytes(bytes, 3);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0x0F);
  EXPECT_EQ(bytes[2], 0xA5);

  BYTE argb[8] = {10, 20, 30, 200, 40, 50, 60, 255};
  // Plain ARGB scales only the alpha byte, 200 to 100 and 255 to 128, and leaves the colours as
  // they are.
  GetAlphaScaleRowFunction(PF_ARGB32)(argb, 2, 128);
  EXPECT_EQ(argb[0], 10);
  EXPECT_EQ(argb[3], Div(200 * 128));
  EXPECT_EQ(argb[7], Div(255 * 128));
  BYTE pargb[4] = {10, 20, 30, 200};
  // Premultiplied colours must shrink together with the alpha: 10 becomes 3 and 200 becomes 50.
  GetAlphaScaleRowFunction(PF_PARGB32)(pargb, 1, 64);
  EXPECT_EQ(pargb[0], Div(10 * 64));
  EXPECT_EQ(pargb[3], Div(200 * 64));
  // A format without alpha yields a null pointer, so callers must check before they call the
  // result.
  EXPECT_EQ(GetAlphaScaleRowFunction(PF_RGB24), nullptr);

  EXPECT_EQ(SetBitRun(bytes, 6, 1, 3), 2);  // needs two bytes: refused
}

}  // namespace
