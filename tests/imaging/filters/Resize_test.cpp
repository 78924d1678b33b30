// Resizing: hand-computed pixels of every kernel, the automatic kernel choice, the
// refusals, cancelling, the plain and vector forms side by side, and ImageMagick's
// -scale and -resize as oracles.
#include "imaging/filters/ResizeFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "imaging/core/ImageFilter.h"
#include "imaging/core/LibraryTables.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"

namespace {

// Whole bytes per pixel. A 1-bit format gives 0, so the helpers built on this work for byte
// formats only.
int Bpp(const CRasterImage& image) { return image.GetBitsPerPixel() / 8; }

// Direct access to the pixel memory; going by the stride steps over any padding at the row ends.
BYTE* Row(CRasterImage& image, int y) { return image.GetBits() + static_cast<ptrdiff_t>(y) * image.GetStride(); }

// Byte c of pixel (x, y).
int At(CRasterImage& image, int x, int y, int c = 0) { return Row(image, y)[x * Bpp(image) + c]; }

// A picture whose bytes are given row by row (channels interleaved).
void MakeImage(CRasterImage& image, int format, int width, int height, const std::vector<int>& bytes) {
  ASSERT_TRUE(image.Create(width, height, format) == 0);
  const int b = Bpp(image);
  // Checked before the loop, which would otherwise read past the end of a list that is too short.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(width) * height * b);
  for (int y = 0; y < height; ++y)
    for (int i = 0; i < width * b; ++i) Row(image, y)[i] = static_cast<BYTE>(bytes[y * width * b + i]);
}

// A smooth picture with some detail, the same for every run.
void MakeSmooth(CRasterImage& image, int format, int width, int height) {
  ASSERT_TRUE(image.Create(width, height, format) == 0);
  const int b = Bpp(image);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < b; ++c) {
        // The waves swing by at most 60 + 40 around 128, so values stay within 28 .. 228 and the
        // conversion to a byte can't wrap. The channel number shifts the phase, so the channels
        // differ.
        const double v = 128 + 60 * std::sin(x * 0.21 + c) * std::cos(y * 0.17 - c) + 40 * std::sin((x + y) * 0.05);
        Row(image, y)[x * b + c] = static_cast<BYTE>(std::lround(v));
      }
}

// A picture of hashed bytes: every kernel path sees unrelated neighbours.
void MakeNoise(CRasterImage& image, int format, int width, int height) {
  ASSERT_TRUE(image.Create(width, height, format) == 0);
  const int b = Bpp(image);
  // The fixed seed makes two pictures of the same format and size identical; the state runs on
  // across rows, so rows differ.
  uint32_t state = 12345;
  for (int y = 0; y < height; ++y)
    for (int i = 0; i < width * b; ++i) {
      state = state * 1103515245u + 12345u;
      Row(image, y)[i] = static_cast<BYTE>(state >> 16);
    }
}

// Leaves out row padding, whose content isn't part of the picture and would make equal pictures
// compare unequal.
std::vector<int> Bytes(CRasterImage& image) {
  std::vector<int> out;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int i = 0; i < image.GetWidth() * Bpp(image); ++i) out.push_back(Row(image, y)[i]);
  return out;
}

// Resizes the whole source onto the whole destination and returns the code: 0 for done, 100 for
// cancelled, 101 for refused. A sampleLimit above 0 makes the box average read a limited number of
// pixels per block.
int Resize(int mode, CRasterImage& destination, CRasterImage& source, int sampleLimit = 0,
           CProgressTracker* progress = nullptr) {
  CResizeFilter filter(mode, nullptr, nullptr, sampleLimit);
  filter.SetProgress(progress);
  return filter.ApplyToImage(destination, source).GetCode();
}


TEST(ResizeFilter, NearestSamplesLeftEdges) {
  CRasterImage source, destination;
  // Halving both ways reads columns 0, 2, 4 and 6 of row 0, the top left pixel of each 2 x 2
  // block; the second row, from 10 up, must not show.
  MakeImage(source, PF_GREY8, 8, 2, {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17});
  ASSERT_TRUE(destination.Create(4, 1, PF_GREY8) == 0);
  EXPECT_EQ(Resize(kResizeNearest, destination, source), 0);
  EXPECT_EQ(Bytes(destination), (std::vector<int>{0, 2, 4, 6}));
  // Enlarging 2 x 2 by 2 repeats each pixel twice both ways.
  CRasterImage small, big;
  MakeImage(small, PF_RGB24, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  ASSERT_TRUE(big.Create(4, 4, PF_RGB24) == 0);
  EXPECT_EQ(Resize(kResizeNearest, big, small), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(At(big, x, y, c), At(small, x / 2, y / 2, c)) << x << "," << y;
}

TEST(ResizeFilter, NearestIntoAnotherFormatConverts) {
  CRasterImage source, destination;
  MakeImage(source, PF_GREY8, 4, 1, {10, 20, 30, 40});
  ASSERT_TRUE(destination.Create(2, 1, PF_RGB24) == 0);
  // Calls the kernel itself with explicit areas, so the conversion is its own work and not that of
  // the filter class. Columns 0 and 2 are read, and their grey fills three channels.
  ASSERT_EQ(ResampleNearest(destination, source, RECT{0, 0, 2, 1}, DoubleRect{0, 0, 4, 1}, nullptr), 0);
  EXPECT_EQ(Bytes(destination), (std::vector<int>{10, 10, 10, 30, 30, 30}));
}

TEST(ResizeFilter, BilinearTwoByTwoToThreeByThree) {
  CRasterImage source, destination;
  MakeImage(source, PF_GREY8, 2, 2, {0, 100, 200, 40});
  ASSERT_TRUE(destination.Create(3, 3, PF_GREY8) == 0);
  EXPECT_EQ(Resize(kResizeBilinear, destination, source), 0);
  // Columns (index, fraction in 32nds): (0, 0), (0, 16), (0, 31); rows (0, 0), (0, 16),
  // (1, 0). The right column is 31/32 of the last column and 1/32 of the one before.
  EXPECT_EQ(Bytes(destination), (std::vector<int>{0, 50, 97,  //
                                                  100, 85, 71,  //
                                                  200, 120, 45}));
}

TEST(ResizeFilter, BicubicReproducesTheCorners) {
  CRasterImage source, destination;
  MakeImage(source, PF_RGB24, 2, 2, {10, 20, 30, 200, 150, 100, 0, 255, 128, 90, 60, 30});
  ASSERT_TRUE(destination.Create(3, 3, PF_RGB24) == 0);
  EXPECT_EQ(Resize(kResizeBicubic, destination, source), 0);
  // The corner pixels of both pictures are mapped onto each other, so column 2 of 3 lands on
  // source column 1 of 2 and the cubic must return that pixel unchanged.
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(At(destination, 0, 0, c), At(source, 0, 0, c));
    EXPECT_EQ(At(destination, 2, 0, c), At(source, 1, 0, c));
    EXPECT_EQ(At(destination, 0, 2, c), At(source, 0, 1, c));
    EXPECT_EQ(At(destination, 2, 2, c), At(source, 1, 1, c));
  }
  // A flat picture stays flat whatever the weights.
  CRasterImage flat, out;
  // Holds only if the cubic weights still add up to one after rounding, also where the neighbours
  // are folded at the edges.
  MakeImage(flat, PF_GREY8, 3, 3, std::vector<int>(9, 77));
  ASSERT_TRUE(out.Create(7, 5, PF_GREY8) == 0);
  EXPECT_EQ(Resize(kResizeBicubic, out, flat), 0);
  EXPECT_EQ(Bytes(out), std::vector<int>(35, 77));
}

TEST(ResizeFilter, BoxAverageIsTheBlockMeanRoundedDown) {
  CRasterImage source, destination;
  // The blocks add up to 7, 101, 401 and 1019. None divides by 4, so rounding down shows: 1019 / 4
  // is 254.75 and gives 254.
  MakeImage(source, PF_GREY8, 4, 4, {0, 1, 10, 20, 2, 4, 30, 41, 100, 100, 255, 255, 100, 101, 255, 254});
  ASSERT_TRUE(destination.Create(2, 2, PF_GREY8) == 0);
  EXPECT_EQ(Resize(kResizeBoxAverage, destination, source), 0);
  EXPECT_EQ(Bytes(destination), (std::vector<int>{7 / 4, 101 / 4, 401 / 4, 1019 / 4}));
}

TEST(ResizeFilter, BoxAverageOfWhiteStaysWhiteAtEveryFactor) {
  // The weighted sums pass 2^31 at some factors: they must not wrap.
  struct Case {
    int sw, sh, dw, dh;
  };
  const Case cases[] = {{3, 3, 2, 2},     {301, 7, 200, 5}, {1000, 3, 7, 2}, {97, 89, 13, 88},
                        {5, 400, 4, 3},   {2, 2, 3, 3},     {5, 4, 9, 7},    {7, 7, 7, 8}};
  for (const Case& c : cases) {
    CRasterImage source, destination;
    // White is the largest possible input. Alpha is 255 too, so premultiplying changes nothing,
    // and the result has to be exactly 255: weights that fall short would give 254, a wrapped sum
    // something far off.
    MakeImage(source, PF_ARGB32, c.sw, c.sh, std::vector<int>(static_cast<size_t>(c.sw) * c.sh * 4, 255));
    ASSERT_TRUE(destination.Create(c.dw, c.dh, PF_ARGB32) == 0);
    EXPECT_EQ(Resize(kResizeBoxAverage, destination, source), 0);
    EXPECT_EQ(Bytes(destination), std::vector<int>(static_cast<size_t>(c.dw) * c.dh * 4, 255))
        << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
  }
}

TEST(ResizeFilter, SampledAverageWithOneSampleTakesTheBlockCorner) {
  CRasterImage source, destination;
  std::vector<int> bytes;
  // Pixel (x, y) holds 6 y + x.
  for (int i = 0; i < 36; ++i) bytes.push_back(i);
  MakeImage(source, PF_GREY8, 6, 6, bytes);
  ASSERT_TRUE(destination.Create(2, 2, PF_GREY8) == 0);
  // A limit of one sample takes the top left pixel of each 3 x 3 block: 0, 3, 18 and 21.
  EXPECT_EQ(Resize(kResizeBoxAverage, destination, source, 1), 0);
  EXPECT_EQ(Bytes(destination), (std::vector<int>{0, 3, 18, 21}));
  // With room for the whole 2 x 2 block: its rounded mean.
  EXPECT_EQ(Resize(kResizeBoxAverage, destination, source, 100), 0);
  // Adding 2 before dividing by 4 rounds to nearest, unlike the exact box average, which rounds
  // down. The first block gives 16 / 4 = 4.
  EXPECT_EQ(Bytes(destination), (std::vector<int>{(0 + 1 + 6 + 7 + 2) / 4, (3 + 4 + 9 + 10 + 2) / 4,
                                                  (18 + 19 + 24 + 25 + 2) / 4, (21 + 22 + 27 + 28 + 2) / 4}));
}

TEST(ResizeFilter, AutomaticModesPickTheirKernels) {
  CRasterImage source;
  MakeNoise(source, PF_RGB24, 9, 7);
  struct Case {
    int mode, dw, dh, expectedKernel;
  };
  // Against the 9 x 7 source, a destination that is smaller on either side gets the box average,
  // even when the other side grows (12 x 6) or stays (5 x 7). The kernel named by the mode is used
  // when both sides grow.
  const Case cases[] = {
      {kResizeAutoBilinear, 5, 7, kResizeBoxAverage},  {kResizeAutoBilinear, 12, 6, kResizeBoxAverage},
      {kResizeAutoBilinear, 12, 9, kResizeBilinear},   {kResizeAutoNearest, 12, 9, kResizeNearest},
      {kResizeAutoBicubic, 12, 9, kResizeBicubic},     {kResizeAutoBicubic, 4, 4, kResizeBoxAverage},
      {kResizeAutoNearest, 3, 3, kResizeBoxAverage},
  };
  for (const Case& c : cases) {
    CRasterImage automatic, direct;
    ASSERT_TRUE(automatic.Create(c.dw, c.dh, PF_RGB24) == 0);
    ASSERT_TRUE(direct.Create(c.dw, c.dh, PF_RGB24) == 0);
    EXPECT_EQ(Resize(c.mode, automatic, source), 0);
    // The kernel is recognised by its output: on noise the kernels give different bytes, so equal
    // pictures mean the same choice.
    EXPECT_EQ(Resize(c.expectedKernel, direct, source), 0);
    EXPECT_EQ(Bytes(automatic), Bytes(direct)) << c.mode << " " << c.dw << "x" << c.dh;
  }
  // The same size is a copy.
  CRasterImage same;
  ASSERT_TRUE(same.Create(9, 7, PF_RGB24) == 0);
  EXPECT_EQ(Resize(kResizeAutoBilinear, same, source), 0);
  EXPECT_EQ(Bytes(same), Bytes(source));
}

TEST(ResizeFilter, IndexedDestinationsGetNearestAndUnknownModesNothing) {
  CRasterImage source, destination;
  const RGBQUAD palette[4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
  ASSERT_TRUE(source.Create(4, 2, PF_INDEX8, nullptr, palette, 4) == 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) Row(source, y)[x] = static_cast<BYTE>((x + y) % 4);
  ASSERT_TRUE(destination.Create(2, 1, PF_INDEX8, nullptr, palette, 4) == 0);
  // Bicubic is asked for, but palette indices can't be blended: halfway between entries 1 and 3 is
  // entry 2, an unrelated colour. Nearest reads columns 0 and 2 of row 0.
  EXPECT_EQ(Resize(kResizeBicubic, destination, source), 0);
  EXPECT_EQ(Bytes(destination), (std::vector<int>{0, 2}));

  CRasterImage grey, out;
  MakeNoise(grey, PF_GREY8, 5, 5);
  MakeImage(out, PF_GREY8, 3, 3, std::vector<int>(9, 9));
  // An unknown mode counts as success and leaves the destination's nines in place.
  EXPECT_EQ(Resize(7, out, grey), 0);
  EXPECT_EQ(Bytes(out), std::vector<int>(9, 9));
}

TEST(ResizeFilter, AlphaFormatsInterpolatePremultiplied) {
  // A transparent colour beside an opaque one: the blend must not pick up the
  // transparent colour. ARGB: transparent red beside opaque blue; grey plus alpha:
  // transparent white beside opaque black. Column 1 of the result is a blend of both.
  struct Case {
    int format, mode, dw;
    std::vector<int> row;  // one source row, repeated twice
    // The byte in which the transparent pixel's colour would show up: 2 is red in ARGB32, where
    // blue comes first, and 0 is the grey of the grey plus alpha format.
    int colourByte, expectedColour;
  };
  const Case cases[] = {
      {PF_ARGB32, kResizeBoxAverage, 1, {0, 0, 255, 0, 255, 0, 0, 255}, 2, 0},
      {PF_ARGB32, kResizeBilinear, 3, {0, 0, 255, 0, 255, 0, 0, 255}, 2, 0},
      {PF_ARGB32, kResizeBicubic, 3, {0, 0, 255, 0, 255, 0, 0, 255}, 2, 0},
      {PF_GREY_ALPHA, kResizeBilinear, 3, {255, 0, 0, 255}, 0, 0},
      {PF_GREY_ALPHA, kResizeBicubic, 3, {255, 0, 0, 255}, 0, 0},
  };
  for (const Case& c : cases) {
    CRasterImage source, destination;
    std::vector<int> bytes = c.row;
    // With two equal rows, blending down the columns changes nothing and the result depends on the
    // columns alone.
    bytes.insert(bytes.end(), c.row.begin(), c.row.end());
    MakeImage(source, c.format, 2, 2, bytes);
    ASSERT_TRUE(destination.Create(c.dw, 2, c.format) == 0);
    EXPECT_EQ(Resize(c.mode, destination, source), 0);
    // A destination one pixel wide is itself the blend; of three columns, the middle one is.
    const int x = c.dw == 1 ? 0 : 1;
    EXPECT_EQ(At(destination, x, 0, c.colourByte), c.expectedColour) << c.mode << " format " << c.format;
    // Alpha is the last byte. The mean of 0 and 255 is 127.5, and as the kernels round
    // differently, both 127 and 128 pass.
    EXPECT_NEAR(At(destination, x, 0, Bpp(destination) - 1), 127, 1) << c.mode << " format " << c.format;
    // The source keeps its straight (not premultiplied) bytes.
    EXPECT_EQ(Bytes(source), bytes);
  }
}

TEST(ResizeFilter, SourceIsReadInTheDestinationFormatAndRestored) {
  CRasterImage source, destination;
  MakeImage(source, PF_GREY8, 3, 3, std::vector<int>(9, 100));
  ASSERT_TRUE(destination.Create(5, 4, PF_ARGB32) == 0);
  for (int mode : {0, 1, 2, 3, 91}) {
    EXPECT_EQ(Resize(mode, destination, source), 0) << mode;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ((std::vector<int>{At(destination, x, y, 0), At(destination, x, y, 1), At(destination, x, y, 2),
                                    At(destination, x, y, 3)}),
                  (std::vector<int>{100, 100, 100, 255}))
            << mode;
    // The source is read as ARGB during the resize, so its own format has to be set again before
    // returning.
    EXPECT_EQ(source.GetPixelFormat(), PF_GREY8);
  }
}

TEST(ResizeFilter, RefusesEmptyAndOutsideAreas) {
  CRasterImage source, destination;
  MakeNoise(source, PF_GREY8, 8, 8);
  ASSERT_TRUE(destination.Create(4, 4, PF_GREY8) == 0);
  using Kernel = int (*)(CRasterImage&, CRasterImage&, const RECT&, const DoubleRect&, CProgressTracker*);
  // These four share one signature, so the same bad areas can be put to each of them; the sampled
  // average takes a sample limit as well and is tried separately below.
  const Kernel kernels[] = {ResampleNearest, ResampleBilinear, ResampleBicubic, ResampleBoxAverage};
  struct Case {
    RECT d;
    DoubleRect q;
  };
  // Empty targets and sources, sources reaching outside the 8 x 8 picture, targets outside the 4 x
  // 4 one, and NaN. Comparisons with NaN are false, so a check that looks for right <= left would
  // let it pass; the range has to be proved valid instead.
  const Case cases[] = {
      {{0, 0, 0, 4}, {0, 0, 8, 8}},  {{0, 0, 4, 0}, {0, 0, 8, 8}},   {{0, 0, 4, 4}, {0, 0, 0, 8}},
      {{0, 0, 4, 4}, {3, 3, 3, 3}},  {{0, 0, 4, 4}, {-1, 0, 8, 8}},  {{0, 0, 4, 4}, {0, 0, 9, 8}},
      {{0, 0, 4, 4}, {0, 0, 8, 20}}, {{-1, 0, 4, 4}, {0, 0, 8, 8}},  {{0, 0, 5, 4}, {0, 0, 8, 8}},
      {{0, 0, 4, 4}, {0, 0, NAN, 8}},
  };
  for (const Case& c : cases)
    for (Kernel kernel : kernels) EXPECT_EQ(kernel(destination, source, c.d, c.q, nullptr), 101);
  // A limit of 0 leaves no sample to average. In the next call, 6 columns onto 4 make blocks just
  // 1.5 pixels wide.
  EXPECT_EQ(ResampleSampledAverage(destination, source, RECT{0, 0, 4, 4}, DoubleRect{0, 0, 8, 8}, 0, nullptr), 101);
  EXPECT_EQ(ResampleSampledAverage(destination, source, RECT{0, 0, 4, 4}, DoubleRect{0, 0, 6, 8}, 4, nullptr), 101);

  // A picture of zero width cannot be a source, whatever the mode.
  CRasterImage empty;
  BYTE pixel = 0;
  // The image class may itself turn down a width of 0, in which case there is nothing to resize
  // and the check is skipped.
  if (empty.AttachBits(PF_GREY8, 0, 1, &pixel, 4) == 0) {
    for (int mode : {0, 1, 2, 3, 91}) EXPECT_EQ(Resize(mode, destination, empty), 101) << mode;
  }
  CResizeFilter tiny(kResizeBilinear);
  // Right equals left, so the rectangle has no width. The filter takes this as no target given,
  // whereas the kernels called directly refuse an empty one.
  tiny.targetRect = RECT{1, 1, 1, 3};  // empty: the whole destination
  EXPECT_EQ(tiny.ApplyToImage(destination, source).GetCode(), 0);
  // Different formats or packed pixels where the kernel needs bytes.
  CRasterImage rgb, bits;
  ASSERT_TRUE(rgb.Create(4, 4, PF_RGB24) == 0);
  ASSERT_TRUE(bits.Create(4, 4, PF_INDEX1) == 0);
  // Called directly, the bilinear and box kernels want both pictures in the same format;
  // CResizeFilter sees to that by reading the source in the destination's format.
  EXPECT_EQ(ResampleBilinear(rgb, source, RECT{0, 0, 4, 4}, DoubleRect{0, 0, 8, 8}, nullptr), 101);
  EXPECT_EQ(ResampleBoxAverage(rgb, source, RECT{0, 0, 4, 4}, DoubleRect{0, 0, 8, 8}, nullptr), 101);
  // Two 1-bit pictures agree in format, but their pixels have no byte of their own to weigh.
  EXPECT_EQ(ResampleBicubic(bits, bits, RECT{0, 0, 2, 2}, DoubleRect{0, 0, 4, 4}, nullptr), 101);
}

TEST(ResizeFilter, OnePixelWideOrHighSourcesTakeNearest) {
  struct Case {
    int sw, sh, dw, dh;
  };
  // Interpolating needs a second pixel along each axis, and these sources lack it in width, in
  // height or in both.
  const Case cases[] = {{1, 4, 3, 9}, {4, 1, 9, 3}, {1, 1, 5, 5}};
  for (const Case& c : cases)
    for (int kernel : {kResizeBilinear, kResizeBicubic}) {
      CRasterImage source, interpolated, nearest;
      MakeNoise(source, PF_RGB24, c.sw, c.sh);
      ASSERT_TRUE(interpolated.Create(c.dw, c.dh, PF_RGB24) == 0);
      ASSERT_TRUE(nearest.Create(c.dw, c.dh, PF_RGB24) == 0);
      EXPECT_EQ(Resize(kernel, interpolated, source), 0);
      EXPECT_EQ(Resize(kResizeNearest, nearest, source), 0);
      // Byte for byte equal, so nearest replaces the kernel on both axes, also along the one that
      // has four pixels.
      EXPECT_EQ(Bytes(interpolated), Bytes(nearest)) << kernel << " " << c.sw << "x" << c.sh;
    }
}

TEST(ResizeFilter, PartialAreasWriteOnlyTheirTarget) {
  CRasterImage source, destination;
  MakeNoise(source, PF_GREY8, 10, 10);
  // The nines mark pixels the filter must leave alone.
  MakeImage(destination, PF_GREY8, 6, 6, std::vector<int>(36, 9));
  // Left, top, right, bottom in the source: 4 x 4 pixels go onto the 2 x 2 target, so each result
  // averages a 2 x 2 block.
  const double quad[4] = {2, 2, 6, 6};
  // Right and bottom are exclusive, so columns and rows 1 and 2 are written.
  const RECT target{1, 1, 3, 3};
  CResizeFilter filter(kResizeBoxAverage, &target, quad);
  EXPECT_EQ(filter.ApplyToImage(destination, source).GetCode(), 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      if (x >= 1 && x < 3 && y >= 1 && y < 3) {
        // Top left pixel of the source block: target (1, 1) starts at (2, 2) and target (2, 2) at
        // (4, 4).
        const int sx = 2 + (x - 1) * 2, sy = 2 + (y - 1) * 2;
        EXPECT_EQ(At(destination, x, y),
                  (At(source, sx, sy) + At(source, sx + 1, sy) + At(source, sx, sy + 1) + At(source, sx + 1, sy + 1)) /
                      4);
      } else {
        EXPECT_EQ(At(destination, x, y), 9);
      }
    }
}

// The callback is a plain function without room for state of its own, so the count is global and
// has to be set to 0 before each run.
int g_polls = 0;
// Lets two polls pass and asks to stop from the third on, so a few rows are finished before the
// resize ends.
int CancelOnThirdPoll(CProgressTracker*) { return ++g_polls >= 3 ? 1 : 0; }

TEST(ResizeFilter, CancellingKeepsTheRowsWritten) {
  for (int mode : {0, 1, 2, 3}) {
    CRasterImage source, destination;
    MakeNoise(source, PF_GREY8, 8, 8);
    MakeImage(destination, PF_GREY8, 5, 6, std::vector<int>(30, 0));
    CRasterImage reference;
    ASSERT_TRUE(reference.Create(5, 6, PF_GREY8) == 0);
    // An uncancelled run of the same kernel, giving the rows that a cancelled one should already
    // have written.
    ASSERT_EQ(Resize(mode, reference, source), 0);
    g_polls = 0;
    CProgressTracker root;
    root.SetPollCallback(CancelOnThirdPoll);
    EXPECT_EQ(Resize(mode, destination, source, 0, &root), 100) << mode;
    int done = 0;
    // Counts the finished rows from the top and stops at the first that differs; rows not reached
    // still hold zeros.
    for (int y = 0; y < 6; ++y) {
      bool same = true;
      for (int x = 0; x < 5; ++x) same = same && At(destination, x, y) == At(reference, x, y);
      if (!same) break;
      ++done;
    }
    // Some rows must be kept, yet not the whole picture: 6 would mean that the poll was ignored.
    EXPECT_GT(done, 0) << mode;
    EXPECT_LT(done, 6) << mode;
  }
}

TEST(ResizeFilter, PlainAndVectorFormsAgree) {
  struct Case {
    int format, sw, sh, dw, dh, mode;
  };
  // The odd sizes leave remainders after the vector blocks, and the formats cover one to four
  // bytes per pixel. The grey plus alpha case shrinks in width while it grows in height.
  const Case cases[] = {
      {PF_RGB24, 37, 29, 83, 61, kResizeBicubic},     {PF_ARGB32, 23, 19, 50, 47, kResizeBicubic},
      {PF_GREY8, 17, 13, 31, 29, kResizeBicubic},     {PF_GREY_ALPHA, 30, 10, 7, 33, kResizeBicubic},
      {PF_RGB24, 97, 61, 23, 17, kResizeBoxAverage},  {PF_ARGB32, 45, 45, 13, 7, kResizeBoxAverage},
      {PF_GREY8, 64, 64, 27, 9, kResizeBoxAverage},   {PF_RGB24, 20, 20, 45, 31, kResizeBilinear},
  };
  for (const Case& c : cases) {
    CRasterImage source, plain, vector;
    MakeNoise(source, c.format, c.sw, c.sh);
    ASSERT_TRUE(plain.Create(c.dw, c.dh, c.format) == 0);
    ASSERT_TRUE(vector.Create(c.dw, c.dh, c.format) == 0);
    // Kept so that the global switch can be restored after both runs; other tests depend on it
    // too.
    const int previous = SetMmxSwitch(kVectorNever);
    EXPECT_EQ(Resize(c.mode, plain, source), 0);
    SetMmxSwitch(kVectorAlways);
    EXPECT_EQ(Resize(c.mode, vector, source), 0);
    SetMmxSwitch(previous);
    // No tolerance: the choice of form may change the speed but not a single byte.
    EXPECT_EQ(Bytes(plain), Bytes(vector)) << c.mode << " format " << c.format;
  }
}

TEST(ResizeFilter, BoxWeightsCoverTheirFootprint) {
  struct Case {
    int n;
    double a, b, origin;
    int total;
  };
  const Case cases[] = {{2, 0, 4, 0, 65536}, {3, 0, 10, 0, 1 << 14}, {7, 1.5, 9.25, 1, 4096}, {5, 0, 3, 0, 256}};
  for (const Case& c : cases) {
    int stride = 0;
    std::unique_ptr<int[]> weights = BuildBoxWeights(&stride, c.n, c.a, c.b, c.origin, c.total);
    ASSERT_NE(weights, nullptr);
    const double step = (c.b - c.a) / c.n;
    // Two header ints plus room for the weights. An interval of length `step` can touch ceil(step)
    // + 1 pixels: for 10 pixels onto 3, the step is 3.33 and the stride 4 + 3 = 7.
    EXPECT_EQ(stride, static_cast<int>(std::ceil(step)) + 3);
    for (int i = 0; i < c.n; ++i) {
      const int* r = weights.get() + i * stride;
      // The first index counts from the origin. With a = 1.5 and origin 1, record 0 starts at 0.5,
      // hence 0, and record 1 at about 1.61, hence 1.
      EXPECT_EQ(r[0], static_cast<int>(std::trunc(c.a + i * step - c.origin)));
      int64_t sum = 0;
      for (int t = 0; t < r[1]; ++t) sum += r[2 + t];
      // The sum may exceed the scale by up to one unit per weight but must not fall short, since a
      // short sum would darken a white area.
      EXPECT_GE(sum, c.total);
      EXPECT_LE(sum, c.total + r[1]);
    }
  }
  int stride = 0;
  // No destination pixels, or a source interval of no length, gives no table; callers have to
  // expect null.
  EXPECT_EQ(BuildBoxWeights(&stride, 0, 0, 4, 0, 256), nullptr);
  EXPECT_EQ(BuildBoxWeights(&stride, 2, 4, 4, 0, 256), nullptr);
}

// ---- ImageMagick as an oracle --------------------------------------------------------

bool HaveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

// Runs convert on the picture's bytes ("rgb" or "gray" raw, 8 bits) and reads the result.
bool RunConvert(CRasterImage& image, const std::string& operation, int outW, int outH, std::vector<int>* out) {
  const std::string raw = Bpp(image) == 3 ? "rgb" : "gray";
  // The process id keeps test processes running at the same time from overwriting each other's
  // files.
  const std::string base = ::testing::TempDir() + "resize_" + std::to_string(::getpid());
  const std::string in = base + "_in.raw", result = base + "_out.raw";
  {
    // The enclosing block closes the stream, so the bytes are on disk before convert starts.
    std::ofstream file(in, std::ios::binary);
    for (int v : Bytes(image)) file.put(static_cast<char>(v));
  }
  // Raw pixels carry no header, so the size and depth have to be given for the input, and the
  // output comes back just as bare.
  const std::string command = "convert -size " + std::to_string(image.GetWidth()) + "x" +
                              std::to_string(image.GetHeight()) + " -depth 8 " + raw + ":" + in + " " + operation +
                              " -depth 8 " + raw + ":" + result + " 2>/dev/null";
  const int status = std::system(command.c_str());
  std::ifstream file(result, std::ios::binary);
  // The extra parentheses keep this from being read as a function declaration.
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::remove(in.c_str());
  std::remove(result.c_str());
  // Raw output doesn't tell its size, so the byte count is the check that convert produced the
  // picture asked for.
  if (status != 0 || bytes.size() != static_cast<size_t>(outW) * outH * Bpp(image)) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

struct Difference {
  int max = 0;
  // Holds the running sum until Compare divides it by the number of bytes.
  double mean = 0;
};

// Expects `b` to be at least as long as `a`, and `a` not to be empty, as the mean divides by its
// length. Both hold for pictures that RunConvert has accepted.
Difference Compare(const std::vector<int>& a, const std::vector<int>& b) {
  Difference d;
  for (size_t i = 0; i < a.size(); ++i) {
    const int e = std::abs(a[i] - b[i]);
    d.max = std::max(d.max, e);
    d.mean += e;
  }
  d.mean /= static_cast<double>(a.size());
  return d;
}

TEST(ResizeFilter, BoxAverageMatchesImageMagickScale) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  struct Case {
    int format, sw, sh, dw, dh;
  };
  const Case cases[] = {{PF_RGB24, 64, 48, 32, 24}, {PF_RGB24, 90, 70, 37, 23}, {PF_GREY8, 101, 99, 10, 9},
                        {PF_GREY8, 50, 40, 49, 13}};
  for (const Case& c : cases) {
    CRasterImage source, destination;
    MakeNoise(source, c.format, c.sw, c.sh);
    ASSERT_TRUE(destination.Create(c.dw, c.dh, c.format) == 0);
    ASSERT_EQ(Resize(kResizeBoxAverage, destination, source), 0);
    std::vector<int> magick;
    // The "!" makes ImageMagick take the size literally instead of keeping the aspect ratio.
    ASSERT_TRUE(RunConvert(source, "-scale " + std::to_string(c.dw) + "x" + std::to_string(c.dh) + "!", c.dw, c.dh,
                           &magick));
    // The box average rounds down, so a difference of one step is allowed; a wrong footprint or
    // weight on noise would show as far more.
    EXPECT_LE(Compare(Bytes(destination), magick).max, 1) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
  }
}

TEST(ResizeFilter, NearestMatchesImageMagickSampleAtWholeFactors) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  CRasterImage source, destination;
  // 13 x 11 grows by exactly 3 and 2, so each source pixel covers a whole block and it doesn't
  // matter where inside the pixel either program samples.
  MakeNoise(source, PF_RGB24, 13, 11);
  ASSERT_TRUE(destination.Create(39, 22, PF_RGB24) == 0);
  ASSERT_EQ(Resize(kResizeNearest, destination, source), 0);
  std::vector<int> magick;
  ASSERT_TRUE(RunConvert(source, "-sample 39x22!", 39, 22, &magick));
  EXPECT_EQ(Compare(Bytes(destination), magick).max, 0);
}

// Bilinear and bicubic map the corner pixels onto each other while ImageMagick maps
// pixel centres, so on a smooth picture the two differ a little everywhere: within 2
// on average and 10 at most (bicubic: ImageMagick's cubic with B = 0, C = 1, the same
// weights).
TEST(ResizeFilter, InterpolatingKernelsStayCloseToImageMagick) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  struct Case {
    int mode;
    // Goes before -resize on the command line, since convert applies settings to the operations
    // after them.
    const char* filter;
  };
  const Case cases[] = {{kResizeBilinear, "-filter Triangle"},
                        {kResizeBicubic, "-filter Cubic -define filter:b=0 -define filter:c=1"}};
  for (const Case& c : cases) {
    CRasterImage source, destination;
    // On noise the slightly different sampling positions would give large differences; on slow
    // waves they cost a few grey levels.
    MakeSmooth(source, PF_RGB24, 40, 30);
    ASSERT_TRUE(destination.Create(101, 77, PF_RGB24) == 0);
    ASSERT_EQ(Resize(c.mode, destination, source), 0);
    std::vector<int> magick;
    ASSERT_TRUE(RunConvert(source, std::string(c.filter) + " -resize 101x77!", 101, 77, &magick));
    // The mean catches a shift of the whole picture, the maximum a fault confined to a few pixels,
    // such as an edge.
    const Difference d = Compare(Bytes(destination), magick);
    EXPECT_LE(d.mean, 2.0) << c.filter;
    EXPECT_LE(d.max, 10) << c.filter;
  }
}

}  // namespace
