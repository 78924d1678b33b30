// Sampling at 24.8 positions: edge-mode folding, row positions, the weight tables and
// the per-format row functions (plain and SSE2 forms alike).
#include "imaging/filters/PixelSampling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/PixelFormat.h"

namespace {

// Sets the vector switch for one scope. The value SetMmxSwitch returns is set again by the
// destructor, so the switch is put back even when an ASSERT leaves the scope early, and later
// tests are not affected.
class VectorSwitch {
 public:
  explicit VectorSwitch(int value) : m_saved(SetMmxSwitch(value)) {}
  ~VectorSwitch() { SetMmxSwitch(m_saved); }

 private:
  int m_saved;
};

TEST(PixelSampling, FoldingFollowsTheEdgeModes) {
  struct Case {
    int32_t a, extent;
    int mode;
    int32_t expected;
  };
  // Positions are in 1/256 pixel, so 2560 stands for ten pixels. Clamp ends at 2559, which still
  // shifts down to pixel 9. Mirror turns at 0 and 2559 without repeating either end, giving a
  // period of 5118: 2600 becomes 5118 - 2600 = 2518.
  const Case cases[] = {
      {-1, 2560, kSampleMirror, 1},        // pixel 0
      {-1, 2560, kSampleWrap, 2559},       // the last pixel
      {-1, 2560, kSampleClamp, 0},
      {-256, 2560, kSampleWrap, 2304},
      {-2560, 2560, kSampleWrap, 0},       // -D is the first pixel, not one past the end
      {-5120, 2560, kSampleWrap, 0},
      {2560, 2560, kSampleWrap, 0},
      {6000, 2560, kSampleWrap, 880},
      {-300, 2560, kSampleClamp, 0},
      {5000, 2560, kSampleClamp, 2559},
      {2600, 2560, kSampleMirror, 2518},
      {-100, 2560, kSampleMirror, 100},
      {7000, 256, kSampleMirror, 7000 % 510 > 255 ? 510 - 7000 % 510 : 7000 % 510},
      {-77, 2560, kSampleBackground, -77},
      {INT32_MIN, 2560, kSampleWrap, static_cast<int32_t>(((int64_t{INT32_MIN} % 2560) + 2560) % 2560)},
      {INT32_MAX, 2560, kSampleMirror, 2559 - std::abs(static_cast<int32_t>(int64_t{INT32_MAX} % 5118) - 2559)},
  };
  for (const Case& c : cases) EXPECT_EQ(FoldCoordinate(c.a, c.extent, c.mode), c.expected) << c.a << " " << c.mode;

  SamplePosition p[2] = {{-256, 5000}, {2600, -1}};
  // The sizes are passed in pixels, not in 1/256 steps: ten pixels give the limit 2559 that 5000
  // is clamped to. Each axis is folded on its own.
  FoldPositions(p, 2, 10, 10, kSampleClamp);
  EXPECT_EQ(p[0].x, 0);
  EXPECT_EQ(p[0].y, 2559);
  EXPECT_EQ(p[1].y, 0);
}

TEST(PixelSampling, RowPositions) {
  SamplePosition p[3];
  // Without a matrix the row maps to itself: starting at x = 3 and y = 5, the positions are 3 *
  // 256 = 768 and 5 * 256 = 1280, then one pixel further each.
  TransformRowCoordinates(p, 3, 3, 5, nullptr);
  EXPECT_EQ(p[0].x, 768);
  EXPECT_EQ(p[0].y, 1280);
  EXPECT_EQ(p[1].x, 1024);
  EXPECT_EQ(p[2].x, 1280);
  // Half a pixel to the right, a quarter up, scaled by 0.5 in x: ties go to even.
  const double affine[9] = {0.5, 0, 0.5, 0, 1, -0.25, 0, 0, 1};
  // The row starts at x = 1, so x becomes 0.5 + 0.5 = 1.0, then 1.5 and 2.0, which are 256, 384
  // and 512. y stays 2 - 0.25 = 1.75, which is 448.
  TransformRowCoordinates(p, 3, 1, 2, affine);
  EXPECT_EQ(p[0].x, 256);
  EXPECT_EQ(p[1].x, 384);
  EXPECT_EQ(p[2].x, 512);
  EXPECT_EQ(p[2].y, 448);
  const double perspective[9] = {1, 0, 0, 0, 1, 0, 0.5, 0, 1};  // w = 1 + x / 2
  TransformRowCoordinates(p, 3, 0, 2, perspective);
  EXPECT_EQ(p[0].x, 0);
  EXPECT_EQ(p[1].x, 171);  // 256 / 1.5
  EXPECT_EQ(p[2].x, 256);  // 512 / 2
  // y is divided by w as well: at x = 2, w is 2, so row 2 lands on row 1.
  EXPECT_EQ(p[2].y, 256);
  const double huge[9] = {1e12, 0, 0, 0, 1, 0, 0, 0, 1};
  TransformRowCoordinates(p, 2, 1, 0, huge);  // saturates instead of overflowing
  EXPECT_EQ(p[0].x, INT32_MAX);
}

TEST(PixelSampling, WeightTables) {
  const BilinearWeights* bl = GetBilinearWeightTable();
  // The table is indexed by the vertical fraction first, both in steps of 1/32. The four weights
  // belong to the pixel, its right neighbour, the one below and the one diagonally below.
  const auto Bl = [&](int fy, int fx) { return bl[fy * 32 + fx].w; };
  EXPECT_EQ(Bl(0, 0)[0], 256);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Bl(16, 16)[k], 64);
  EXPECT_EQ(Bl(31, 31)[0], 0);
  // The exact weights for (31, 31) are 0.25, 7.75, 7.75 and 240.25. The first three are cut to 0,
  // 7 and 7, and the last takes what is left of 256, which is 242.
  EXPECT_EQ(Bl(31, 31)[1], 7);
  EXPECT_EQ(Bl(31, 31)[2], 7);
  EXPECT_EQ(Bl(31, 31)[3], 242);
  const BicubicWeights* bc = GetBicubicWeightTable();
  // Entry 5 is row 1, column 1 of the 4 x 4 neighbourhood, the pixel itself. With no fraction it
  // carries the whole weight, 16384.
  EXPECT_EQ(bc[0].w[5], 16384);
  for (int e = 0; e < 32 * 32; ++e) {
    int bilinear = 0, bicubic = 0;
    for (int k = 0; k < 4; ++k) bilinear += bl[e].w[k];
    for (int k = 0; k < 16; ++k) bicubic += bc[e].w[k];
    // The sum must be exact and not merely close, or flat areas would drift: 77 * 256 + 128
    // shifted down by 8 is 77 again.
    ASSERT_EQ(bilinear, 256) << e;
    ASSERT_EQ(bicubic, 16384) << e;
    if (e == 0) { for (int k = 0; k < 16; ++k) EXPECT_EQ(bc[0].w[k], k == 5 ? 16384 : 0); }
  }
}

// A small picture with its rows in a vector.
struct Picture {
  // view.bits points into bytes, so the vector must not be resized after construction, and a
  // copied Picture would still point at the buffer of the first one.
  PixelDescriptor view;
  std::vector<BYTE> bytes;
  Picture(int format, int width, int height, uint32_t seed) {
    const int bits = GetFormatBitsPerPixel(format);
    // Packed rows are rounded up to whole bytes before the padding is added: 11 one-bit pixels
    // take 2 bytes, so the stride is 5.
    const int stride = (width * bits + 7) / 8 + 3;  // padding exposes stride mistakes
    bytes.resize(static_cast<size_t>(stride) * height);
    std::mt19937 random(seed);
    // The padding is filled with noise too, so a read that strays into it tends to show as a wrong
    // value. The fixed seed makes each run repeat the same picture.
    for (BYTE& b : bytes) b = static_cast<BYTE>(random());
    view.format = format;
    view.width = width;
    view.height = height;
    view.stride = stride;
    view.bits = bytes.data();
  }
  // The pixel size is in bytes, so this suits only formats with whole-byte pixels; tests of packed
  // pictures pick the bits out of the vector themselves.
  const BYTE* Pixel(int x, int y, int size) const { return bytes.data() + y * view.stride + x * size; }
};

// Runs both stages of a combination into `out`.
void Sample(int interpolation, const Picture& picture, const SamplingPalette* palette,
            const std::vector<SamplePosition>& positions, int runClass, int mode, DWORD background,
            std::vector<BYTE>* out) {
  SampleFirstStage first = nullptr;
  SampleSecondStage second = nullptr;
  ASSERT_TRUE(GetSamplingFunctions(interpolation, picture.view.format, &first, &second));
  const int channels = CPixelFormat(picture.view.format).GetChannelCount();
  const int count = static_cast<int>(positions.size());
  // There is room for four bytes per position whatever the format, plus one. Narrower formats
  // leave a tail of zeros, so two outputs can be compared as whole vectors.
  out->assign(static_cast<size_t>(count) * 4 + 1, 0);
  // Without a second stage the first one writes finished pixels straight into the output.
  // Otherwise it only gathers samples, which the second stage then weighs.
  if (second == nullptr) {
    first(out->data(), picture.view, palette, positions.data(), count, channels, runClass, mode, background);
    return;
  }
  // Sized for sixteen samples per position, the 4 x 4 neighbourhood of bicubic.
  std::vector<BYTE> samples(static_cast<size_t>(count) * 16 * kSampleBytesPerPixel);
  first(samples.data(), picture.view, palette, positions.data(), count, channels, runClass, mode, background);
  second(out->data(), samples.data(), picture.view, palette, channels, positions.data(), count);
}

TEST(PixelSampling, MissingCombinations) {
  // Null output pointers are allowed here, so the call can serve as a mere question whether a
  // combination exists.
  for (int format : {PF_INDEX_ALPHA}) EXPECT_FALSE(GetSamplingFunctions(1, format, nullptr, nullptr));
  for (int format : {PF_INDEX1, PF_INDEX4, PF_INDEX8, PF_INDEX_ALPHA})
    EXPECT_FALSE(GetSamplingFunctions(2, format, nullptr, nullptr));
  EXPECT_FALSE(GetSamplingFunctions(3, PF_RGB24, nullptr, nullptr));
}

TEST(PixelSampling, NearestReadsThePixelOrTheBackground) {
  const Picture picture(PF_RGB24, 5, 4, 1);
  // In order: the first pixel, the last 1/256 step of the last column, left of the picture, one
  // past the right edge, and a position inside pixel (2,1). The last has a fraction of 200/256 in
  // y and still reads row 1, so positions are cut down and not rounded.
  const std::vector<SamplePosition> positions = {{0, 0}, {4 * 256 + 255, 3 * 256}, {-300, 0}, {5 * 256, 0},
                                                 {2 * 256 + 17, 1 * 256 + 200}};
  std::vector<BYTE> out;
  Sample(0, picture, nullptr, positions, kRunCrossing, kSampleBackground, 0x00112233, &out);
  // A null entry marks a position outside the picture, where the background's bytes are expected
  // lowest first: 0x33, 0x22, 0x11.
  const BYTE* expect[] = {picture.Pixel(0, 0, 3), picture.Pixel(4, 3, 3), nullptr, nullptr, picture.Pixel(2, 1, 3)};
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(out[i * 3 + k], expect[i] ? expect[i][k] : (0x00112233 >> (8 * k)) & 0xFF) << i << " " << k;
}

TEST(PixelSampling, PackedNearestAndBilinearIndexed) {
  const Picture bits(PF_INDEX1, 11, 2, 7);
  std::vector<SamplePosition> positions;
  // Reading from right to left keeps a plain byte copy from passing, and y = 256 selects row 1, so
  // the stride counts as well.
  for (int x = 10; x >= 0; --x) positions.push_back({x * 256, 256});
  std::vector<BYTE> out;
  Sample(0, bits, nullptr, positions, kRunInside, kSampleWrap, 0, &out);
  for (int i = 0; i < 11; ++i) {
    const int x = 10 - i;
    // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
    const int expected = (bits.bytes[bits.view.stride + x / 8] >> (7 - x % 8)) & 1;
    EXPECT_EQ((out[i / 8] >> (7 - i % 8)) & 1, expected) << i;
  }

  // Bilinear of a 1-bit picture gives the nearest of black and white per pixel.
  const RGBQUAD colors[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  const SamplingPalette palette{colors, 2};
  Picture stripes(PF_INDEX1, 8, 2, 0);
  for (BYTE& b : stripes.bytes) b = 0x0F;  // columns 4..7 white
  // The first two positions lie a quarter and three quarters of the way from black column 3 to
  // white column 4, so they fall to black and white. The other two sit exactly on a white and a
  // black column.
  const std::vector<SamplePosition> across = {{3 * 256 + 64, 0}, {3 * 256 + 192, 0}, {6 * 256, 0}, {0, 0}};
  Sample(1, stripes, &palette, across, kRunCrossing, kSampleClamp, 0, &out);
  EXPECT_EQ(out[0] >> 4, 0x6);  // black, white, white, black
}

TEST(PixelSampling, BilinearMatchesTheWeights) {
  const Picture picture(PF_ARGB32, 6, 5, 3);
  std::vector<SamplePosition> positions;
  std::mt19937 random(9);
  // x stays below column 5 and y below row 4, so the right and lower neighbours still lie in the 6
  // x 5 picture. That makes kRunInside a true claim, and the edge mode has no part in the result.
  for (int i = 0; i < 50; ++i)
    positions.push_back({static_cast<int32_t>(random() % (5 * 256)), static_cast<int32_t>(random() % (4 * 256))});
  std::vector<BYTE> out;
  Sample(1, picture, nullptr, positions, kRunInside, kSampleWrap, 0, &out);
  const BilinearWeights* table = GetBilinearWeightTable();
  for (size_t i = 0; i < positions.size(); ++i) {
    const int x = positions[i].x >> 8, y = positions[i].y >> 8;
    // Only the top five bits of the eight-bit fraction select the weights: a fraction of 200 uses
    // entry 25.
    const uint16_t* w = table[((positions[i].y >> 3) & 31) * 32 + ((positions[i].x >> 3) & 31)].w;
    for (int k = 0; k < 4; ++k) {
      // Adding 128 rounds to nearest. As the weights sum to 256, the largest result is (255 * 256
      // + 128) >> 8 = 255, and no clamping is needed.
      const int v = (w[0] * picture.Pixel(x, y, 4)[k] + w[1] * picture.Pixel(x + 1, y, 4)[k] +
                     w[2] * picture.Pixel(x, y + 1, 4)[k] + w[3] * picture.Pixel(x + 1, y + 1, 4)[k] + 128) >>
                    8;
      ASSERT_EQ(out[i * 4 + k], v) << i;
    }
  }
}

// Edge neighbours: the last column's right neighbour comes from the edge mode.
TEST(PixelSampling, BilinearNeighboursAtTheEdge) {
  const Picture picture(PF_GREY8, 4, 1, 5);
  const std::vector<SamplePosition> half = {{3 * 256 + 128, 0}};  // halfway between column 3 and column "4"
  const BYTE last = *picture.Pixel(3, 0, 1), first = *picture.Pixel(0, 0, 1);
  struct Case {
    int mode;
    int neighbour;
  };
  // Row 1 does not exist either: the two lower samples fold like the upper ones.
  const Case cases[] = {{kSampleWrap, first}, {kSampleClamp, last}, {kSampleMirror, last}, {kSampleBackground, 9}};
  // Entry 16 is vertical fraction 0 and horizontal fraction 16/32, so the upper two samples get
  // 128 each and the lower two get nothing.
  const BilinearWeights& w = GetBilinearWeightTable()[16];
  for (const Case& c : cases) {
    std::vector<BYTE> out;
    Sample(1, picture, nullptr, half, kRunCrossing, c.mode, 9, &out);
    const int below = c.mode == kSampleBackground ? 9 : -1;
    const int p01 = below < 0 ? last : below, p11 = below < 0 ? c.neighbour : below;
    EXPECT_EQ(out[0], (w.w[0] * last + w.w[1] * c.neighbour + w.w[2] * p01 + w.w[3] * p11 + 128) >> 8) << c.mode;
  }
}

TEST(PixelSampling, BicubicPlainAndVectorAgree) {
  for (int format : {PF_GREY8, PF_GREY_ALPHA, PF_RGB24, PF_ARGB32}) {
    const Picture picture(format, 9, 7, 11 + format);
    std::vector<SamplePosition> positions;
    std::mt19937 random(format);
    // The positions run from three pixels before the picture to more than two past its far edges,
    // so 4 x 4 neighbourhoods inside, across and wholly outside the border all occur.
    for (int i = 0; i < 200; ++i)
      positions.push_back({static_cast<int32_t>(random() % (14 * 256)) - 3 * 256,
                           static_cast<int32_t>(random() % (12 * 256)) - 3 * 256});
    for (int mode = 0; mode < 4; ++mode) {
      std::vector<BYTE> plain, vector;
      {
        // Each switch lives in its own block, so the first setting is undone before the second is
        // made.
        VectorSwitch off(kVectorNever);
        Sample(2, picture, nullptr, positions, kRunCrossing, mode, 0x80402010, &plain);
      }
      {
        VectorSwitch on(kVectorAlways);
        Sample(2, picture, nullptr, positions, kRunCrossing, mode, 0x80402010, &vector);
      }
      // The two forms must agree to the byte, rounding included; no tolerance is allowed.
      EXPECT_EQ(plain, vector) << format << " " << mode;
    }
  }
  // A flat picture stays flat: the weights sum to one.
  Picture flat(PF_GREY8, 6, 6, 0);
  for (BYTE& b : flat.bytes) b = 77;
  std::vector<BYTE> out;
  // The second position starts outside the picture and is mirrored back in, so both results are
  // built from samples of 77 only.
  Sample(2, flat, nullptr, {{2 * 256 + 99, 2 * 256 + 13}, {-900, 40}}, kRunCrossing, kSampleMirror, 0, &out);
  EXPECT_EQ(out[0], 77);
  EXPECT_EQ(out[1], 77);
}

// A run claimed inside whose positions are not must still read nothing outside.
TEST(PixelSampling, WrongRunClassNeverReadsOutside) {
  const Picture picture(PF_ARGB32, 3, 3, 2);
  // The extreme values matter because stepping one pixel to the right of INT32_MAX would overflow,
  // while 3 * 256 lies just one column too far.
  const std::vector<SamplePosition> wild = {{-100000, 5}, {INT32_MAX, INT32_MAX}, {INT32_MIN, 0}, {3 * 256, 2 * 256}};
  for (int interpolation = 0; interpolation < 3; ++interpolation) {
    std::vector<BYTE> out;
    Sample(interpolation, picture, nullptr, wild, kRunInside, kSampleWrap, 0xFFFFFFFF, &out);
    // The mode asks for wrapping, yet the background is expected, because a run claimed inside is
    // not folded. Only the first position's value is checked; the others just have to be survived.
    EXPECT_EQ(out[0], 0xFF) << interpolation;  // the background stands in
  }
}

}  // namespace
