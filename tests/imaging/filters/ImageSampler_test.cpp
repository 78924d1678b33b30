// The image sampler: its set-up (footprints, background pixels, missing kernels), the
// whole-pixel copy, background fills, edge folding, interpolation through a matrix and
// sampling into another format.
#include "imaging/filters/ImageSampler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <climits>
#include <vector>

#include "imaging/core/PixelFormat.h"
#include "imaging/filters/AffineMatrix.h"
#include "platform/base/rect.h"

namespace {

// A picture held in a vector: `width` x `height` pixels of `bytesPerPixel` bytes.
struct Picture {
  // PF_* constant; the sampler picks its kernel by this together with the interpolation number.
  int format;
  int width;
  int height;
  // Whole bytes per pixel, so this struct can't hold packed formats; the 1-bit tests fill in a
  // PixelDescriptor by hand.
  int bytesPerPixel;
  std::vector<BYTE> bytes;

  // Points into `bytes` without copying them, so the picture has to outlive any sampler built on
  // the result and the vector must not grow meanwhile. Rows follow each other without padding.
  PixelDescriptor Descriptor() const {
    PixelDescriptor d;
    d.format = format;
    d.width = width;
    d.height = height;
    d.stride = static_cast<ptrdiff_t>(width) * bytesPerPixel;
    d.bits = bytes.data();
    return d;
  }
  // Value of channel c, without a range check. In a 12-wide RGB picture, pixel (5, 5) channel 2 is
  // byte (5 * 12 + 5) * 3 + 2 = 197.
  int At(int x, int y, int c = 0) const { return bytes[(static_cast<size_t>(y) * width + x) * bytesPerPixel + c]; }
};

// Grey pixel (x, y) holds 10 y + x.
Picture GreyRamp(int width, int height) {
  Picture p{PF_GREY8, width, height, 1, {}};
  // Rows go in top to bottom, so a value reads as row then column: 32 is row 3, column 2. This
  // stays unambiguous up to ten columns and while 10 y + x fits a byte.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.bytes.push_back(static_cast<BYTE>(10 * y + x));
  return p;
}

// Bytes climb by 37 modulo 256 from 11: 11, 48, 85 and so on. As 37 is odd, a value comes back
// only after 256 bytes, so a sample taken one channel, pixel or row off doesn't match by chance.
Picture Rgb(int width, int height) {
  Picture p{PF_RGB24, width, height, 3, {}};
  for (int i = 0; i < width * height * 3; ++i) p.bytes.push_back(static_cast<BYTE>(i * 37 + 11));
  return p;
}

// Positions are fixed point with 256 units to a pixel, so {512, 768} means column 2, row 3. The
// output starts as 0xEE, which makes bytes the sampler failed to write stand out.
std::vector<int> Sample(CImageSampler& sampler, std::vector<SamplePosition> positions, int bytesPerPixel = 1) {
  std::vector<BYTE> out(positions.size() * bytesPerPixel, 0xEE);
  // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
  EXPECT_EQ(sampler.SampleAtPositions(out.data(), positions.data(), static_cast<int>(positions.size())), 0);
  return std::vector<int>(out.begin(), out.end());
}

TEST(ImageSampler, FootprintsAndSafeAreas) {
  const Picture picture = GreyRamp(10, 8);
  struct Case {
    int interpolation;
    RECT footprint, safe;
  };
  // The safe area is the set of positions whose footprint stays inside the 10 x 8 picture. For
  // bicubic, the footprint -1 .. 3 gives left 0 + 1 = 1, right 10 - 3 = 7 and bottom 8 - 3 = 5.
  const Case cases[] = {{0, {0, 0, 1, 1}, {0, 0, 9, 7}}, {1, {0, 0, 2, 2}, {0, 0, 8, 6}},
                        {2, {-1, -1, 3, 3}, {1, 1, 7, 5}}};
  for (const Case& c : cases) {
    CImageSampler sampler(picture.Descriptor(), c.interpolation, kSampleClamp, 0, 0);
    EXPECT_TRUE(EqualRect(&sampler.GetFootprint(), &c.footprint)) << c.interpolation;
    EXPECT_TRUE(EqualRect(&sampler.GetSafeArea(), &c.safe)) << c.interpolation;
  }
  // Smaller than the footprint: nothing is safe.
  const Picture tiny = GreyRamp(2, 2);
  // By the same arithmetic the area would run from 1 to 2 - 3 = -1. IsRectEmpty accepts an
  // inverted rectangle as well as a zeroed one.
  CImageSampler bicubic(tiny.Descriptor(), 2, kSampleClamp, 0, 0);
  EXPECT_TRUE(IsRectEmpty(&bicubic.GetSafeArea()));
}

TEST(ImageSampler, BackgroundPixelPerFormat) {
  struct Case {
    int format;
    // Alpha in the top byte, then blue, green and red down to the low byte.
    DWORD colour;
    // The pixel's bytes with the first one lowest, so blue and red trade places against `colour`.
    // PARGB32 expects the same value as ARGB32: the colour is taken as given, not multiplied by
    // its alpha. An index format without a palette has no entry to look up and gives 0.
    DWORD expected;
  };
  // Red 0x10, green 0x20, blue 0x30: grey (0x20 * 151 + 0x30 * 28 + 0x10 * 77) >> 8 = 28.
  const Case cases[] = {
      {PF_GREY8, 0x80302010, 28},             {PF_GREY_ALPHA, 0x80302010, 0x8000 | 28},
      {PF_GREY_ALPHA, 0x80FFFFFF, 0x80FF},    {PF_RGB24, 0x80302010, 0x102030},
      {PF_ARGB32, 0x80302010, 0x80102030},    {PF_PARGB32, 0x80302010, 0x80102030},
      {PF_INDEX8, 0x80302010, 0},
  };
  // Two rows of stride 8, wide enough for two pixels of the largest format in the table.
  BYTE pixels[16] = {};
  for (const Case& c : cases) {
    PixelDescriptor d{c.format, 2, 2, 8, pixels};
    CImageSampler sampler(d, 0, kSampleBackground, c.colour, 0);
    EXPECT_EQ(sampler.BackgroundPixel(), c.expected) << c.format;
  }
  // With a palette: alpha above the nearest entry's index.
  PixelDescriptor d{PF_INDEX8, 2, 2, 8, pixels};
  // 0xF0 in each channel is 15 away from white and 240 away from black, so entry 1 wins; alpha
  // 0x40 above it makes 0x4001.
  CImageSampler sampler(d, 0, kSampleBackground, 0x40F0F0F0, 0);
  const RGBQUAD palette[3] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 255, 0}};
  ASSERT_TRUE(sampler.SetPalette(palette, 3));
  EXPECT_EQ(sampler.BackgroundPixel(), 0x4001u);
  // The background pixel has to follow the palette in force: once it is removed, the answer is 0
  // again.
  ASSERT_TRUE(sampler.SetPalette(nullptr, 0));
  EXPECT_EQ(sampler.BackgroundPixel(), 0u);
}

TEST(ImageSampler, MissingKernelsAndEmptyPicturesAnswer101) {
  const Picture grey = GreyRamp(4, 4);
  BYTE pixels[32] = {};
  struct Case {
    PixelDescriptor descriptor;
    int interpolation;
  };
  // Three reasons to refuse: a format without a kernel for that interpolation, interpolation 3,
  // which has no kernel at all, and a picture with no width, no height or no pixels.
  const Case cases[] = {
      {{PF_INDEX_ALPHA, 4, 4, 8, pixels}, 1}, {{PF_INDEX8, 4, 4, 4, pixels}, 2}, {{PF_INDEX1, 4, 4, 4, pixels}, 2},
      {grey.Descriptor(), 3},                 {{PF_GREY8, 0, 4, 4, pixels}, 0},  {{PF_GREY8, 4, 0, 4, pixels}, 1},
      {{PF_GREY8, 4, 4, 4, nullptr}, 0},
  };
  for (const Case& c : cases) {
    // Wrapping takes a position modulo the picture's size, which has no answer for size 0, so the
    // refusal must come before any folding.
    CImageSampler sampler(c.descriptor, c.interpolation, kSampleWrap, 0, 0);
    EXPECT_FALSE(sampler.CanSample());
    BYTE out[8] = {};
    const SamplePosition positions[2] = {{-300, 5}, {2000, 700}};
    EXPECT_EQ(sampler.SampleRow(out, 0, 0, 2, nullptr, 0), 101);
    EXPECT_EQ(sampler.SampleAtPositions(out, positions, 2), 101);
  }
}

TEST(ImageSampler, EdgeModesFoldOutsidePositions) {
  const Picture picture = GreyRamp(10, 10);
  struct Case {
    int mode;
    SamplePosition position;
    int expected;
  };
  // Positions round down before folding: -1 is column -1, which wraps to 9, not column 0.
  // Mirroring repeats the edge pixel: -600 / 256 rounds down to -3, and -1, -2, -3 reflect to 0,
  // 1, 2. The right bound is exclusive, so 2560, exactly ten pixels, is already background.
  const Case cases[] = {
      {kSampleWrap, {-256, 0}, 9},       {kSampleWrap, {-1, 0}, 9},         {kSampleWrap, {2560 + 512, 256}, 12},
      {kSampleClamp, {-300, 5000}, 90},  {kSampleClamp, {-1, 0}, 0},        {kSampleMirror, {2600, 0}, 9},
      {kSampleMirror, {-100, 0}, 0},     {kSampleMirror, {-1, 0}, 0},       {kSampleMirror, {-600, 0}, 2},
      {kSampleBackground, {-1, 0}, 0x7F}, {kSampleBackground, {2560, 0}, 0x7F}, {kSampleBackground, {512, 768}, 32},
  };
  for (const Case& c : cases) {
    // The grey weights add up to 256, so a colour of three 0x7F channels becomes grey 0x7F
    // exactly.
    CImageSampler sampler(picture.Descriptor(), 0, c.mode, 0x007F7F7F, 0);
    EXPECT_EQ(Sample(sampler, {c.position}), std::vector<int>{c.expected})
        << "mode " << c.mode << " at " << c.position.x << "," << c.position.y;
  }
  // The caller's positions stay as they were.
  CImageSampler sampler(picture.Descriptor(), 1, kSampleWrap, 0, 0);
  // Both lie outside the 10 x 10 picture, at column -2 and column 19, so the sampler has to fold
  // them; it must do so without writing to the caller's array.
  const SamplePosition given[2] = {{-512, -512}, {5000, 100}};
  SamplePosition copy[2] = {given[0], given[1]};
  BYTE out[2];
  EXPECT_EQ(sampler.SampleAtPositions(out, copy, 2), 0);
  EXPECT_EQ(copy[0].x, given[0].x);
  EXPECT_EQ(copy[1].x, given[1].x);
}

TEST(ImageSampler, WholePixelTranslationsCopyTheRun) {
  const Picture picture = Rgb(12, 9);
  CAffineMatrix matrix;
  // Destination (2, 1) reads the picture at (5, 5).
  matrix.Translate(3, 4);
  // The class tells the sampler that the matrix is a plain translation, which opens the copy path
  // for whole-pixel offsets.
  const int cls = ClassifyMatrix(matrix.GetElements());
  for (int interpolation : {0, 1, 2}) {
    CImageSampler sampler(picture.Descriptor(), interpolation, kSampleClamp, 0, 0);
    std::vector<BYTE> out(5 * 3);
    ASSERT_EQ(sampler.SampleRow(out.data(), 2, 1, 5, matrix.GetElements(), cls), 0);
    for (int i = 0; i < 5; ++i)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(out[i * 3 + c], picture.At(5 + i, 5, c)) << interpolation;
    // Without a matrix the run is the picture's own.
    ASSERT_EQ(sampler.SampleRow(out.data(), 7, 8, 5, nullptr, kClassUnknown), 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i * 3], picture.At(7 + i, 8, 0));
  }
  // Inverted on request.
  CImageSampler inverting(picture.Descriptor(), 1, kSampleClamp, 0, 1);
  std::vector<BYTE> out(3);
  ASSERT_EQ(inverting.SampleRow(out.data(), 0, 0, 1, nullptr, 0), 0);
  EXPECT_EQ(out[0], 255 - picture.At(0, 0, 0));
}

TEST(ImageSampler, PackedPicturesCopyFromInsideAByte) {
  // 1-bit pixels 1 0 1 1 0 0 1 0 | 1 1 ...: a run from pixel 3 starts mid-byte.
  std::vector<BYTE> bits = {0xB2, 0xC0};
  PixelDescriptor d{PF_INDEX1, 10, 1, 2, bits.data()};
  CImageSampler sampler(d, 0, kSampleClamp, 0, 0);
  BYTE out[1] = {0};
  ASSERT_EQ(sampler.SampleRow(out, 3, 0, 6, nullptr, 0), 0);
  // Six pixels fill the top six bits, the leftmost pixel highest. The mask drops the two low bits,
  // which belong to no pixel of the run.
  EXPECT_EQ(out[0] & 0xFC, 0x94);  // 1 0 0 1 0 1
  // The same pixels through the nearest kernel (a half-pixel shift keeps the columns).
  CAffineMatrix shift;
  // A quarter-pixel offset isn't a whole-pixel translation, so the copy path doesn't apply, yet
  // 3.25 to 8.25 still round down to columns 3 to 8.
  shift.Translate(0.25, 0);
  BYTE sampled[1] = {0};
  ASSERT_EQ(sampler.SampleRow(sampled, 3, 0, 6, shift.GetElements(), ClassifyMatrix(shift.GetElements())), 0);
  EXPECT_EQ(sampled[0] & 0xFC, 0x94);
}

TEST(ImageSampler, RunsOutsideInBackgroundModeAreFilled) {
  const Picture picture = Rgb(6, 6);
  CAffineMatrix matrix;
  // The run starts at (100.5, -40), outside the 6 x 6 picture on both axes, so no source pixel
  // takes part.
  matrix.Translate(100.5, -40);
  // Inversion has to apply to the filled background as it does to sampled pixels.
  for (BYTE invert : {0, 1}) {
    // The low byte of the colour is red, so this is red 0x30, green 0x20, blue 0x10, while the
    // RGB24 output stores blue first.
    CImageSampler sampler(picture.Descriptor(), 2, kSampleBackground, 0xFF102030, invert);
    std::vector<BYTE> out(4 * 3);
    ASSERT_EQ(sampler.SampleRow(out.data(), 0, 0, 4, matrix.GetElements(), kClassUnknown), 0);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(out[i * 3 + 0], invert ? 255 - 0x10 : 0x10);  // blue
      EXPECT_EQ(out[i * 3 + 1], invert ? 255 - 0x20 : 0x20);
      EXPECT_EQ(out[i * 3 + 2], invert ? 255 - 0x30 : 0x30);  // red
    }
    // The same run given as positions.
    const SamplePosition far[2] = {{-5000, 0}, {0, 9000}};
    std::vector<BYTE> out2(2 * 3);
    ASSERT_EQ(sampler.SampleAtPositions(out2.data(), far, 2), 0);
    EXPECT_EQ(out2[0], invert ? 255 - 0x10 : 0x10);
    EXPECT_EQ(out2[5], invert ? 255 - 0x30 : 0x30);
  }
}

TEST(ImageSampler, BilinearThroughAScaleMatrix) {
  // Destination pixel i maps to image x = i / 2: every odd pixel halfway between two.
  const Picture picture = GreyRamp(6, 3);
  CAffineMatrix matrix;
  matrix.Scale(0.5, 1);
  CImageSampler sampler(picture.Descriptor(), 1, kSampleClamp, 0, 0);
  BYTE out[9];
  ASSERT_EQ(sampler.SampleRow(out, 0, 1, 9, matrix.GetElements(), ClassifyMatrix(matrix.GetElements())), 0);
  // Row 1 holds 10 .. 15; the last pixel (x = 4) is inside, at its left edge.
  const int expected[9] = {10, 11, 11, 12, 12, 13, 13, 14, 14};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(out[i], expected[i], 0) << i;
  // A crossing run folds by the edge mode: clamped past the right edge repeats 15.
  BYTE edge[4];
  CAffineMatrix shift;
  shift.Translate(4.5, 0);
  // The run reads x = 4.5, 5.5, 6.5 and 7.5. The first blends 14 and 15; from 5.5 on the right
  // neighbour lies past column 5 and clamps back to it.
  ASSERT_EQ(sampler.SampleRow(edge, 0, 1, 4, shift.GetElements(), ClassifyMatrix(shift.GetElements())), 0);
  EXPECT_EQ(edge[0], 15);  // (14 + 15 + 1) / 2 rounded half up by the weights
  EXPECT_EQ(edge[2], 15);
  EXPECT_EQ(edge[3], 15);
}

TEST(ImageSampler, WholePositionsReproducePixelsThroughEveryKernel) {
  // An unknown class keeps the run off the copy path; at whole positions every kernel
  // gives the pixel itself, also where its footprint is folded at the right edge.
  const Picture picture = Rgb(8, 6);
  CAffineMatrix matrix;
  matrix.Translate(1, 1);
  for (int interpolation : {0, 1, 2})
    for (int mode : {kSampleWrap, kSampleClamp, kSampleBackground, kSampleMirror}) {
      // The run covers columns 1 to 6 of row 3. Bicubic at column 6 reaches column 8 of an 8-wide
      // picture, so even in background mode the outside pixel must carry no weight.
      CImageSampler sampler(picture.Descriptor(), interpolation, mode, 0, 0);
      std::vector<BYTE> out(6 * 3);
      ASSERT_EQ(sampler.SampleRow(out.data(), 0, 2, 6, matrix.GetElements(), kClassUnknown), 0);
      for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c)
          EXPECT_EQ(out[i * 3 + c], picture.At(1 + i, 3, c)) << interpolation << " mode " << mode << " " << i;
    }
}

TEST(ImageSampler, FarAwayRunsStaySafe) {
  const Picture picture = GreyRamp(5, 5);
  CAffineMatrix matrix;
  // At 256 units to a pixel, a 32-bit position spans about 8.4 million pixels either way.
  // Converting 1e12 directly would be undefined behaviour, so the coordinate must be limited
  // first.
  matrix.Translate(1e12, -1e12);
  for (int interpolation : {0, 1, 2})
    for (int mode : {kSampleWrap, kSampleClamp, kSampleBackground, kSampleMirror}) {
      CImageSampler sampler(picture.Descriptor(), interpolation, mode, 0x00404040, 0);
      BYTE out[7];
      EXPECT_EQ(sampler.SampleRow(out, -3, 2, 7, matrix.GetElements(), kClassUnknown), 0);
      // In the other modes the test asks only for a returned 0, not for particular pixels.
      if (mode == kSampleBackground) {
        for (BYTE v : out) EXPECT_EQ(v, 0x40);
      }
      // INT32_MIN has no positive counterpart in 32 bits, so folding by plain negation would
      // overflow.
      const SamplePosition extremes[3] = {{INT32_MIN, INT32_MAX}, {INT32_MAX, 0}, {0, INT32_MIN}};
      EXPECT_EQ(sampler.SampleAtPositions(out, extremes, 3), 0);
    }
}

TEST(ImageSampler, SamplesIntoAnotherFormat) {
  const Picture picture = GreyRamp(8, 4);
  CImageSampler sampler(picture.Descriptor(), 0, kSampleClamp, 0, 0);
  std::vector<BYTE> rgb(5 * 4, 0);
  CRowContext context;
  context.destination.format = PF_ARGB32;
  // The pointer is where the run starts, not where the row starts: pixel x = 2 goes to byte 0, and
  // the buffer holds just the five pixels of the run.
  context.destination.row = rgb.data();
  context.destination.x = 2;
  context.destination.y = 3;
  context.destination.width = 8;
  context.destination.height = 4;
  context.count = 5;
  ASSERT_EQ(sampler.SampleRowInto(context, nullptr, 0), 0);
  for (int i = 0; i < 5; ++i) {
    // Grey goes into the three colour channels, and as the source has no alpha, the pixel becomes
    // opaque.
    const int grey = picture.At(2 + i, 3);
    EXPECT_EQ(rgb[i * 4 + 0], grey);
    EXPECT_EQ(rgb[i * 4 + 1], grey);
    EXPECT_EQ(rgb[i * 4 + 2], grey);
    EXPECT_EQ(rgb[i * 4 + 3], 255);
  }
  // Same format: straight into the row.
  std::vector<BYTE> grey(3);
  // The context is reused, so x = 2 and y = 3 still apply to this run.
  context.destination.format = PF_GREY8;
  context.destination.row = grey.data();
  context.count = 3;
  ASSERT_EQ(sampler.SampleRowInto(context, nullptr, 0), 0);
  EXPECT_EQ(grey[0], picture.At(2, 3));
}

TEST(ImageSampler, OptionsRecordAndDefault) {
  // A null pointer selects the default record, which has bilinear interpolation.
  const SamplingOptions& defaults = GetSamplingOptionsOrDefault(nullptr);
  EXPECT_EQ(defaults.interpolation, 1);
  EXPECT_EQ(defaults.edgeMode, 0);
  const Picture picture = GreyRamp(4, 4);
  // The fields are interpolation, edge mode, background colour and inversion. The position -9000
  // is far to the left, so white 255 is filled in and inverted to 0.
  const SamplingOptions options{0, kSampleBackground, 0x00FFFFFF, 0x101};  // only the low byte inverts
  CImageSampler sampler(picture.Descriptor(), &options);
  EXPECT_EQ(Sample(sampler, {{-9000, 0}}), std::vector<int>{0});  // white background, inverted
}

}  // namespace
