// The blur filter: which path a radius takes, the box passes against a direct mean,
// flat pictures, the errors, cancelling, and the Gaussian against ImageMagick.
#include "imaging/filters/BlurFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "imaging/filters/ConvolutionFilter.h"

// Defined in Convolution_test.cpp.
namespace convolve_test {
using Painter = std::function<int(int x, int y, int byte)>;
// No header carries these declarations, so a parameter list that differs from the definition shows
// up only when linking, and a changed return type may not show at all.
void Paint(CRasterImage& image, int format, int width, int height, const Painter& paint);
int Noise(int x, int y, int b);
std::vector<int> Bytes(CRasterImage& image);
int Byte(CRasterImage& image, int x, int y, int b);
int Cancel(CProgressTracker*);
void ForBothRowForms(const std::function<void(bool vector)>& body);
bool HaveConvert();
std::vector<int> ImageMagick(CRasterImage& image, const std::string& operation);
int MaxDifference(const std::vector<int>& a, const std::vector<int>& b);
}  // namespace convolve_test

namespace {

using namespace convolve_test;

// Leaving out ry passes 0, which the filter takes as "same as rx". The 0.01 is also what
// RadiiAndPaths hands to GaussianBlur, so both calls there run with the same settings.
int Blur(CRasterImage& destination, CRasterImage& source, double rx, double ry = 0.0) {
  CBlurFilter filter(rx, ry, 0.01);
  return filter.ApplyToImage(destination, source).GetCode();
}

// One box pass computed directly: the truncated mean of the block, edges repeated.
std::vector<int> BoxReference(const std::vector<int>& in, int width, int height, int bytes, int rx, int ry) {
  std::vector<int> out(in.size());
  // The divisor stays the full block size at the borders too, because repeated edge pixels count
  // as samples. Radii 1 and 1 give 9; radii 0 and 0 give 1, which copies the input.
  const int block = (2 * rx + 1) * (2 * ry + 1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int b = 0; b < bytes; ++b) {
        int sum = 0;
        for (int j = -ry; j <= ry; ++j)
          for (int i = -rx; i <= rx; ++i) {
            // Clamping also covers a block wider than the picture: with width 9, rx 12 and x = 0,
            // column 0 is summed 13 times and column 8 five times.
            const int sx = std::clamp(x + i, 0, width - 1), sy = std::clamp(y + j, 0, height - 1);
            sum += in[(static_cast<size_t>(sy) * width + sx) * bytes + b];
          }
        out[(static_cast<size_t>(y) * width + x) * bytes + b] = sum / block;
      }
  return out;
}

TEST(BlurFilter, RadiiAndPaths) {
  CBlurFilter pair(3, 0, 0.01);
  EXPECT_EQ(pair.GetRadiusY(), 3.0);
  EXPECT_EQ(pair.GetTypeId(), 13);
  // Softness 29 of the shadow command: radius 9.67, 51 taps.
  EXPECT_EQ(2 * GaussianHalfWidth(29.0 / 3) + 1, 51);

  CRasterImage source;
  Paint(source, PF_RGB24, 40, 30, Noise);
  // The filter shows only its result, so the path is proved by running the expected function
  // directly and comparing bytes. The box radius is not simply the given radius: 11.0 takes 12 and
  // 10.4 takes 11.
  struct Case {
    double radius;
    int boxRadius;  // 0: the Gaussian path
  } cases[] = {{10.0, 10}, {11.0, 12}, {10.4, 11}, {29.0 / 3, 0}, {3.0, 0}};
  for (const Case& c : cases) {
    CRasterImage filtered, direct;
    ASSERT_EQ(Blur(filtered, source, c.radius), 0);
    // The Gaussian gets the fractional radius as it stands, while the box passes take whole radii.
    const int code = c.boxRadius ? BoxBlur(direct, source, c.boxRadius, c.boxRadius, 1, 0, 6, nullptr, nullptr)
                                 : GaussianBlur(direct, source, c.radius, c.radius, 0.01, nullptr, nullptr);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(Bytes(filtered), Bytes(direct)) << c.radius;
  }
}

TEST(BlurFilter, BoxPassAveragesBlocks) {
  CRasterImage source, destination;
  Paint(source, PF_GREY8, 7, 7, [](int x, int y, int) { return x == 3 && y == 3 ? 255 : 0; });
  ASSERT_EQ(BoxBlurPass(destination, source, 1, 1, 1, 0, 6, nullptr, nullptr), 0);
  // The nine blocks that contain the impulse hold a sum of 255, and 255 / 9 = 28.3 truncates to
  // 28. The impulse lies far enough inside that no edge pixel is repeated into these blocks.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(Byte(destination, x, y, 0), std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1 ? 28 : 0);
}

// The three passes of radii r, r and 2r / 3 against the direct means, with unequal
// radii and a picture narrower than the blocks.
TEST(BlurFilter, ThreePassBoxBlurMatchesDirectMeans) {
  // The second picture is 9 wide under a block of 25. In the third, the last pass has radii 2 / 3
  // = 0 and 4 / 3 = 1, so it averages down the columns only.
  struct Case {
    int width, height, rx, ry;
  } cases[] = {{31, 23, 10, 13}, {9, 40, 12, 10}, {25, 25, 1, 2}};
  for (const Case& c : cases) {
    CRasterImage source, destination;
    Paint(source, PF_RGB24, c.width, c.height, Noise);
    ASSERT_EQ(BoxBlur(destination, source, c.rx, c.ry, 1, 0, 6, nullptr, nullptr), 0);
    // Each pass must start from the truncated bytes of the one before; a single mean with combined
    // weights would lose the intermediate truncation and differ by some levels.
    std::vector<int> expected = BoxReference(Bytes(source), c.width, c.height, 3, c.rx, c.ry);
    expected = BoxReference(expected, c.width, c.height, 3, c.rx, c.ry);
    // Multiplying before dividing matters: radius 2 gives 4 / 3 = 1, whereas 2 / 3 * 2 would give
    // 0.
    expected = BoxReference(expected, c.width, c.height, 3, 2 * c.rx / 3, 2 * c.ry / 3);
    EXPECT_EQ(Bytes(destination), expected) << c.rx << "x" << c.ry;
  }
}

TEST(BlurFilter, PartialAreaBlursLikeTheWholePicture) {
  CRasterImage source, whole, part;
  Paint(source, PF_GREY8, 40, 36, Noise);
  ASSERT_EQ(BoxBlur(whole, source, 10, 10, 1, 0, 6, nullptr, nullptr), 0);
  // Right and bottom are exclusive, so columns 12 to 29 and rows 9 to 19 are compared. The passes
  // reach 10 + 10 + 6 = 26 pixels, so correct values need source pixels from outside the area.
  const RECT area{12, 9, 30, 20};
  ASSERT_EQ(BoxBlur(part, source, 10, 10, 1, 0, 6, &area, nullptr), 0);
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) ASSERT_EQ(Byte(part, x, y, 0), Byte(whole, x, y, 0)) << x << "," << y;
}

TEST(BlurFilter, FlatPicturesStayFlat) {
  for (double radius : {1.5, 4.0, 12.0}) {
    for (double ry : {0.0, 2.5}) {
      CRasterImage source, destination;
      // Levels 60, 110 and 160 differ per byte, so mixing up the channels would show. The
      // comparison is exact: weights that fall short of their divisor would darken the picture by
      // a level.
      Paint(source, PF_RGB24, 30, 26, [](int, int, int b) { return 60 + 50 * b; });
      ASSERT_EQ(Blur(destination, source, radius, ry), 0);
      const std::vector<int> in = Bytes(source), out = Bytes(destination);
      EXPECT_EQ(in, out) << radius << "," << ry;
    }
  }
}

TEST(BlurFilter, PlainAndVectorRowsAgree) {
  CRasterImage source;
  Paint(source, PF_ARGB32, 33, 21, Noise);
  // The first element names std::pair, which lets the bare braces after it convert to the same
  // type. Equal, unequal and large radii are covered.
  for (auto [rx, ry] : {std::pair{2.0, 2.0}, {1.5, 3.0}, {10.0, 10.0}}) {
    std::vector<int> results[2];
    ForBothRowForms([&](bool vector) {
      CRasterImage destination;
      ASSERT_EQ(Blur(destination, source, rx, ry), 0);
      // The flag serves as index: plain rows go to 0, vector rows to 1. A failed ASSERT leaves
      // only the lambda, so the comparison below still runs, possibly with an empty result.
      results[vector] = Bytes(destination);
    });
    EXPECT_EQ(results[0], results[1]) << rx << "," << ry;
  }
}

TEST(BlurFilter, BadArguments) {
  CRasterImage source, indexed;
  Paint(source, PF_RGB24, 8, 8, Noise);
  ASSERT_TRUE(indexed.Create(8, 8, PF_INDEX8) == 0);
  // In the last case rx is usable and only ry is refused, so both radii need their own check. NaN
  // needs care because every ordered comparison with it is false.
  struct Case {
    CRasterImage* image;
    double rx, ry;
  } cases[] = {{&indexed, 3, 3},       {&source, std::nan(""), 1}, {&source, -2, -2},
               {&source, 1e9, 1e9},    {&source, INFINITY, 1},     {&source, 2, 5000}};
  for (const Case& c : cases) {
    CRasterImage destination;
    EXPECT_EQ(Blur(destination, *c.image, c.rx, c.ry), 101) << c.rx << "," << c.ry;
  }
  CRasterImage destination;
  // The pass enforces the limit itself, so callers that do not go through CBlurFilter get 101 as
  // well.
  EXPECT_EQ(BoxBlurPass(destination, source, kMaxBlurRadius + 1, 1, 1, 0, 6, nullptr, nullptr), 101);
}

TEST(BlurFilter, CancelStopsWith100) {
  CRasterImage source;
  Paint(source, PF_RGB24, 16, 16, Noise);
  for (double radius : {2.0, 12.0}) {
    for (double ry : {0.0, 3.0}) {
      // A new tracker for each run keeps the cases independent. It is declared before the filter
      // that points to it and so outlives it.
      CProgressTracker root;
      root.SetPollCallback(Cancel);
      root.SetProgressCallback(Cancel);
      CBlurFilter filter(radius, ry, 0.01);
      filter.SetProgress(&root);
      CRasterImage destination;
      EXPECT_EQ(filter.ApplyToImage(destination, source).GetCode(), 100) << radius << "," << ry;
    }
  }
}

TEST(BlurFilter, EstimatesAndReach) {
  // 1000 MHz is 1e9 cycles a second, the divisor in the expected times. The setting outlasts the
  // filters, so the test ends by putting it back to 0.
  SetCpuClockMhz(1000.0f);
  CBlurFilter same(2, 2, 0.01), different(2, 3, 0.01);
  // Equal and unequal radii are charged differently: 0.4 s here against 2.1 s for radii 2 and 3.
  EXPECT_DOUBLE_EQ(same.EstimateSeconds(1000, 1000, 1, 1), 1e6 * 5 * 2 * 40 / 1e9);
  EXPECT_DOUBLE_EQ(different.EstimateSeconds(1000, 1000, 1, 1), 1e6 * 5 * 2 * 3 * 70 / 1e9);
  const double destination[4] = {0, 0, 10, 10};
  double out[4];
  // The reach is 2.5 times the radius, rounded up: 5 for radius 2, and 7.5 becomes 8 for radius 3.
  // The last two arguments scale it across and down.
  ASSERT_TRUE(different.GetRequiredSourceRect(out, destination, 1, 2));
  EXPECT_EQ(out[0], -6.0);   // e(2) = 5, plus 1
  EXPECT_EQ(out[1], -18.0);  // e(3) = 8, plus 1, twice
  SetCpuClockMhz(0.0f);
}

// Our Gaussian is cut off at 2.5 sigma and rounded to 256ths per pass; ImageMagick's
// reaches further. Two levels cover the difference on a busy picture.
TEST(BlurFilter, GaussianMatchesImageMagick) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  CRasterImage source;
  Paint(source, PF_RGB24, 41, 29, [](int x, int y, int b) { return ((x / 4 + y / 3 + b) % 3) * 120; });
  constexpr int kTolerance = 2;
  for (double sigma : {1.0, 2.5, 4.0}) {
    char operation[64];
    // A radius of 0 lets ImageMagick choose the kernel size from sigma. The three sigmas stay in
    // the range where the filter takes its Gaussian path.
    std::snprintf(operation, sizeof operation, "-gaussian-blur 0x%g", sigma);
    const std::vector<int> expected = ImageMagick(source, operation);
    ASSERT_FALSE(expected.empty());
    CRasterImage destination;
    ASSERT_EQ(Blur(destination, source, sigma), 0);
    EXPECT_LE(MaxDifference(Bytes(destination), expected), kTolerance) << sigma;
  }
}

}  // namespace
