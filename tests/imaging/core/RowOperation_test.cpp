// Row operations: the lookup, the converter table against the pixel formulas for every
// pair of formats (direct and through the working formats), premultiplication, the
// palette cache and the bit-run and channel-copy primitives.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "imaging/core/BitRows.h"
#include "imaging/core/ConversionTables.h"
#include "imaging/core/LibraryTables.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/RowOperation.h"
#include "imaging/core/RowPipeline.h"
#include "tests/support/vector_switch.h"

namespace {

using gk::test::VectorSwitch;

// ---- the pixel formulas ------------------------------------------------------------

struct Px {
  // Colour here is straight, not premultiplied, with each member 0 to 255. Blue comes first
  // because Decode and Entry fill it by position, in the stored byte order.
  int b, g, r, a;
};
using Raw = std::array<int, 4>;  // one pixel's stored values (index, grey, bytes)

// Divides a product of two bytes by 255 without a division. For 200 x 128 = 25600 the sum is 25600
// + 100 + 128 = 25828, and shifting by 8 gives 100.
int Div(int t) { return (t + (t >> 8) + 128) >> 8; }
// The weights add up to 256, so a pixel with three equal channels keeps its value: (10, 10, 10)
// gives 2560 >> 8 = 10. The grey round trips below rely on this.
int GreyOf(const Px& p) { return (77 * p.r + 151 * p.g + 28 * p.b) >> 8; }
// Truncates and caps at 255, because a stored colour may be larger than its alpha. At alpha 128,
// 100 becomes 25500 / 128 = 199, while 200 would be 398 and becomes 255. Alpha 0 has no colour to
// recover and must not reach the division.
int Unpremultiply(int a, int v) { return a == 0 ? 0 : a == 255 ? v : std::min(255, v * 255 / a); }
// Not an exact inverse of Unpremultiply: a colour that was capped there comes back smaller. The
// opaque and the clear case skip the rounding.
int Premultiply(int a, int v) { return a == 255 ? v : a == 0 ? 0 : Div(v * a); }

struct Palette {
  std::vector<RGBQUAD> entries;
  int count = 0;
};

// The strict comparison keeps the first of equally near entries, so duplicates resolve to the
// lowest index. A distance of -1 means nothing has been compared yet, and an empty palette gives
// 0.
int Nearest(const Px& p, const Palette& pal) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < pal.count; ++i) {
    const RGBQUAD& e = pal.entries[i];
    const long d = long(e.rgbRed - p.r) * (e.rgbRed - p.r) + long(e.rgbGreen - p.g) * (e.rgbGreen - p.g) +
                   long(e.rgbBlue - p.b) * (e.rgbBlue - p.b);
    if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

// Alpha comes from the caller, never from the fourth byte of the palette entry.
Px Entry(const Palette& pal, int index, int alpha) {
  if (index >= pal.count) return Px{0, 0, 0, alpha};  // no such entry: black
  const RGBQUAD& e = pal.entries[index];
  return Px{e.rgbBlue, e.rgbGreen, e.rgbRed, alpha};
}

// Turns stored values into straight colour. Formats without an alpha channel become opaque, and
// the plain index formats fall to the default case.
Px Decode(int format, const Raw& v, const Palette& pal) {
  switch (format) {
    case PF_GREY8: return {v[0], v[0], v[0], 255};
    case PF_GREY_ALPHA: return {v[0], v[0], v[0], v[1]};
    case PF_RGB24: return {v[0], v[1], v[2], 255};
    case PF_ARGB32: return {v[0], v[1], v[2], v[3]};
    case PF_PARGB32: return {Unpremultiply(v[3], v[0]), Unpremultiply(v[3], v[1]), Unpremultiply(v[3], v[2]), v[3]};
    case PF_INDEX_ALPHA: return Entry(pal, v[0], v[1]);
    default: return Entry(pal, v[0], 255);
  }
}

// The reverse of Decode. Slots a format does not use stay 0 and are ignored by PutPixel, which
// writes only the bytes the format has.
Raw Encode(int format, const Px& p, const Palette& pal) {
  switch (format) {
    case PF_GREY8: return {GreyOf(p), 0, 0, 0};
    case PF_GREY_ALPHA: return {GreyOf(p), p.a, 0, 0};
    case PF_RGB24: return {p.b, p.g, p.r, 0};
    case PF_ARGB32: return {p.b, p.g, p.r, p.a};
    case PF_PARGB32: return {Premultiply(p.a, p.b), Premultiply(p.a, p.g), Premultiply(p.a, p.r), p.a};
    case PF_INDEX_ALPHA: return {Nearest(p, pal), p.a, 0, 0};
    default: return {Nearest(p, pal), 0, 0, 0};
  }
}

// The reference result for one pixel. The general way is Decode with the source palette, then
// Encode with the destination palette; the cases before it are pairs whose converter does
// something else, so they must be tested first.
Raw Expected(int d, int s, const Raw& v, const Palette& dp, const Palette& sp) {
  if (d == s) return v;                                   // copies keep the stored values
  // The two palettes are drawn independently, so a search for the nearest colour would usually end
  // at another index than the one expected here.
  if (d == PF_INDEX_ALPHA && s == PF_INDEX8) return {v[0], 255, 0, 0};  // the index stays
  if (d == PF_RGB24 && s == PF_PARGB32) return {v[0], v[1], v[2], 0};   // colour as stored
  if (d == PF_GREY8 && s == PF_INDEX1) {                  // set bits take the lighter grey
    // Both greys come from the source palette, and their order there does not matter: black then
    // white and white then black both give 255 for a set bit.
    const int g0 = GreyOf(Entry(sp, 0, 255)), g1 = GreyOf(Entry(sp, 1, 255));
    return {v[0] != 0 ? std::max(g0, g1) : std::min(g0, g1), 0, 0, 0};
  }
  return Encode(d, Decode(s, v, sp), dp);
}

// ---- packed rows ---------------------------------------------------------------------

int Channels(int format) {
  // The number of Raw slots that carry a value. The packed index formats count as one, although
  // their pixels are smaller than a byte.
  switch (format) {
    case PF_GREY_ALPHA: case PF_INDEX_ALPHA: return 2;
    case PF_RGB24: return 3;
    case PF_ARGB32: case PF_PARGB32: return 4;
    default: return 1;
  }
}

// Writes one pixel and keeps its neighbours, which lets the test build the expected row on top of
// random bytes.
void PutPixel(std::vector<BYTE>& row, int format, int x, const Raw& v) {
  const int bits = GetFormatBitsPerPixel(format);
  if (bits < 8) {
    // Pixel 0 sits in the highest bits. For 4 bits and x = 5, bit is 20 and shift is 8 - 4 - 4 =
    // 0, so the low nibble of byte 2 is written; for 1 bit and x = 5 the shift is 2.
    const int bit = x * bits, shift = 8 - bits - bit % 8, mask = (1 << bits) - 1;
    row[bit / 8] = BYTE((row[bit / 8] & ~(mask << shift)) | ((v[0] & mask) << shift));
    return;
  }
  for (int k = 0; k < bits / 8; ++k) row[size_t(x) * (bits / 8) + k] = BYTE(v[k]);
}

// Stored values are drawn over the full byte range, so a premultiplied source also gets colours
// above its alpha and reaches the cap in Unpremultiply.
Raw RandomRaw(int format, int paletteCount, std::mt19937& rng) {
  Raw v{};
  std::uniform_int_distribution<int> byte(0, 255);
  for (int k = 0; k < Channels(format); ++k) v[k] = byte(rng);
  // An index must fit its bits: 0 to 1, 0 to 15 or 0 to 255. It is not limited to the palette, so
  // 8-bit indices can pass the last entry and test the black fallback.
  if (CPixelFormat(format).IsIndexed()) v[0] = std::uniform_int_distribution<int>(0, (1 << std::min(8, GetFormatBitsPerPixel(format))) - 1)(rng);
  (void)paletteCount;
  return v;
}

Palette RandomPalette(int format, std::mt19937& rng) {
  Palette pal;
  // Grey formats get the library's own ramp, copied so that every Palette owns its entries.
  if (CPixelFormat(format).IsGrey()) {
    pal.entries.assign(GetGreyRamp(), GetGreyRamp() + 256);
    pal.count = 256;
    return pal;
  }
  // An 8-bit palette shorter than the index range: high indices have no colour.
  const int count = format == PF_INDEX1 ? 2 : format == PF_INDEX4 ? 16 : 200;
  std::uniform_int_distribution<int> byte(0, 255);
  // Elements of a braced list are evaluated left to right, so the random numbers always go to the
  // members in the same order.
  for (int i = 0; i < count; ++i) pal.entries.push_back(RGBQUAD{BYTE(byte(rng)), BYTE(byte(rng)), BYTE(byte(rng)), 0});
  pal.count = count;
  return pal;
}

// The result points into both the palette and the row, so the two must outlive every context built
// from it and must not be resized.
CRowContextHalf Half(int format, const Palette& pal, std::vector<BYTE>& row, int x) {
  const int bits = GetFormatBitsPerPixel(format);
  CRowContextHalf h;
  // x is kept although the row pointer has already moved, because a packed format needs it to find
  // the pixel inside the byte. With 1 bit and x = 3 the pointer does not move at all; with 4 bits
  // and x = 5 it moves two bytes and the low nibble is meant.
  h.format = format;
  h.palette = pal.entries.data();
  h.paletteCount = pal.count;
  h.x = x;
  // The row pointer holds the byte of the first pixel, as the drivers hand it.
  h.row = row.data() + size_t(x) * bits / 8;
  return h;
}

// The direct pairs of the converter table (destination, source).
const std::set<std::pair<int, int>> kDirectPairs = {
    {5, 5}, {5, 2}, {5, 3}, {6, 6}, {6, 2}, {6, 3}, {7, 7}, {7, 2}, {7, 3}, {8, 7}, {8, 8}, {8, 3},
    {0, 5}, {0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 3}, {2, 5}, {2, 6}, {2, 7}, {2, 0},
    {2, 1}, {2, 2}, {2, 3}, {2, 4}, {3, 5}, {3, 6}, {3, 7}, {3, 8}, {3, 0}, {3, 1}, {3, 2}, {3, 3},
    {3, 4}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}};

// Runs each test with the vector rows switched off and on. Row functions are chosen when a
// pipeline is prepared, so the switch has to be in place before the test body starts; as a member
// of the fixture it is.
class ConverterTest : public ::testing::TestWithParam<bool> {
 protected:
  VectorSwitch m_switch{GetParam() ? kVectorAlways : kVectorNever};
};

// The expected row starts as a copy of the random destination and only the run is changed in it.
// Comparing whole buffers therefore also catches a write before, after or between the pixels of
// the run.
TEST_P(ConverterTest, EveryPairFollowsTheFormulasAndKeepsPixelsOutsideTheRun) {
  std::mt19937 rng(12);
  CFormatConvertOperation convert;
  for (int d = 0; d < PF_COUNT; ++d) {
    for (int s = 0; s < PF_COUNT; ++s) {
      SCOPED_TRACE(testing::Message() << "destination " << d << " source " << s);
      const Palette dp = RandomPalette(d, rng), sp = RandomPalette(s, rng);
      // The starts differ and are odd, so packed rows begin inside a byte and at different phases
      // on the two sides. The run ends at pixel 42 at the latest, inside the 48 the buffers hold,
      // and 37 leaves a remainder for any vector width.
      const int count = 37, sx = 3, dx = 5, width = 48;
      std::vector<BYTE> src(width * 4 + 8), dst(width * 4 + 8);
      for (BYTE& b : src) b = BYTE(rng());
      for (BYTE& b : dst) b = BYTE(rng());
      std::vector<BYTE> expected = dst;
      std::vector<Raw> pixels;
      for (int i = 0; i < count; ++i) {
        Raw v = RandomRaw(s, sp.count, rng);
        // The first i that matches is 1, so there is always an earlier pixel to repeat.
        if (i % 5 == 1) v = pixels.back();  // repeated colours reuse the found index
        pixels.push_back(v);
        PutPixel(src, s, sx + i, v);
        PutPixel(expected, d, dx + i, Expected(d, s, v, dp, sp));
      }
      CRowContext context;
      context.destination = Half(d, dp, dst, dx);
      context.source = Half(s, sp, src, sx);
      context.count = count;
      // The pipeline picks its row functions from the formats in the context, so a new one is made
      // for every pair.
      CRowPipeline pipeline(&convert, context, kRowModeBest, 0);
      const bool direct = kDirectPairs.count({d, s}) != 0;
      EXPECT_EQ(pipeline.IsConverted(), !direct);
      const bool alpha = CPixelFormat(d).HasAlpha() || CPixelFormat(s).HasAlpha();
      // A direct pair has no working format, shown as -1. Otherwise the detour is ARGB as soon as
      // one side has alpha, since going through RGB would lose it.
      EXPECT_EQ(pipeline.GetWorkingFormat(), direct ? -1 : alpha ? PF_ARGB32 : PF_RGB24);
      pipeline.RunRow(context);
      EXPECT_EQ(dst, expected);
      // A run of no pixels writes nothing.
      const std::vector<BYTE> before = dst;
      context.count = 0;
      pipeline.RunRow(context);
      EXPECT_EQ(dst, before);
    }
  }
}

// Fixed inputs with results written out by hand, which do not depend on the formula functions
// above.
TEST_P(ConverterTest, DocumentedExamples) {
  // White as entry 0, black as entry 1: to grey the set bits are white, to RGB black.
  const RGBQUAD palette[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  BYTE bits[1] = {0xA0};  // pixels 1, 0, 1
  BYTE grey[3] = {}, rgb[9] = {};
  CRowContext context;
  context.source = {PF_INDEX1, 2, palette, bits, 0, 0, 3, 1};
  context.count = 3;
  CFormatConvertOperation convert;
  context.destination = {PF_GREY8, 256, GetGreyRamp(), grey, 0, 0, 3, 1};
  // A temporary pipeline is enough for one row. The next conversion has another destination format
  // and needs its own choice of row function.
  CRowPipeline(&convert, context, kRowModeBest, 0).RunRow(context);
  EXPECT_EQ(std::vector<BYTE>(grey, grey + 3), (std::vector<BYTE>{255, 0, 255}));
  context.destination = {PF_RGB24, 0, nullptr, rgb, 0, 0, 3, 1};
  CRowPipeline(&convert, context, kRowModeBest, 0).RunRow(context);
  EXPECT_EQ(std::vector<BYTE>(rgb, rgb + 9), (std::vector<BYTE>{0, 0, 0, 255, 255, 255, 0, 0, 0}));

  // Grey plus alpha (200, 128) premultiplied is (100, 100, 100, 128).
  BYTE greyAlpha[2] = {200, 128}, argb[4] = {};
  context.source = {PF_GREY_ALPHA, 256, GetGreyRamp(), greyAlpha, 0, 0, 1, 1};
  context.destination = {PF_PARGB32, 0, nullptr, argb, 0, 0, 1, 1};
  context.count = 1;
  CRowPipeline(&convert, context, kRowModeBest, 0).RunRow(context);
  EXPECT_EQ(std::vector<BYTE>(argb, argb + 4), (std::vector<BYTE>{100, 100, 100, 128}));
}

// The parameter false gives the plain rows and true the vector rows.
INSTANTIATE_TEST_SUITE_P(PlainAndVector, ConverterTest, ::testing::Bool());

// The low byte of i is the colour and the high byte the alpha, so 65536 pixels hold every pair.
// Green runs backwards and red in steps of 7, which is odd, so both also take all 256 values for
// each alpha.
TEST(Premultiply, VectorRowGivesThePlainBytesForEveryColourAndAlpha) {
  std::vector<BYTE> source(65536 * 4 + 12);  // plus three pixels for the tail
  for (int i = 0; i < 65536 + 3; ++i) {
    source[4 * i] = BYTE(i), source[4 * i + 1] = BYTE(255 - i), source[4 * i + 2] = BYTE(i * 7);
    source[4 * i + 3] = BYTE(i >> 8);
  }
  std::vector<BYTE> plain(source.size()), vector(source.size());
  // The two modes name the plain and the vector record outright, so this test needs no
  // VectorSwitch. The rows are called directly with a null operation.
  const RowFunction plainRow = LookupRowFunction(GetFormatConverterTable(), PF_PARGB32, PF_ARGB32, kRowModePlain);
  const RowFunction vectorRow = LookupRowFunction(GetFormatConverterTable(), PF_PARGB32, PF_ARGB32, kRowModeVector);
  CRowContext context;
  context.source = {PF_ARGB32, 0, nullptr, source.data(), 0, 0, 0, 0};
  context.count = 65536 + 3;
  context.destination = {PF_PARGB32, 0, nullptr, plain.data(), 0, 0, 0, 0};
  plainRow(nullptr, context);
  // The plain row is checked against the formula first, in blue and alpha. It then serves as the
  // reference for every byte of the vector row, including the three tail pixels.
  for (int i = 0; i < 65536; ++i) {
    const int a = source[4 * i + 3];
    ASSERT_EQ(plain[4 * i], Premultiply(a, source[4 * i])) << i;
    ASSERT_EQ(plain[4 * i + 3], a);
  }
  // Without this the vector buffer would stay zero and the comparison would fail in a build that
  // has no vector rows.
  if (vectorRow == DoNothing) GTEST_SKIP() << "built without the vector rows";
  context.destination.row = vector.data();
  vectorRow(nullptr, context);
  EXPECT_EQ(plain, vector);
}

// These tables work in place, so they are looked up with -1 as the source format and only the
// destination half of the context is filled. The second call takes the output of the first.
TEST(Premultiply, InPlaceTablesAndEdges) {
  BYTE argb[12] = {10, 20, 30, 0, 10, 20, 30, 255, 200, 100, 50, 128};
  CRowContext context;
  context.destination = {PF_ARGB32, 0, nullptr, argb, 0, 0, 3, 1};
  context.count = 3;
  // The last pixel shows the cap: 200 at alpha 128 would be 398 and becomes 255, while 100 and 50
  // truncate to 199 and 99.
  LookupRowFunction(GetUnpremultiplyConverters(), PF_ARGB32, -1, kRowModePlain)(nullptr, context);
  EXPECT_EQ(std::vector<BYTE>(argb, argb + 12),
            (std::vector<BYTE>{0, 0, 0, 0, 10, 20, 30, 255, 255, 199, 99, 128}));
  // 199 and 99 return to 100 and 50, but the capped 255 becomes 128 and not the 200 it started
  // from. The clear pixel stays black.
  LookupRowFunction(GetPremultiplyConverters(), PF_ARGB32, -1, kRowModePlain)(nullptr, context);
  EXPECT_EQ(std::vector<BYTE>(argb, argb + 12),
            (std::vector<BYTE>{0, 0, 0, 0, 10, 20, 30, 255, 128, 100, 50, 128}));
  BYTE greyAlpha[4] = {200, 128, 77, 255};
  context.destination = {PF_GREY_ALPHA, 0, nullptr, greyAlpha, 0, 0, 2, 1};
  context.count = 2;
  LookupRowFunction(GetPremultiplyConverters(), PF_GREY_ALPHA, -1, kRowModePlain)(nullptr, context);
  EXPECT_EQ(std::vector<BYTE>(greyAlpha, greyAlpha + 4), (std::vector<BYTE>{100, 128, 77, 255}));
  // RGB has no alpha to multiply by, so the table has no record for it and the lookup falls back
  // to DoNothing.
  EXPECT_EQ(LookupRowFunction(GetPremultiplyConverters(), PF_RGB24, -1, kRowModePlain), DoNothing);
}

// ---- lookup and pipeline ---------------------------------------------------------------

void RowA(const CRowOperation*, const CRowContext&) {}
// RowA, RowB and RowC are never run; the lookup test only compares their addresses to see which
// record was chosen.
void RowB(const CRowOperation*, const CRowContext&) {}
void RowC(const CRowOperation*, const CRowContext&) {}

// A record holds destination, source, kind (0 plain, 1 vector) and function. The record with -1
// and a null function ends the table, which is why the pair (4, 4) behind it must not be found.
TEST(LookupRowFunction, ModesAndMissingPairs) {
  const RowTableEntry table[] = {{2, 2, 0, RowA}, {2, 2, 1, RowB}, {2, 2, 0, RowC}, {3, 3, 0, RowA},
                                 {-1, -1, 0, nullptr}, {4, 4, 0, RowB}};
  struct Case {
    int d, s, mode, vectorSwitch;
    RowFunction expected;
  } cases[] = {
      {2, 2, 0, kVectorAlways, RowC},  // the last plain record wins
      {2, 2, 1, kVectorNever, RowB},   // mode 1 ignores the switch
      {2, 2, 2, kVectorAlways, RowB},
      {2, 2, 2, kVectorNever, RowC},
      {3, 3, 1, kVectorAlways, DoNothing},  // no vector record
      {3, 3, 2, kVectorAlways, RowA},
      {3, 3, 3, kVectorAlways, DoNothing},  // unknown mode
      {4, 4, 0, kVectorAlways, DoNothing},  // after the end record
      {2, 3, 0, kVectorAlways, DoNothing},
  };
  for (const Case& c : cases) {
    // Scoped to one pass of the loop, so each case sets the switch for its own lookup. Only mode 2
    // depends on it, and it falls back to the plain record when no vector record exists.
    VectorSwitch s(c.vectorSwitch);
    EXPECT_EQ(LookupRowFunction(table, c.d, c.s, c.mode), c.expected) << c.d << c.s << c.mode;
  }
  EXPECT_EQ(LookupRowFunction(nullptr, 2, 2, 0), DoNothing);
}

// Inverts the colour bytes, only for ARGB in place or from ARGB; records what it saw.
class InvertOperation : public CRowOperation {
 public:
  InvertOperation() : CRowOperation(50) {}
  CRowOperation* Clone() const override { return new InvertOperation(*this); }
  // Null means the pair is not handled, which makes the pipeline look for a working format. A
  // source of -1 stands for work in place.
  RowFunction GetRowFunction(int d, int s, int, int) const override {
    if (d == PF_ARGB32 && s == -1) return InPlace;
    if (d == PF_ARGB32 && s == PF_ARGB32) return FromSource;
    return nullptr;
  }
  // The fourth byte of each pixel, alpha, is left alone.
  static void InPlace(const CRowOperation*, const CRowContext& c) {
    for (int i = 0; i < c.count; ++i)
      for (int k = 0; k < 3; ++k) c.destination.row[4 * i + k] = BYTE(255 - c.destination.row[4 * i + k]);
  }
  // Alpha has to be copied here, because the destination row does not hold the source's alpha
  // beforehand.
  static void FromSource(const CRowOperation*, const CRowContext& c) {
    for (int i = 0; i < c.count; ++i) {
      for (int k = 0; k < 3; ++k) c.destination.row[4 * i + k] = BYTE(255 - c.source.row[4 * i + k]);
      c.destination.row[4 * i + 3] = c.source.row[4 * i + 3];
    }
  }
};

// One pipeline is prepared again and again for different formats and operations, so each Prepare
// must replace whatever the previous one had chosen.
TEST(RowPipeline, RoutesAnOperationThroughItsWorkingFormat) {
  InvertOperation invert;
  // Grey in place: neither side has alpha, RGB is tried first but the operation only
  // handles ARGB.
  BYTE grey[4] = {0, 10, 200, 255};
  CRowContext context;
  context.destination = {PF_GREY8, 256, GetGreyRamp(), grey, 0, 0, 4, 1};
  context.count = 4;
  CRowPipeline pipeline;
  // True means the row goes through a working format. Grey 10 becomes (10, 10, 10), is inverted to
  // 245 in each channel, and returns as exactly 245 because the grey weights add up to 256.
  EXPECT_TRUE(pipeline.Prepare(&invert, context, kRowModeBest, 0));
  EXPECT_EQ(pipeline.GetWorkingFormat(), PF_ARGB32);
  pipeline.RunRow(context);
  EXPECT_EQ(std::vector<BYTE>(grey, grey + 4), (std::vector<BYTE>{255, 245, 55, 0}));

  // RGB from an 8-bit indexed source.
  const RGBQUAD palette[2] = {{1, 2, 3, 0}, {200, 100, 50, 0}};
  BYTE index[2] = {1, 0}, rgb[6] = {};
  context.destination = {PF_RGB24, 0, nullptr, rgb, 0, 0, 2, 1};
  context.source = {PF_INDEX8, 2, palette, index, 0, 0, 2, 1};
  context.count = 2;
  EXPECT_TRUE(pipeline.Prepare(&invert, context, kRowModeBest, 0));
  pipeline.RunRow(context);
  // Index 1 is (200, 100, 50) and inverts to (55, 155, 205); index 0 is (1, 2, 3) and gives (254,
  // 253, 252). Bytes are in the order blue, green, red.
  EXPECT_EQ(std::vector<BYTE>(rgb, rgb + 6), (std::vector<BYTE>{55, 155, 205, 254, 253, 252}));

  // A direct pair is not converted; a pair nothing handles stays DoNothing but ready.
  context.destination.format = PF_ARGB32;
  // Only the formats change, which is all this choice needs. The row must not be run now: the
  // source buffer still holds two bytes, not two ARGB pixels.
  context.source.format = PF_ARGB32;
  EXPECT_FALSE(pipeline.Prepare(&invert, context, kRowModeBest, 0));
  EXPECT_EQ(pipeline.GetRowFunction(), &InvertOperation::FromSource);
  struct HandlesNothing : CRowOperation {
    HandlesNothing() : CRowOperation(52) {}
    CRowOperation* Clone() const override { return new HandlesNothing(*this); }
    RowFunction GetRowFunction(int, int, int, int) const override { return nullptr; }
  } nothing;
  // False alone does not tell a direct pair from one that nothing handles. The row function does:
  // it is DoNothing here, and the pipeline can still be run.
  EXPECT_FALSE(pipeline.Prepare(&nothing, context, kRowModeBest, 0));
  EXPECT_TRUE(pipeline.IsReady());
  EXPECT_EQ(pipeline.GetRowFunction(), DoNothing);
  pipeline.Release();
  EXPECT_EQ(pipeline.GetOperation(), nullptr);
  EXPECT_FALSE(pipeline.IsReady());
}

// An operation that hands every pipeline a clone of itself; counts live copies.
class CloningOperation : public CRowOperation {
 public:
  // The original counts too, so one operation with one pipeline holding a clone makes two.
  static int live;
  CloningOperation() : CRowOperation(51) { ++live; }
  // Needed for the count: Clone goes through the copy constructor, and an implicit one would not
  // raise live while the destructor would still lower it.
  CloningOperation(const CloningOperation& other) : CRowOperation(other) { ++live; }
  ~CloningOperation() override { --live; }
  CRowOperation* Clone() const override { return new CloningOperation(*this); }
  // The pipeline takes ownership of the clone passed here. One is made on each attempt, even when
  // the row function turns out to be DoNothing, so a rejected attempt also leaves a clone to
  // delete.
  void PrepareRowFunction(CRowPipeline* pipeline, const CRowContext& context, int mode, int flag) override {
    pipeline->SetRowFunction(Clone(), GetRowFunction(context.destination.format, context.source.format, mode, flag));
  }
  RowFunction GetRowFunction(int d, int, int, int) const override {
    // Answers DoNothing where InvertOperation answers null; the pipeline has to treat both as not
    // handled and go on to the next working format.
    return d == PF_ARGB32 ? InvertOperation::InPlace : DoNothing;
  }
};
int CloningOperation::live = 0;

TEST(RowPipeline, OwnedClonesAreDeletedOnEveryPath) {
  {
    CloningOperation operation;
    BYTE row[4] = {};
    CRowContext context;
    context.destination = {PF_RGB24, 0, nullptr, row, 0, 0, 1, 1};
    context.count = 1;
    {
      CRowPipeline converted(&operation, context, kRowModeBest, 0);  // tries 2, then 3
      EXPECT_TRUE(converted.IsConverted());
      // The original and the clone for ARGB. The clone from the failed RGB attempt must already be
      // gone.
      EXPECT_EQ(CloningOperation::live, 2);
    }
    EXPECT_EQ(CloningOperation::live, 1);
    CRowPipeline pipeline(&operation, context, kRowModeBest, 0);
    // The second Prepare has to delete the clone of the first, otherwise the count after Release
    // would be 2.
    pipeline.Prepare(&operation, context, kRowModeBest, 0);  // prepared twice
    pipeline.Release();
    EXPECT_EQ(CloningOperation::live, 1);
  }
  EXPECT_EQ(CloningOperation::live, 0);
}

// ---- the palette cache --------------------------------------------------------------

TEST(PaletteCache, KeysByRgb565AndHoldsFourPalettes) {
  // Five palettes with the same colours at different addresses. Their answers differ below, so a
  // cache belongs to the address, not to the contents. The vector is not resized afterwards, which
  // keeps the addresses valid.
  std::vector<std::array<RGBQUAD, 3>> palettes(5);
  for (auto& p : palettes) p = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{4, 4, 4, 0}, RGBQUAD{255, 255, 255, 0}};
  EXPECT_EQ(FindNearestPaletteIndex(1, 1, 1, nullptr, 3), -1);
  // Five are offered but only four are held; the fifth is dropped without an error.
  for (auto& p : palettes) RegisterPaletteCache(p.data(), 3);
  RegisterPaletteCache(palettes[0].data(), 3);  // already registered
  EXPECT_EQ(GetRegisteredPaletteCount(), 4);
  // (3, 3, 3) and (4, 4, 4) share the key 0; the first colour asked decides.
  EXPECT_EQ(FindNearestPaletteIndex(3, 3, 3, palettes[0].data(), 3), 1);
  // A direct search would give 0, since (1, 1, 1) is nearer to black. The answer 1 was stored
  // under the shared key by the call before.
  EXPECT_EQ(FindNearestPaletteIndex(1, 1, 1, palettes[0].data(), 3), 1);
  // The fifth palette is searched without the cache.
  EXPECT_EQ(FindNearestPaletteIndex(1, 1, 1, palettes[4].data(), 3), 0);
  EXPECT_EQ(FindNearestPaletteIndex(1, 1, 1, palettes[1].data(), 3), 0);  // its own first colour
  // This includes the fifth palette, which was never held, so unregistering an unknown palette
  // must leave the others intact.
  for (auto& p : palettes) UnregisterPaletteCache(p.data());
  EXPECT_EQ(GetRegisteredPaletteCount(), 0);
  // The palette is searched directly again: the cached 1 went away with its registration.
  EXPECT_EQ(FindNearestPaletteIndex(1, 1, 1, palettes[0].data(), 3), 0);
}

// ---- bit runs and channel copies -------------------------------------------------------

int Bit(const BYTE* row, int i) { return (row[i / 8] >> (7 - i % 8)) & 1; }

// Offsets up to 15 and counts up to 29 end at bit 44 at most, inside the 48 of the row. Counts of
// -1 and 0 must change nothing and still return 0.
TEST(BitRows, FillRunsMatchBitByBitAndRefuseRunsPastTheRow) {
  for (int value = 0; value < 2; ++value) {
    for (int offset = 0; offset < 16; ++offset) {
      for (int count = -1; count < 30; ++count) {
        BYTE row[6], expected[6];
        for (int i = 0; i < 6; ++i) row[i] = expected[i] = BYTE(0x5A ^ (i * 37));
        for (int i = offset; i < offset + count; ++i)
          expected[i / 8] = BYTE(value ? expected[i / 8] | (0x80 >> i % 8) : expected[i / 8] & ~(0x80 >> i % 8));
        const int result = value ? SetBitRun(row, offset, 6, count) : ClearBitRun(row, offset, 6, count);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(std::memcmp(row, expected, 6), 0) << value << " " << offset << " " << count;
      }
    }
  }
  BYTE one = 0x00;
  EXPECT_EQ(SetBitRun(&one, 6, 1, 3), 2);  // needs two bytes: refused, nothing written
  EXPECT_EQ(one, 0x00);
  // A null row is accepted without an error, unlike a run that does not fit.
  EXPECT_EQ(SetBitRun(nullptr, 0, 1, 3), 0);
}

// Starts from 0 to 11 pair every bit phase of the source with every phase of the destination, also
// beyond the first byte. The longest run ends at bit 55 of 64.
TEST(BitRows, CopyBitRunMatchesBitByBitForEveryPhase) {
  std::mt19937 rng(5);
  for (int so = 0; so < 12; ++so) {
    for (int dof = 0; dof < 12; ++dof) {
      for (int count = 0; count < 45; ++count) {
        BYTE source[8], row[8], expected[8];
        for (int i = 0; i < 8; ++i) source[i] = BYTE(rng()), row[i] = expected[i] = BYTE(rng());
        for (int i = 0; i < count; ++i) {
          const int at = dof + i;
          expected[at / 8] = BYTE((expected[at / 8] & ~(0x80 >> at % 8)) | (Bit(source, so + i) << (7 - at % 8)));
        }
        CopyBitRun(row, dof, 8, source, so, 8, count);
        ASSERT_EQ(std::memcmp(row, expected, 8), 0) << so << " " << dof << " " << count;
      }
    }
  }
}

TEST(BitRows, FillNibblesKeepsTheOtherNibbles) {
  for (int start = 0; start < 2; ++start) {
    for (int count = 0; count < 9; ++count) {
      BYTE row[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, expected[6];
      std::memcpy(expected, row, 6);
      for (int i = start; i < start + count; ++i)
        expected[i / 2] = BYTE(i % 2 ? (expected[i / 2] & 0xF0) | 0xE : (expected[i / 2] & 0x0F) | 0xE0);
      // Only the low nibble of the value counts: 0x3E fills with 0xE, and the 3 must not show up
      // in the row.
      FillNibbles(0x3E, row, start, 6, count);
      EXPECT_EQ(std::memcmp(row, expected, 6), 0) << start << " " << count;
    }
  }
}

// The expected row keeps 0xEE between the written bytes, so a copy that touches the other channels
// of a pixel is caught.
TEST(BitRows, CopyChannelForEveryStepPair) {
  for (int ds = 1; ds <= 5; ++ds) {
    for (int ss = 1; ss <= 5; ++ss) {
      for (int count : {0, 1, 3, 4, 9}) {
        std::vector<BYTE> source(64), row(64, 0xEE);
        for (int i = 0; i < 64; ++i) source[i] = BYTE(i + 1);
        std::vector<BYTE> expected = row;
        for (int i = 0; i < count; ++i) expected[i * ds] = source[i * ss];
        CopyChannel(row.data(), ds, source.data(), ss, count);
        EXPECT_EQ(row, expected) << ds << " " << ss << " " << count;
      }
    }
  }
  BYTE overlap[6] = {1, 2, 3, 4, 5, 6};
  // The ranges overlap by four bytes. A simple forward loop would read bytes it had just written
  // and fill the row with 1.
  CopyChannel(overlap + 1, 1, overlap, 1, 5);  // a block move
  EXPECT_EQ(std::vector<BYTE>(overlap, overlap + 6), (std::vector<BYTE>{1, 1, 2, 3, 4, 5}));
}

}  // namespace
