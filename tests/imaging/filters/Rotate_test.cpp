// Turning pictures: which path an angle takes, the turned sizes and placement, quarter
// turns against the whole-pixel filter, a small picture checked by hand, clipping to
// the area rectangle, premultiplied sampling of alpha, and cancelling.
#include "imaging/filters/RotateFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "platform/base/rect.h"

namespace {

// Pixel words 0xAARRGGBB as they lie in memory (blue first).
template <typename F>
void Paint(CRasterImage& image, int format, int width, int height, F pixel) {
  // ASSERT_EQ leaves only the function it stands in, so a failed Create ends Paint but not the
  // calling test, which goes on with whatever the image then holds.
  ASSERT_EQ(image.Create(width, height, format).GetCode(), 0);
  // Only three- and four-byte pixels are handled here and in At; any other format would be
  // addressed with the wrong step.
  const int bytes = format == PF_ARGB32 ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    BYTE* row = nullptr;
    ASSERT_EQ(image.AccessRow(&row, y).GetCode(), 0);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixel(x, y);
      // The lowest byte goes first, so 0xFFFF0000 is stored as 00 00 FF FF. With three bytes the
      // top byte of the word is dropped.
      for (int c = 0; c < bytes; ++c) row[x * bytes + c] = BYTE(p >> (8 * c));
    }
    image.CommitRow(y);
  }
}

// Puts the word together in the order in which Paint took it apart, so a painted ARGB32 word comes
// back unchanged and an RGB24 word comes back with a zero top byte. EXPECT is used because ASSERT
// needs a function returning void.
uint32_t At(CRasterImage& image, int x, int y) {
  const int bytes = image.GetPixelFormat() == PF_ARGB32 ? 4 : 3;
  BYTE* row = nullptr;
  EXPECT_EQ(image.AccessRow(&row, y).GetCode(), 0);
  uint32_t p = 0;
  for (int c = 0; c < bytes; ++c) p |= uint32_t(row[x * bytes + c]) << (8 * c);
  image.CommitRow(y);
  return p;
}

// Grey steps of 0x10, numbered row by row for a picture three pixels wide: (0,0) gives 0x101010
// and (2,2) gives 0x909090. Up to 3 x 3 the values are unique and never zero. Wider pictures
// repeat them: (3,0) equals (0,1).
uint32_t Distinct(int x, int y) { return uint32_t(0x10 * (y * 3 + x + 1)) * 0x010101u; }

int Cancel(CProgressTracker*) { return 1; }

TEST(RotateFilter, AngleChoosesPath) {
  struct Case {
    double angle;
    bool wholePixels;
  };
  // The tolerance is one-sided: a hair beyond 90 or -90 still counts as a quarter turn, while a
  // hair short of 90 goes to the resampling path. Whole turns such as -720 stay on the whole-pixel
  // path.
  const Case cases[] = {{90.0000001, true}, {-90.0000001, true}, {89.9999999, false}, {45, false},
                        {0, true},          {-720, true},        {30, false}};
  for (const Case& c : cases) {
    CRotateFilter filter;
    ASSERT_TRUE(filter.SetAngle(c.angle));
    // Both expectations hang on the same flag, so exactly one of the two helpers may exist after
    // SetAngle.
    EXPECT_EQ(filter.GetSubFilter() != nullptr, c.wholePixels) << c.angle;
    EXPECT_EQ(filter.GetRotator() != nullptr, !c.wholePixels) << c.angle;
  }
  CRotateFilter filter;
  EXPECT_EQ(filter.GetTypeId(), 6);
  EXPECT_DOUBLE_EQ(filter.GetCostPerPixel(), 120.0);
  EXPECT_EQ(filter.GetEdgeMode(), 2);
  EXPECT_EQ(filter.GetInterpolation(), 1);
  EXPECT_EQ(filter.GetBackground(), 0u);
  // Nothing set: there is nothing to apply.
  CRasterImage source, destination;
  Paint(source, PF_RGB24, 2, 2, Distinct);
  EXPECT_EQ(filter.ApplyToImage(destination, source).GetCode(), 101);
  EXPECT_FALSE(filter.SetRotator(nullptr));
  // Angles without a value turn nothing.
  for (double angle : {std::nan(""), double(INFINITY)}) {
    // SetAngle accepts NaN and infinity; the failure only shows as code 101 when the filter is
    // applied, so a caller must check that result too.
    CRotateFilter odd;
    ASSERT_TRUE(odd.SetAngle(angle));
    CRasterImage out;
    EXPECT_EQ(odd.ApplyToImage(out, source).GetCode(), 101) << angle;
  }
}

TEST(RotationTransform, TurnedSizesAndCentring) {
  struct Case {
    double angle;
    int width, height, outWidth, outHeight;
  };
  // The turned size is w|cos| + h|sin| by w|sin| + h|cos|, rounded up. For 100 x 50 at 30 degrees
  // that is 86.6 + 25 = 111.6, so 112, and 50 + 43.3 = 93.3, so 94. The sign of the angle does not
  // matter, and even a single pixel grows to 2 x 2.
  const Case cases[] = {{30, 100, 50, 112, 94}, {45, 100, 100, 142, 142}, {-30, 100, 50, 112, 94},
                        {45, 3, 3, 5, 5},       {10, 1, 1, 2, 2}};
  for (const Case& c : cases) {
    CRotationTransform rotator(c.angle);
    ASSERT_TRUE(rotator.SetSourceSize(c.width, c.height)) << c.angle;
    EXPECT_EQ(rotator.GetOutputWidth(), c.outWidth) << c.angle;
    EXPECT_EQ(rotator.GetOutputHeight(), c.outHeight) << c.angle;
  }
  CRotationTransform rotator(30);
  EXPECT_FALSE(rotator.SetSourceSize(0, 5));
  ASSERT_TRUE(rotator.SetSourceSize(100, 50));
  RECT placement{10, 20, 110, 70}, out;
  // The placement's centre is (60, 45). Half of 112 x 94 is 56 x 47, so the turned rectangle
  // starts at (4, -2); negative edges are allowed.
  rotator.CenterRect(placement, &out);
  EXPECT_EQ(out.left, 4);
  EXPECT_EQ(out.top, -2);
  EXPECT_EQ(out.right - out.left, 112);
  EXPECT_EQ(out.bottom - out.top, 94);
  // This rectangle is already 112 x 94, so centring must give it back without a rounding shift.
  RECT exact{5, 5, 117, 99};
  rotator.CenterRect(exact, &out);
  EXPECT_TRUE(EqualRect(&out, &exact));
}

TEST(RotateFilter, QuarterTurnsEqualWholePixelFilter) {
  CRasterImage source;
  Paint(source, PF_RGB24, 3, 2, Distinct);
  for (double angle : {0.0, 90.0, 180.0, 270.0, -90.0, 360.0, 450.0}) {
    CRotateFilter rotate;
    ASSERT_TRUE(rotate.SetAngle(angle));
    CFlipRotateFilter flip;
    flip.SetReverseQuarterTurn(int(angle));
    CRasterImage turned, expected;
    ASSERT_EQ(rotate.ApplyToImage(turned, source).GetCode(), 0) << angle;
    ASSERT_EQ(flip.ApplyToImage(expected, source).GetCode(), 0) << angle;
    // The sizes are asserted before the pixels are compared, because At would otherwise read
    // outside the smaller picture.
    ASSERT_EQ(turned.GetWidth(), expected.GetWidth()) << angle;
    ASSERT_EQ(turned.GetHeight(), expected.GetHeight()) << angle;
    for (int y = 0; y < turned.GetHeight(); ++y)
      for (int x = 0; x < turned.GetWidth(); ++x) EXPECT_EQ(At(turned, x, y), At(expected, x, y)) << angle;
  }
  // 90 turns clockwise: destination row 0 is source column 0 read from the bottom up.
  CRotateFilter rotate;
  // The loop above would also pass if both filters turned the wrong way, so the direction is
  // pinned separately. The 3 x 2 source becomes 2 x 3, and its top row reads 0x40, 0x10.
  rotate.SetAngle(90);
  CRasterImage turned;
  ASSERT_EQ(rotate.ApplyToImage(turned, source).GetCode(), 0);
  EXPECT_EQ(At(turned, 0, 0), Distinct(0, 1));
  EXPECT_EQ(At(turned, 1, 0), Distinct(0, 0));
}

TEST(RotateFilter, MirrorsReplaceEachOther) {
  CRasterImage source;
  Paint(source, PF_RGB24, 3, 2, Distinct);
  CRotateFilter filter;
  ASSERT_TRUE(filter.SetFlipVertical());
  // The second call replaces the first. If the two mirrors added up, the result would be a half
  // turn and the rows would be swapped as well.
  ASSERT_TRUE(filter.SetFlipHorizontal());
  CRasterImage out;
  ASSERT_EQ(filter.ApplyToImage(out, source).GetCode(), 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(At(out, x, y), Distinct(2 - x, y));
}

// 3 x 3 at 45 degrees, nearest: the pixel centres form a diamond whose corners are the
// source corners, turned clockwise; the output corners lie outside the source.
TEST(RotateFilter, FortyFiveDegreesByHand) {
  CRasterImage source;
  Paint(source, PF_RGB24, 3, 3, Distinct);
  for (DWORD background : {0x000000u, 0x0000FFu}) {
    CRotateFilter filter;
    ASSERT_TRUE(filter.SetAngle(45));
    // The default interpolation is 1, which blends neighbours; exact source colours can only be
    // expected with 0.
    filter.SetInterpolation(0);
    filter.SetBackground(background);
    CRasterImage out;
    ASSERT_EQ(filter.ApplyToImage(out, source).GetCode(), 0);
    ASSERT_EQ(out.GetWidth(), 5);
    ASSERT_EQ(out.GetHeight(), 5);
    // The centre of output pixel (2,0) lies 2 above the middle. Turned back, that is 1.5 - 1.414 =
    // 0.086 on both source axes, just inside pixel (0,0).
    EXPECT_EQ(At(out, 2, 0), Distinct(0, 0));
    EXPECT_EQ(At(out, 4, 2), Distinct(2, 0));
    EXPECT_EQ(At(out, 0, 2), Distinct(0, 2));
    EXPECT_EQ(At(out, 2, 4), Distinct(2, 2));
    EXPECT_EQ(At(out, 2, 2), Distinct(1, 1));
    // Background words are 0xBBGGRR, memory order blue first: red 0xFF is 0xFF0000 here.
    const uint32_t expected = background == 0 ? 0 : 0xFF0000u;
    for (auto [x, y] : {std::pair{0, 0}, {4, 0}, {0, 4}, {4, 4}}) EXPECT_EQ(At(out, x, y), expected) << x << y;
  }
}

TEST(RotateFilter, AreaRectangleClipsAndShiftsPlacement) {
  CRasterImage source;
  // Blue holds 2x and green holds 2y, at most 198 and 98, so nothing carries between channels and
  // each source pixel has its own word.
  Paint(source, PF_RGB24, 100, 50, [](int x, int y) { return uint32_t(x * 2 + y * 512); });
  CRotateFilter filter;
  ASSERT_TRUE(filter.SetAngle(30));
  CRasterImage whole;
  ASSERT_EQ(filter.ApplyToImage(whole, source).GetCode(), 0);
  ASSERT_EQ(whole.GetWidth(), 112);
  ASSERT_EQ(whole.GetHeight(), 94);

  CFilterParams params;
  CRasterImage clipped;
  params.source = &source;
  params.destination = &clipped;
  // The turned picture covers -6..106 by -22..72 around the source's placement. The area lies
  // wholly inside it, so the output has exactly the area's size, and its pixel (0,0) is pixel
  // (6,22) of the whole picture.
  SetRect(&params.areaRect, 0, 0, 50, 40);
  ASSERT_EQ(filter.Run(params).GetCode(), 0);
  ASSERT_EQ(clipped.GetWidth(), 50);
  ASSERT_EQ(clipped.GetHeight(), 40);
  const RECT& placed = clipped.GetRect();
  EXPECT_EQ(placed.left, 0);
  EXPECT_EQ(placed.top, 0);
  // The turned picture starts at (-6, -22) of the source's placement.
  for (int y = 0; y < 40; y += 7)
    for (int x = 0; x < 50; x += 7) EXPECT_EQ(At(clipped, x, y), At(whole, x + 6, y + 22)) << x << "," << y;

  CRasterImage missed;
  params.destination = &missed;
  // An area that misses the turned picture gives code 101, as does a filter with nothing set, and
  // not an empty image.
  SetRect(&params.areaRect, 500, 500, 510, 510);
  EXPECT_EQ(filter.Run(params).GetCode(), 101);
}

// An opaque red pixel beside a transparent green one: sampled premultiplied, no green
// reaches any visible output pixel.
TEST(RotateFilter, AlphaIsSampledPremultiplied) {
  CRasterImage source;
  Paint(source, PF_ARGB32, 2, 1, [](int x, int) { return x == 0 ? 0xFFFF0000u : 0x0000FF00u; });
  CRotateFilter filter;
  ASSERT_TRUE(filter.SetAngle(45));
  CRasterImage out;
  ASSERT_EQ(filter.ApplyToImage(out, source).GetCode(), 0);
  ASSERT_EQ(out.GetPixelFormat(), PF_ARGB32);
  int visible = 0;
  for (int y = 0; y < out.GetHeight(); ++y)
    for (int x = 0; x < out.GetWidth(); ++x) {
      const uint32_t p = At(out, x, y);
      // Fully transparent pixels are skipped, since their colour is not seen and the test lays
      // down no rule for it.
      if ((p >> 24) == 0) continue;
      ++visible;
      // Green is multiplied by its alpha of 0 before blending and so adds nothing. A half share of
      // red gives about 128 for both alpha and red, and dividing again restores 255.
      EXPECT_EQ((p >> 8) & 0xFF, 0u) << x << "," << y;
      EXPECT_EQ((p >> 16) & 0xFF, 0xFFu) << x << "," << y;  // un-premultiplied again
    }
  // Without this count the test would pass on a wholly transparent result.
  EXPECT_GT(visible, 0);
}

TEST(RotateFilter, CancelStopsWith100) {
  CRasterImage source;
  Paint(source, PF_ARGB32, 8, 8, Distinct);
  CProgressTracker root;
  // Both callbacks ask to stop, so the test does not depend on which of them the filter reaches
  // first. The tracker is declared before the filter and therefore outlives it.
  root.SetPollCallback(Cancel);
  root.SetProgressCallback(Cancel);
  CRotateFilter filter;
  ASSERT_TRUE(filter.SetAngle(20));
  filter.SetProgress(&root);
  CRasterImage out;
  EXPECT_EQ(filter.ApplyToImage(out, source).GetCode(), 100);
}

}  // namespace
