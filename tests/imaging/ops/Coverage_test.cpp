/*
 * Tests coverage regions from end to end. Square outlines are served by a path source, turned into
 * a region by the factory calls, and rendered into a sink that keeps one coverage value per
 * painted pixel, so results can be compared as maps from (x, y) to 1..255. Regions belong to the
 * test and are deleted, while path sources are reference counted and given back with
 * ReleasePathSource.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "imaging/ops/CoverageRegion.h"

namespace {

// Records the coverage of every painted pixel.
class PixelSink : public CSpanSink {
 public:
  void FillSpan(int x, int y, BYTE c, int length) override {
    for (int i = 0; i < length; ++i) Put(x + i, y, c);
  }
  // Zero coverage is skipped, so a pixel reported as 0 and one not reported at all look the same,
  // and whole-map comparisons list covered pixels only.
  void FillSpanCoverage(int x, int y, const BYTE* c, int length) override {
    for (int i = 0; i < length; ++i)
      if (c[i]) Put(x + i, y, c[i]);
  }
  int At(int x, int y) const {
    auto it = pixels.find({x, y});
    return it == pixels.end() ? 0 : it->second;
  }
  void Put(int x, int y, BYTE c) {
    EXPECT_EQ(pixels.count({x, y}), 0u) << "pixel painted twice " << x << "," << y;
    pixels[{x, y}] = c;
  }
  std::map<std::pair<int, int>, int> pixels;
};

// Closed squares, one figure each.
class SquaresSource : public CPathSourceBase {
 public:
  // Emits five records: move to p[0], lines to p[1], p[2] and p[3], then a close whose end is p[0]
  // again through i % 4. Corners are taken in the same order for each square, so nested squares
  // wind the same way.
  void AddSquare(double x0, double y0, double x1, double y1) {
    const DoublePoint p[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 5; ++i) {
      PathSegment s{};
      s.type = i == 0 ? kSegMoveTo : (i == 4 ? kSegClose : kSegLineTo);
      s.end = p[i % 4];
      m_records.push_back(s);
    }
  }
  bool Rewind() override {
    m_next = 0;
    return true;
  }
  // Hands out one record per call, as a pointer into m_records. Adding a square may move the
  // vector, so build the source fully before it is read.
  bool Next(const PathSegment** records, int* count) override {
    if (m_next >= m_records.size()) {
      *records = nullptr;
      *count = 0;
      return false;
    }
    *records = &m_records[m_next++];
    *count = 1;
    return true;
  }
  bool IsEmpty() override { return m_records.empty(); }

 private:
  std::vector<PathSegment> m_records;
  size_t m_next = 0;
};

// Leaves the source with the caller, so one source can be painted several times. The null check is
// an EXPECT because ASSERT cannot be used in a function that returns a value.
PixelSink Paint(SquaresSource* source, int level, int rule) {
  PixelSink sink;
  CCoverageRegion* region = CreatePathRegion(source, kRegionArea, level, rule, nullptr, nullptr, nullptr);
  EXPECT_NE(region, nullptr);
  if (region) {
    region->Render(sink, 0);
    delete region;
  }
  return sink;
}

TEST(Coverage, AliasedSquareCoversWholeRowsOfPixels) {
  auto* s = new SquaresSource;
  s->AddSquare(1.2, 1.2, 4.7, 4.7);
  RECT bounds;
  CCoverageRegion* region = CreatePathRegion(s, kRegionArea, 1, kFillNonZero, nullptr, nullptr, &bounds);
  ASSERT_NE(region, nullptr);
  // Right and bottom are exclusive: the square reaches 4.7, so pixel 4 is the last one and the
  // bound is 5.
  EXPECT_EQ(bounds.left, 1);
  EXPECT_EQ(bounds.right, 5);
  EXPECT_EQ(bounds.bottom, 5);
  PixelSink sink;
  region->Render(sink, 0);
  delete region;
  ReleasePathSource(s);
  std::map<std::pair<int, int>, int> expected;
  for (int y = 1; y <= 4; ++y)
    for (int x = 1; x <= 4; ++x) expected[{x, y}] = 255;
  EXPECT_EQ(sink.pixels, expected);
}

TEST(Coverage, NestedSquaresByFillRule) {
  auto* s = new SquaresSource;
  s->AddSquare(0, 0, 10, 10);
  s->AddSquare(3, 3, 7, 7);
  const PixelSink nonzero = Paint(s, 1, kFillNonZero);
  const PixelSink evenodd = Paint(s, 1, kFillEvenOdd);
  ReleasePathSource(s);
  // Inside the inner square the winding number is 2: not zero, so nonzero fills it, but even, so
  // even-odd leaves a hole.
  for (int x : {1, 5, 8}) EXPECT_EQ(nonzero.At(x, 5), 255) << x;
  EXPECT_EQ(evenodd.At(1, 5), 255);
  EXPECT_EQ(evenodd.At(8, 5), 255);
  for (int x = 3; x <= 6; ++x) EXPECT_EQ(evenodd.At(x, 5), 0) << x;
  EXPECT_EQ(evenodd.At(5, 1), 255);  // rows above the inner square stay full
}

TEST(Coverage, BoxFilterCountsSamples) {
  // Level 3: the first pixel covers 2 x 2 of its 9 samples, the second all of them.
  auto* s = new SquaresSource;
  s->AddSquare(0, 0, 2.0 / 3.0, 2.0 / 3.0);
  s->AddSquare(2, 0, 3, 1);
  const PixelSink sink = Paint(s, 3, kFillNonZero);
  ReleasePathSource(s);
  // 4 of 9 samples give 4 * 255 / 9 = 113.3, stored as 113.
  EXPECT_EQ(sink.At(0, 0), 113);
  EXPECT_EQ(sink.At(1, 0), 0);
  EXPECT_EQ(sink.At(2, 0), 255);
}

TEST(Coverage, RejectsTooThinAndMissedShapes) {
  auto* s = new SquaresSource;
  s->AddSquare(0, 0, 0.09, 5);
  EXPECT_EQ(CreatePathRegion(s, kRegionArea, 4, kFillNonZero, nullptr, nullptr, nullptr), nullptr);
  ReleasePathSource(s);
  s = new SquaresSource;
  s->AddSquare(0, 0, 5, 5);
  const RECT clip{20, 20, 30, 30};
  // Starts at 1, so the later check for 0 proves that the failing call wrote to the bounds.
  RECT bounds{1, 1, 1, 1};
  EXPECT_EQ(CreatePathRegion(s, kRegionArea, 4, kFillNonZero, &clip, nullptr, &bounds), nullptr);
  EXPECT_EQ(bounds.right, 0);
  ReleasePathSource(s);
}

TEST(Coverage, RectRegionPaintsFractionalEdges) {
  CCoverageRegion* region = CreateRectRegion(DoubleRect{0.5, 0, 2, 1}, 4, kFillNonZero, nullptr, nullptr);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->GetKind(), 1);
  PixelSink sink;
  region->Render(sink, 0);
  EXPECT_TRUE(region->ContainsPixel(1, 0));
  EXPECT_FALSE(region->ContainsPixel(2, 0));
  delete region;
  // Pixel 0 is covered from 0.5 to 1, half of 255 rounded up to 128.
  const std::map<std::pair<int, int>, int> expected{{{0, 0}, 128}, {{1, 0}, 255}};
  EXPECT_EQ(sink.pixels, expected);
}

TEST(Coverage, RotatedRectGoesThroughScanConversion) {
  const double rotate45[9] = {0.70710678, -0.70710678, 10, 0.70710678, 0.70710678, 10, 0, 0, 1};
  CCoverageRegion* region = CreateRectRegion(DoubleRect{0, 0, 4, 4}, 1, kFillNonZero, nullptr, rotate45);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->GetKind(), 0);
  PixelSink sink;
  region->Render(sink, 0);
  delete region;
  // The diamond's centre is (10, 12.83); its corners are not covered.
  EXPECT_EQ(sink.At(10, 12), 255);
  EXPECT_EQ(sink.At(7, 10), 0);
  EXPECT_EQ(sink.At(13, 10), 0);
}

TEST(Coverage, PassThroughHandsOnSegmentsAndReleasesOwnedInput) {
  auto* s = new SquaresSource;
  s->AddSquare(0, 0, 1, 1);
  CPathSource* pass = CreatePassThroughSource(s, false);
  ASSERT_NE(pass, nullptr);
  // With false the wrapper takes a reference of its own, and the test must still release s.
  EXPECT_EQ(s->m_refCount, 2);
  ASSERT_TRUE(pass->Rewind());
  const PathSegment* r = nullptr;
  int count = 0, total = 0;
  while (pass->Next(&r, &count)) total += count;
  EXPECT_EQ(total, 5);
  ReleasePathSource(pass);
  EXPECT_EQ(s->m_refCount, 1);
  // With true the wrapper takes over the test's remaining reference, so s must not be released
  // separately.
  ReleasePathSource(CreatePassThroughSource(s, true));  // frees s under ASan if leaked
}

}  // namespace
