/*
 * Builds coverage regions from small hand-made paths and compares what they paint with values
 * worked out by hand or with a second way of painting the same shape. A path source hands its
 * segments to the region builder, which returns null when it rejects the shape, and Render then
 * sends spans to a sink that keeps them as a pixel map or a checksum. Sources and regions are
 * released separately, and a source may go before its region is rendered. The last tests cover
 * edge-table rows shared by the whole process, which one region borrows and gives back on its
 * release.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/RasterImage.h"
#include "imaging/draw/CoverageRegion.h"
#include "imaging/draw/EdgeTableCache.h"
#include "imaging/draw/SpanRecorder.h"
#include "imaging/draw/StrokePipeline.h"

namespace {

// Records the coverage of every painted pixel.
class PixelSink : public CSpanSink {
 public:
  // Runs are broken into single pixels, so the maps of two regions can be compared even when they
  // cut their rows into different spans.
  void FillSpan(int x, int y, BYTE c, int length) override {
    for (int i = 0; i < length; ++i) Put(x + i, y, c);
  }
  // Zeros in a coverage array mean unpainted pixels and are not stored, so a comparison of whole
  // maps also shows pixels painted where none are expected.
  void FillSpanCoverage(int x, int y, const BYTE* c, int length) override {
    for (int i = 0; i < length; ++i)
      if (c[i]) Put(x + i, y, c[i]);
  }
  int At(int x, int y) const {
    auto it = pixels.find({x, y});
    return it == pixels.end() ? 0 : it->second;
  }
  // A region must send each pixel once, because a brush would blend a second span over the first
  // and darken it.
  void Put(int x, int y, BYTE c) {
    EXPECT_EQ(pixels.count({x, y}), 0u) << "pixel painted twice " << x << "," << y;
    pixels[{x, y}] = c;
  }
  std::map<std::pair<int, int>, int> pixels;
};

// Closed squares, one figure each.
class SquaresSource : public CPathSourceBase {
 public:
  // The corners run in the same direction for every square, so nested squares add up to a winding
  // number of 2.
  void AddSquare(double x0, double y0, double x1, double y1) {
    AddPolyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
  }
  // Writes a move, then lines, then for a closed figure a close record that ends at the first
  // point. A square gives 1 + 3 + 1 = 5 records. A closed figure needs at least one point.
  void AddPolyline(const std::vector<DoublePoint>& p, bool closed) {
    for (size_t i = 0; i < p.size(); ++i) {
      PathSegment s{};
      s.type = i == 0 ? kSegMoveTo : kSegLineTo;
      s.end = p[i];
      s.subpath = m_subpaths;
      m_records.push_back(s);
    }
    if (closed) {
      PathSegment s{};
      s.type = kSegClose;
      s.end = p[0];
      s.subpath = m_subpaths;
      m_records.push_back(s);
    }
    // Each figure gets its own subpath number, so a source with several squares keeps them apart.
    ++m_subpaths;
  }
  bool Rewind() override {
    m_next = 0;
    return true;
  }
  // Hands out one record at a time as a pointer into the vector, so adding a figure while a reader
  // holds the pointer would leave it dangling. At the end it returns false with a null pointer and
  // a zero count.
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
  int m_subpaths = 0;
};

// Builds the region, renders it and deletes it, but leaves the source to the caller, so one source
// can be painted several times with different rules or filters.
PixelSink Paint(SquaresSource* source, int level, int rule, int filter = kFilterBox,
                int mode = kRegionArea) {
  PixelSink sink;
  CCoverageRegion* region = CreatePathRegion(source, mode, level, rule, nullptr, nullptr, nullptr);
  EXPECT_NE(region, nullptr);
  if (region) {
    region->Render(sink, filter);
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
  // The coordinate 1.2 lies in pixel 1 and 4.7 in pixel 4. The right and bottom bounds are one
  // past the last pixel, hence 5.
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
  // Inside the inner square the winding number is 2: not zero, so it is filled here, but even, so
  // the other rule leaves it empty.
  for (int x : {1, 5, 8}) EXPECT_EQ(nonzero.At(x, 5), 255) << x;
  EXPECT_EQ(evenodd.At(1, 5), 255);
  EXPECT_EQ(evenodd.At(8, 5), 255);
  // The hole ends at column 6 because the inner square's right edge, 7, is exclusive.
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

TEST(Coverage, RejectsTooThinMissedAndHugeShapes) {
  auto* huge = new SquaresSource;
  huge->AddSquare(0, 0, 10, 3e6);  // 12 million sample rows at level 4, no clip
  EXPECT_EQ(CreatePathRegion(huge, kRegionArea, 4, kFillNonZero, nullptr, nullptr, nullptr), nullptr);
  const RECT picture{0, 0, 100, 100};
  // The same shape is accepted once a clip limits the rows to 100. The failed call above did not
  // release the source, so it can be used again.
  CCoverageRegion* clipped = CreatePathRegion(huge, kRegionArea, 4, kFillNonZero, &picture, nullptr, nullptr);
  EXPECT_NE(clipped, nullptr);
  ReleaseRegion(clipped);
  ReleasePathSource(huge);
  auto* s = new SquaresSource;
  // At level 4 a width of 0.09 pixels is 0.36 of a sample step, too thin to be accepted.
  s->AddSquare(0, 0, 0.09, 5);
  EXPECT_EQ(CreatePathRegion(s, kRegionArea, 4, kFillNonZero, nullptr, nullptr, nullptr), nullptr);
  ReleasePathSource(s);
  s = new SquaresSource;
  s->AddSquare(0, 0, 5, 5);
  const RECT clip{20, 20, 30, 30};
  // Filled with ones so that the check below can tell bounds that were cleared from bounds that
  // were not touched.
  RECT bounds{1, 1, 1, 1};
  EXPECT_EQ(CreatePathRegion(s, kRegionArea, 4, kFillNonZero, &clip, nullptr, &bounds), nullptr);
  EXPECT_EQ(bounds.right, 0);
  ReleasePathSource(s);
}

TEST(Coverage, RectRegionPaintsFractionalEdges) {
  CCoverageRegion* region = CreateRectRegion(DoubleRect{0.5, 0, 2, 1}, 4, kFillNonZero, nullptr, nullptr);
  ASSERT_NE(region, nullptr);
  // An upright rectangle takes a kind of its own, painted from its edges without an edge table.
  EXPECT_EQ(region->GetKind(), 1);
  PixelSink sink;
  region->Render(sink, 0);
  EXPECT_TRUE(region->ContainsPixel(1, 0));
  EXPECT_FALSE(region->ContainsPixel(2, 0));
  delete region;
  // Column 0 is half covered, and half of 255 is 127.5, stored as 128. Column 2 starts exactly at
  // the right edge and gets nothing.
  const std::map<std::pair<int, int>, int> expected{{{0, 0}, 128}, {{1, 0}, 255}};
  EXPECT_EQ(sink.pixels, expected);
}

TEST(Coverage, RotatedRectGoesThroughScanConversion) {
  // Turns the square by 45 degrees and moves it by (10, 10). The corner (0, 0) goes to (10, 10),
  // (4, 0) to (12.83, 12.83) and (4, 4) to (10, 15.66), so the sides are no longer upright and the
  // rectangle becomes a general path.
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
  // With false the wrapper takes a reference of its own, so the count rises to 2 and falls back
  // when the wrapper goes.
  CPathSource* pass = CreatePassThroughSource(s, false);
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(s->m_refCount, 2);
  ASSERT_TRUE(pass->Rewind());
  const PathSegment* r = nullptr;
  int count = 0, total = 0;
  while (pass->Next(&r, &count)) total += count;
  EXPECT_EQ(total, 5);
  ReleasePathSource(pass);
  EXPECT_EQ(s->m_refCount, 1);
  // With true the wrapper takes over the caller's reference, so s must not be released again after
  // this line.
  ReleasePathSource(CreatePassThroughSource(s, true));  // frees s under ASan if leaked
}

// ---- sample filters ----------------------------------------------------------------

TEST(Coverage, KernelWeightsSumTo65535WithTheCentreHeaviest) {
  for (int filter : {kFilterGaussian, kFilterCone})
    for (int n = 1; n <= 8; ++n) {
      std::vector<int> w;
      ASSERT_TRUE(ComputeKernelWeights(filter, n, &w));
      ASSERT_EQ(w.size(), size_t(n * n));
      int sum = 0;
      for (int v : w) {
        EXPECT_GE(v, 0);
        sum += v;
      }
      // The weights must add up exactly in spite of rounding. A fully covered pixel then reaches
      // 65535, and 65535 >> 8 is 255.
      EXPECT_EQ(sum, 65535) << filter << " " << n;
      // An odd size has a single middle cell, at index n * n / 2, which is 4 for n = 3. An even
      // size has no middle cell, so the check is left out.
      if (n % 2) {
        EXPECT_EQ(*std::max_element(w.begin(), w.end()), w[size_t(n * n / 2)]);
      }
      EXPECT_EQ(w.front(), w.back());  // symmetric about the centre
    }
  std::vector<int> w;
  // The box filter counts samples and has no weights, and a size of zero is refused.
  EXPECT_FALSE(ComputeKernelWeights(kFilterBox, 4, &w));
  EXPECT_FALSE(ComputeKernelWeights(kFilterCone, 0, &w));
}

TEST(Coverage, EveryFilterFillsTheInsideAndFadesAtTheEdge) {
  // A square 2.5 pixels into pixel column 2: the inside is full under every filter,
  // the half-covered column 4 lies strictly between empty and full.
  struct Case {
    int filter, level;
  } cases[] = {{kFilterBox, 4},      {kFilterFixedKernel, 4}, {kFilterGaussian, 4},
               {kFilterGaussian, 3}, {kFilterCone, 4},        {kFilterCone, 5}};
  for (const auto& c : cases) {
    auto* s = new SquaresSource;
    s->AddSquare(0, 0, 4.5, 8);
    const PixelSink sink = Paint(s, c.level, kFillNonZero, c.filter);
    ReleasePathSource(s);
    // Pixel 2 is more than a pixel away from the edges, so a kernel reaching into its neighbours
    // still finds full coverage. Column 7 is far enough outside to stay empty.
    EXPECT_EQ(sink.At(2, 4), 255) << c.filter << " " << c.level;
    EXPECT_GT(sink.At(4, 4), 0) << c.filter << " " << c.level;
    EXPECT_LT(sink.At(4, 4), 255) << c.filter << " " << c.level;
    EXPECT_EQ(sink.At(7, 4), 0) << c.filter << " " << c.level;
  }
}

TEST(Coverage, FixedKernelSpreadsATentOverTheNextPixel) {
  // One fully covered pixel at level 4: its own pixel gets the K[0..3][0..3] share,
  // the pixels right, below and below-right the rest (25180 + 2 x 15400 + 9532 = 65512).
  auto* s = new SquaresSource;
  s->AddSquare(2, 2, 3, 3);
  const PixelSink sink = Paint(s, 4, kFillNonZero, kFilterFixedKernel);
  ReleasePathSource(s);
  // The shares are cut down to 98, 60, 60 and 37, which add up to 255. The kernel reaches right
  // and down, so nothing appears to the left of the pixel or above it.
  const std::map<std::pair<int, int>, int> expected{
      {{2, 2}, 25180 >> 8}, {{3, 2}, 15400 >> 8}, {{2, 3}, 15400 >> 8}, {{3, 3}, 9532 >> 8}};
  EXPECT_EQ(sink.pixels, expected);
}

TEST(Coverage, FixedKernelAtOtherLevelsCountsLikeTheBox) {
  // The tent is made for four samples a pixel; elsewhere the box result, and no row
  // beyond the table is read (the sanitizers watch the slack rows at the bottom).
  for (int level : {2, 3, 5, 8}) {
    auto* s = new SquaresSource;
    s->AddSquare(0.3, 0.2, 5.6, 3.9);
    // The triangle ends at 9.7, inside a pixel row, so the last row is only partly filled with
    // samples.
    s->AddPolyline({{1, 6}, {7, 6.5}, {3, 9.7}}, true);
    const PixelSink fixed = Paint(s, level, kFillNonZero, kFilterFixedKernel);
    const PixelSink box = Paint(s, level, kFillNonZero, kFilterBox);
    ReleasePathSource(s);
    EXPECT_EQ(fixed.pixels, box.pixels) << level;
    // Two empty results would compare equal, so this makes sure that something was painted.
    EXPECT_FALSE(box.pixels.empty());
  }
}

TEST(Coverage, FillRuleTravelsWithEachRegion) {
  // Two regions of the same nested squares, one per rule, painted interleaved.
  auto* s = new SquaresSource;
  s->AddSquare(0, 0, 10, 10);
  s->AddSquare(3, 3, 7, 7);
  CCoverageRegion* nz = CreatePathRegion(s, kRegionArea, 4, kFillNonZero, nullptr, nullptr, nullptr);
  CCoverageRegion* eo = CreatePathRegion(s, kRegionArea, 4, kFillEvenOdd, nullptr, nullptr, nullptr);
  ReleasePathSource(s);
  ASSERT_TRUE(nz && eo);
  for (int filter : {kFilterBox, kFilterFixedKernel, kFilterGaussian, kFilterCone}) {
    PixelSink a, b;
    // Both regions exist before either is rendered, and the even-odd one goes first. A rule kept
    // in shared state would let one region paint with the other's rule.
    eo->Render(b, filter);
    nz->Render(a, filter);
    EXPECT_EQ(a.At(5, 5), 255) << filter;
    EXPECT_EQ(b.At(5, 5), 0) << filter;
    EXPECT_EQ(b.At(1, 5), 255) << filter;
  }
  nz->Release();
  eo->Release();
}

// ---- thin modes --------------------------------------------------------------------

TEST(Coverage, HairlinePaintsEveryWalkedPixelOnce) {
  // A closed triangle: its corners are walked by two segments each, yet painted once
  // (PixelSink fails on a second paint).
  auto* s = new SquaresSource;
  s->AddPolyline({{1, 1}, {9, 1}, {5, 7}}, true);
  // Filter and level are set on purpose: a hairline still paints its pixels at full coverage.
  const PixelSink sink = Paint(s, 3, kFillNonZero, kFilterGaussian, kRegionHairline);
  ReleasePathSource(s);
  for (int x = 1; x <= 9; ++x) EXPECT_EQ(sink.At(x, 1), 255) << x;
  EXPECT_EQ(sink.At(5, 7), 255);
  EXPECT_EQ(sink.At(5, 4), 0);  // inside stays empty
  for (int y = 2; y <= 7; ++y) {
    int inRow = 0;
    for (const auto& [p, c] : sink.pixels) inRow += p.second == y;
    // The slanted sides meet in the bottom row, so one pixel is enough there. Each side moves 4
    // columns in 6 rows, and the upper bound leaves room for two pixels a side.
    EXPECT_GE(inRow, 1) << y;
    EXPECT_LE(inRow, 4) << y;
  }
}

TEST(Coverage, StrokeAtTheMinimumWidthIsAHairline) {
  // At level 1 a pen of width 1 is the thinnest stroke: it is drawn as its centre
  // line, one pixel per step of the longer axis.
  CStrokeStyle pen;
  pen.penWidth = 1.0;
  ASSERT_TRUE(IsHairlineStroke(pen, nullptr, 1));
  auto* s = new SquaresSource;
  s->AddPolyline({{2, 3}, {12, 3}, {12, 8}}, false);
  // The stroke source keeps what it needs of s, and the caller still releases its own reference to
  // s below.
  CPathSource* centre = CreateStrokeSource(s, kStrokeTypeThin, pen, nullptr, 0.05, 1, false);
  ASSERT_NE(centre, nullptr);
  CCoverageRegion* region = CreatePathRegion(centre, kRegionHairline, 1, kFillNonZero, nullptr, nullptr, nullptr);
  ReleasePathSource(centre);
  ReleasePathSource(s);
  ASSERT_NE(region, nullptr);
  PixelSink sink;
  region->Render(sink, kFilterBox);
  region->Release();
  std::map<std::pair<int, int>, int> expected;
  for (int x = 2; x <= 12; ++x) expected[{x, 3}] = 255;
  // Starts at row 4, because the corner (12, 3) already belongs to the horizontal part.
  for (int y = 4; y <= 8; ++y) expected[{12, y}] = 255;
  EXPECT_EQ(sink.pixels, expected);
}

TEST(Coverage, HairlineFarOutsideTheClipIsCheapAndClipped) {
  auto* s = new SquaresSource;
  // Walking this line pixel by pixel would take 200 million steps, so it has to be cut to the clip
  // before the walk. It rises from 5 to 5.4 and stays in pixel row 5.
  s->AddPolyline({{-1e8, 5}, {1e8, 5.4}}, false);
  const RECT clip{0, 0, 20, 20};
  CCoverageRegion* region = CreatePathRegion(s, kRegionHairline, 1, kFillNonZero, &clip, nullptr, nullptr);
  ReleasePathSource(s);
  ASSERT_NE(region, nullptr);
  PixelSink sink;
  region->Render(sink, 0);
  region->Release();
  ASSERT_FALSE(sink.pixels.empty());
  for (const auto& [p, c] : sink.pixels) {
    EXPECT_GE(p.first, 0);
    EXPECT_LE(p.first, 20);  // the clip widened by one pixel
    EXPECT_EQ(p.second, 5);
  }
}

TEST(Coverage, ThinAreaFillsWithItsOutlinePixels) {
  // The square of the level-1 example gives the same 16 pixels walked as an outline.
  auto* s = new SquaresSource;
  s->AddSquare(1.2, 1.2, 4.7, 4.7);
  // Level 4 makes no partial edges in this mode: the expected pixels are all at 255.
  const PixelSink square = Paint(s, 4, kFillNonZero, kFilterBox, kRegionThinArea);
  ReleasePathSource(s);
  std::map<std::pair<int, int>, int> expected;
  for (int y = 1; y <= 4; ++y)
    for (int x = 1; x <= 4; ++x) expected[{x, y}] = 255;
  EXPECT_EQ(square.pixels, expected);
  // Shapes whose corners point up, down and sideways: each row is one span that
  // holds every pixel of the hairline outline, under either rule.
  const std::vector<std::vector<DoublePoint>> shapes = {
      {{2, 1}, {12, 6}, {3, 11}},
      {{7, 1}, {13, 7}, {7, 13}, {1, 7}},
      {{1, 1}, {13, 1}, {7, 12}},
      {{1, 2}, {12, 2.2}, {3, 2.4}, {2, 9}},  // a spike out and back within one row
  };
  for (int rule : {kFillNonZero, kFillEvenOdd})
    for (const auto& shape : shapes) {
      auto* a = new SquaresSource;
      a->AddPolyline(shape, true);
      const PixelSink area = Paint(a, 1, rule, kFilterBox, kRegionThinArea);
      const PixelSink line = Paint(a, 1, rule, kFilterBox, kRegionHairline);
      ReleasePathSource(a);
      // Holds the first and last painted column of each row. Any gap between the two shows as a
      // pixel of coverage 0 in the check that follows.
      std::map<int, std::pair<int, int>> extent;
      for (const auto& [p, c] : area.pixels) {
        // The first pixel of a row starts the range with its own column at both ends, and later
        // pixels only widen it.
        auto it = extent.try_emplace(p.second, p.first, p.first).first;
        it->second.first = std::min(it->second.first, p.first);
        it->second.second = std::max(it->second.second, p.first);
      }
      for (const auto& [y, e] : extent)
        for (int x = e.first; x <= e.second; ++x) EXPECT_EQ(area.At(x, y), 255) << x << "," << y;
      for (const auto& [p, c] : line.pixels)
        EXPECT_EQ(area.At(p.first, p.second), 255) << rule << " " << p.first << "," << p.second;
    }
}

// ---- span lists, conversion and coverage pictures ---------------------------------

TEST(Coverage, SpanRecorderMergesOverlappingRunsOfOneCoverage) {
  CSpanRecorder recorder(RECT{0, 0, 40, 3});
  recorder.FillSpan(0, 0, 100, 10);
  recorder.FillSpan(5, 0, 100, 10);   // overlaps: one run 0..15
  recorder.FillSpan(0, 1, 100, 10);
  recorder.FillSpan(10, 1, 100, 10);  // only touches: two runs
  recorder.FillSpan(20, 1, 50, 5);    // another coverage
  recorder.FillSpan(0, 7, 100, 5);    // outside the rows
  // The run would end at column 55, so 5 of its 20 pixels remain before the limit of 40.
  recorder.FillSpan(35, 2, 255, 20);  // cut at the right
  CSpanListRegion* region = recorder.Finish();
  ASSERT_NE(region, nullptr);
  auto runs = [&](int r) {
    std::vector<std::vector<int>> out;
    for (const SpanRun& run : region->GetRuns(r)) out.push_back({run.x, run.length, run.coverage});
    return out;
  };
  EXPECT_EQ(runs(0), (std::vector<std::vector<int>>{{0, 15, 100}}));
  EXPECT_EQ(runs(1), (std::vector<std::vector<int>>{{0, 10, 100}, {10, 10, 100}, {20, 5, 50}}));
  EXPECT_EQ(runs(2), (std::vector<std::vector<int>>{{35, 5, 255}}));
  EXPECT_EQ(region->GetKind(), 0);
  EXPECT_TRUE(region->IsSimple());
  // The region is a span list already, so there is nothing to convert, and null tells the caller
  // to go on using it.
  EXPECT_EQ(region->Convert(0), nullptr);
  // Moves the runs and the bounds together. Row 10 is now the old row 0, whose run ends before
  // column 115.
  region->Offset(100, 10);
  const RECT b = region->GetBounds();
  EXPECT_EQ(b.left, 100);
  EXPECT_EQ(b.top, 10);
  EXPECT_EQ(b.right, 140);
  EXPECT_EQ(b.bottom, 13);
  EXPECT_TRUE(region->ContainsPixel(114, 10));
  EXPECT_FALSE(region->ContainsPixel(115, 10));
  // The rectangle lies exactly between runs: those of row 11 end before column 125, and the run of
  // row 12 starts at 135, where the rectangle ends. Starting one column earlier catches the last
  // pixel of row 11.
  EXPECT_FALSE(region->IntersectsRect(RECT{125, 11, 135, 13}));
  EXPECT_TRUE(region->IntersectsRect(RECT{124, 11, 135, 13}));
  region->Release();
}

TEST(Coverage, SpanRecorderDropsRunsBeyondItsRowBuffer) {
  // Room for 2 x width runs a row: a width of 2 keeps four.
  CSpanRecorder recorder(RECT{0, 0, 2, 1});
  // The coverage differs from one run to the next, so nothing merges and the two runs beyond the
  // fourth are dropped.
  for (int i = 0; i < 6; ++i) recorder.FillSpan(i % 2, 0, BYTE(10 + i), 1);
  CSpanListRegion* region = recorder.Finish();
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->GetRuns(0).size(), 4u);
  region->Release();
}

TEST(Coverage, ConvertedRegionPaintsTheSamePixels) {
  for (int filter : {kFilterBox, kFilterFixedKernel, kFilterGaussian, kFilterCone}) {
    auto* s = new SquaresSource;
    s->AddPolyline({{1.3, 0.6}, {9.2, 3.1}, {4.4, 8.8}}, true);
    CCoverageRegion* region = CreatePathRegion(s, kRegionArea, 4, kFillNonZero, nullptr, nullptr, nullptr);
    ReleasePathSource(s);
    ASSERT_NE(region, nullptr);
    CCoverageRegion* spans = region->Convert(filter);
    ASSERT_NE(spans, nullptr);
    PixelSink direct, replayed;
    region->Render(direct, filter);
    spans->Render(replayed, 0);  // the filter is baked in
    EXPECT_EQ(direct.pixels, replayed.pixels) << filter;
    EXPECT_TRUE(spans->IntersectsRect(RECT{4, 4, 5, 5}));
    // This rectangle overlaps the triangle's bounding box but none of its pixels, so the answer
    // must come from the runs and not from the bounds.
    EXPECT_FALSE(spans->IntersectsRect(RECT{9, 7, 12, 9}));
    spans->Release();
    region->Release();
  }
  CCoverageRegion* rect = CreateRectRegion(DoubleRect{0, 0, 2, 2}, 4, kFillNonZero, nullptr, nullptr);
  // A rectangle region has no converted form either. Null here is not a failure, and the caller
  // keeps the original.
  EXPECT_EQ(rect->Convert(0), nullptr);
  rect->AddRef();
  EXPECT_EQ(rect->Release(), 1);
  EXPECT_EQ(rect->Release(), 0);
}

TEST(Coverage, PaintCoverageHandsOnClippedRows) {
  CRasterImage mask;
  ASSERT_EQ(mask.Create(3, 2, PF_GREY8).GetCode(), 0);
  for (int y = 0; y < 2; ++y) {
    BYTE* row = nullptr;
    ASSERT_EQ(mask.AccessRow(&row, y).GetCode(), 0);
    // The values count up row by row from 10 to 60, so each one tells which mask pixel arrived.
    for (int x = 0; x < 3; ++x) row[x] = BYTE(10 * (y * 3 + x + 1));
    mask.CommitRow(y);
  }
  PixelSink all;
  PaintCoverage(all, mask, 5, 7, nullptr);
  EXPECT_EQ(all.pixels.size(), 6u);
  EXPECT_EQ(all.At(5, 7), 10);
  EXPECT_EQ(all.At(7, 8), 60);
  PixelSink clipped;
  // Cuts off the mask's first column, painted at x = 5, and its second row, painted at y = 8. The
  // values 20 and 30 are left.
  const RECT clip{6, 0, 100, 8};
  PaintCoverage(clipped, mask, 5, 7, &clip);
  const std::map<std::pair<int, int>, int> expected{{{6, 7}, 20}, {{7, 7}, 30}};
  EXPECT_EQ(clipped.pixels, expected);
}

TEST(Coverage, SettingsOverloadsUseTheLevelAndRule) {
  auto* s = new SquaresSource;
  s->AddSquare(0, 0, 10, 10);
  s->AddSquare(3, 3, 7, 7);
  CFlattenSettings settings;
  settings.antialiasLevel = 1;
  settings.fillRule = 7;  // any non-zero value is even-odd
  CCoverageRegion* region = CreatePathRegion(s, kRegionArea, &settings, nullptr, nullptr, nullptr, false);
  ReleasePathSource(s);
  ASSERT_NE(region, nullptr);
  PixelSink sink;
  region->Render(sink, 0);
  region->Release();
  EXPECT_EQ(sink.At(5, 5), 0);
  EXPECT_EQ(sink.At(1, 1), 255);
  // Null settings are accepted and fall back to defaults, and the rectangle keeps its direct kind.
  CCoverageRegion* rect = CreateRectRegion(DoubleRect{0.5, 0, 2, 1}, nullptr, nullptr, nullptr, false);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->GetKind(), 1);
  rect->Release();
}

// ---- the shared edge-table rows -----------------------------------------------------

// A checksum of everything painted.
class SumSink : public CSpanSink {
 public:
  void FillSpan(int x, int y, BYTE c, int length) override {
    for (int i = 0; i < length; ++i) Add(x + i, y, c);
  }
  void FillSpanCoverage(int x, int y, const BYTE* c, int length) override {
    for (int i = 0; i < length; ++i) Add(x + i, y, c[i]);
  }
  // The sum is multiplied before each addition, so the order of the pixels counts as well as their
  // place and coverage. Overflow wraps harmlessly, because the sum is unsigned.
  void Add(int x, int y, int c) { sum = sum * 1000003u + uint64_t(x * 7919 + y * 104729) * c; }
  uint64_t sum = 0;
};

// A turn by 30 degrees with a shift of 10. It keeps a rectangle from taking the direct path, so
// that building it uses edge-table rows.
const double kRotate30[9] = {0.8660254, -0.5, 10, 0.5, 0.8660254, 10, 0, 0, 1};

// Everything about the shape follows from i, so two calls with the same i must give the same sum.
// For i = 10 the offset is 3 * 0.37 = 1.11, the level 4, the rule 0 and the filter 2.
uint64_t PaintShape(int i, bool useCache) {
  // Lives on the stack, so its last reference must not be released. The region is gone before the
  // function returns.
  SquaresSource s;
  const double d = (i % 7) * 0.37;
  s.AddPolyline({{1 + d, 2}, {40 + d, 5 + d}, {12, 30.0 + i % 5}}, true);
  s.AddSquare(5 + d, 8, 15, 14 + d);
  CCoverageRegion* region =
      CreatePathRegion(&s, kRegionArea, 2 + i % 4, i % 2, nullptr, nullptr, nullptr, useCache);
  SumSink sink;
  if (region) {
    region->Render(sink, (i % 3) * 2);
    region->Release();
  }
  return sink.sum;
}

TEST(Coverage, SharedRowsAreLentToOneTableAtATime) {
  // Starts without shared rows, whatever earlier tests left behind.
  FreeEdgeTableCache();
  auto* s = new SquaresSource;
  s->AddSquare(0, 0, 10, 10);
  s->AddSquare(3, 3, 7, 7);
  CCoverageRegion* first = CreatePathRegion(s, kRegionArea, 4, kFillEvenOdd, nullptr, nullptr, nullptr, true);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(IsEdgeTableCacheLent());
  EXPECT_TRUE(static_cast<CEdgeTableRegion*>(first)->GetTable().cached);
  // A second table while the first lives gets rows of its own; so does one too tall.
  CCoverageRegion* second = CreatePathRegion(s, kRegionArea, 4, kFillEvenOdd, nullptr, nullptr, nullptr, true);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(static_cast<CEdgeTableRegion*>(second)->GetTable().cached);
  PixelSink a, b;
  first->Render(a, 0);
  second->Render(b, 0);
  // Shared and private rows must lead to the same picture, so borrowing is only a matter of speed
  // and memory.
  EXPECT_EQ(a.pixels, b.pixels);
  // Rows in use are not pulled away from the region that borrowed them. The region is therefore
  // still usable after this call and has to be released as usual.
  EXPECT_EQ(FreeEdgeTableCache(), 0);  // while lent: freed when it comes back
  first->Release();
  second->Release();
  EXPECT_FALSE(IsEdgeTableCacheLent());
  // Returned rows come back empty: a later table paints only its own shape.
  CCoverageRegion* again = CreatePathRegion(s, kRegionArea, 4, kFillEvenOdd, nullptr, nullptr, nullptr, true);
  ReleasePathSource(s);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(static_cast<CEdgeTableRegion*>(again)->GetTable().cached);
  PixelSink c;
  again->Render(c, 0);
  again->Release();
  // Edges left over from the first table would add crossings and change the picture.
  EXPECT_EQ(c.pixels, a.pixels);
  auto* tall = new SquaresSource;
  // The limit goes by sample rows, not pixels: 1000 pixels at 4 samples each is too tall for the
  // shared rows.
  tall->AddSquare(0, 0, 4, 1000);  // 4000 sample rows at level 4
  CCoverageRegion* big = CreatePathRegion(tall, kRegionArea, 4, kFillNonZero, nullptr, nullptr, nullptr, true);
  ReleasePathSource(tall);
  ASSERT_NE(big, nullptr);
  EXPECT_FALSE(static_cast<CEdgeTableRegion*>(big)->GetTable().cached);
  big->Release();
}

TEST(Coverage, LibraryShutdownFreesTheSharedRows) {
  const bool wasInitialised = IsImageLibraryInitialised();
  ASSERT_EQ(InitImageLibrary(), 0);
  // The region is released at once, yet the rows stay allocated for the next table until the
  // library shuts down.
  ReleaseRegion(CreateRectRegion(DoubleRect{0, 0, 5, 5}, 2, kFillNonZero, nullptr, kRotate30, true));
  EXPECT_TRUE(IsEdgeTableCacheAllocated());
  ExitImageLibrary();
  EXPECT_FALSE(IsEdgeTableCacheAllocated());
  // The library is put back in the state it was found in, so later tests do not depend on this
  // one.
  if (wasInitialised) { ASSERT_EQ(InitImageLibrary(), 0); }
}

TEST(Coverage, TwoThreadsDrawWithTheSharedRowsAtOnce) {
  constexpr int kShapes = 60;
  std::vector<uint64_t> expected(kShapes);
  // The reference sums are made on one thread with private rows, before any sharing starts.
  for (int i = 0; i < kShapes; ++i) expected[size_t(i)] = PaintShape(i, false);
  std::atomic<int> mismatches{0};
  // The two workers start half a round apart, so they tend to draw different shapes at the same
  // moment, and rows mixed up between them would change a sum. Mismatches go into an atomic
  // counter because both threads may add to it.
  auto worker = [&](int start) {
    for (int round = 0; round < 5; ++round)
      for (int k = 0; k < kShapes; ++k) {
        const int i = (k + start) % kShapes;
        // Whether a call gets the shared rows or its own depends on timing, but the sum must be
        // the same either way.
        if (PaintShape(i, true) != expected[size_t(i)]) ++mismatches;
      }
  };
  std::thread a(worker, 0), b(worker, kShapes / 2);
  // Both threads use local variables by reference, so they have to finish before the results are
  // read and the function ends.
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_FALSE(IsEdgeTableCacheLent());
}

}  // namespace
