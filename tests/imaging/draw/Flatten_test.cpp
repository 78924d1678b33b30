#include "imaging/draw/Flatten.h"

#include <gtest/gtest.h>

#include <cmath>

#include "imaging/filters/AffineMatrix.h"
#include "imaging/draw/FlattenSource.h"
#include "imaging/draw/VectorPath.h"
#include "tests/imaging/draw/PathTestUtil.h"

namespace {

double Distance(const DoublePoint& a, const DoublePoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(Flatten, QuadraticFlatnessAndBaseCurves) {
  RecordingBuilder straight;
  straight.MoveTo({0, 0}, nullptr);
  ASSERT_TRUE(straight.QuadTo({5, 0}, {10, 0}, nullptr));
  EXPECT_EQ(straight.Kinds(), "MLL");  // flat at once, then the base's LineTo(end)

  struct Case { double offset; bool oneLine; } cases[] = {{0.1, true}, {0.3, false}};
  for (const auto& c : cases) {
    RecordingBuilder b;
    ASSERT_TRUE(FlattenQuadratic(&b, {0, 0}, {c.offset, 0}, {0, 0}, nullptr, 0.05, 0));
    EXPECT_EQ(b.calls.size() == 1, c.oneLine) << c.offset;
    EXPECT_EQ(b.calls.back().end.x, 0);
  }
}

TEST(Flatten, DepthLimitGivesAtMost1024Lines) {
  RecordingBuilder b;
  // Control points 1e6 from a chord of 1e6: still curved at every piece of depth 10.
  ASSERT_TRUE(FlattenCubic(&b, {0, 0}, {0, 1e6}, {1e6, 1e6}, {1e6, 0}, nullptr, 0.05, 0));
  EXPECT_EQ(b.Count('L'), kFlattenMaxLines);
  EXPECT_EQ(b.calls.back().end.x, 1e6);
  EXPECT_EQ(b.calls.back().end.y, 0);

  // Tolerance 0 is never met: arcs stop at the same depth.
  double theta, sweep, unit[9];
  ASSERT_TRUE(ArcToCenter(&theta, &sweep, unit, {0, 0}, {2, 0}, {1, 1}, 0, 0, 1));
  RecordingBuilder arc;
  ASSERT_TRUE(FlattenArc(&arc, theta, sweep, unit, nullptr, 0, 0));
  EXPECT_EQ(arc.Count('L'), kFlattenMaxLines);

  // The first false from the builder stops the flattening.
  RecordingBuilder failing(false, 3);
  EXPECT_FALSE(FlattenCubic(&failing, {0, 0}, {0, 1e6}, {1e6, 1e6}, {1e6, 0}, nullptr, 0.05, 0));
  EXPECT_EQ(failing.calls.size(), 4u);
}

TEST(Flatten, ToleranceIsInDevicePixels) {
  const double zoom[9] = {20, 0, 0, 0, 20, 0, 0, 0, 1};
  RecordingBuilder plain, zoomed;
  FlattenCubic(&plain, {0, 0}, {0, 10}, {10, 10}, {10, 0}, nullptr, 0.05, 0);
  FlattenCubic(&zoomed, {0, 0}, {0, 10}, {10, 10}, {10, 0}, zoom, 0.05, 0);
  EXPECT_GT(zoomed.calls.size(), plain.calls.size());
  for (const auto& c : zoomed.calls) EXPECT_LE(c.end.x, 10);  // lines stay in caller space

  const double previous = SetFlatteningTolerance(2.0);
  EXPECT_EQ(previous, 0.05);
  EXPECT_EQ(GetFlatteningTolerance(), 2.0);
  RecordingBuilder coarse;
  coarse.MoveTo({0, 0}, nullptr);
  coarse.CubicTo({0, 10}, {10, 10}, {10, 0}, nullptr);
  EXPECT_LT(coarse.calls.size(), plain.calls.size() + 2);
  SetFlatteningTolerance(previous);
}

TEST(Arcs, EndpointToCentreForm) {
  struct Case {
    DoublePoint radii;
    int sweepFlag;
    double sweep;
  } cases[] = {
      {{1, 1}, 1, M_PI},
      {{1, 1}, 0, -M_PI},
      {{0.5, 0.5}, 1, M_PI},  // too small for the chord: scaled up to 1
  };
  for (const auto& c : cases) {
    double theta, sweep, unit[9];
    ASSERT_TRUE(ArcToCenter(&theta, &sweep, unit, {0, 0}, {2, 0}, c.radii, 0, 0, c.sweepFlag));
    EXPECT_NEAR(sweep, c.sweep, 1e-12);
    DoublePoint centre{0, 0}, start{std::cos(theta), std::sin(theta)},
        end{std::cos(theta + sweep), std::sin(theta + sweep)}, mid{std::cos(theta + sweep / 2),
                                                                   std::sin(theta + sweep / 2)};
    TransformPoint(unit, &centre);
    TransformPoint(unit, &start);
    TransformPoint(unit, &end);
    TransformPoint(unit, &mid);
    EXPECT_NEAR(centre.x, 1, 1e-12);
    EXPECT_NEAR(centre.y, 0, 1e-12);
    EXPECT_NEAR(Distance(start, {0, 0}), 0, 1e-12);
    EXPECT_NEAR(Distance(end, {2, 0}), 0, 1e-12);
    // A positive sweep runs clockwise on a y-down surface: from the left end over
    // the top (y < 0) to the right end.
    EXPECT_NEAR(mid.y, c.sweepFlag ? -1 : 1, 1e-12);
  }

  // Large arc of a rotated ellipse: ends fit and the sweep exceeds a half turn.
  double theta, sweep, unit[9];
  ASSERT_TRUE(ArcToCenter(&theta, &sweep, unit, {1, 2}, {4, 3}, {3, 2}, 30, 1, 0));
  EXPECT_LT(sweep, -M_PI);
  DoublePoint end{std::cos(theta + sweep), std::sin(theta + sweep)};
  TransformPoint(unit, &end);
  EXPECT_NEAR(Distance(end, {4, 3}), 0, 1e-9);

  EXPECT_FALSE(ArcToCenter(&theta, &sweep, unit, {3, 3}, {3, 3}, {1, 1}, 0, 0, 1));
}

TEST(Arcs, BezierPiecesPerSweep) {
  struct Case { double start, sweep; int pieces; double endAngle; } cases[] = {
      {0, 2 * M_PI, 4, 0},
      {0, 3 * M_PI / 4, 2, 3 * M_PI / 4},
      {0, 1e-7, 0, 0},
      {1, -M_PI, 2, 1 - M_PI},
      {0.5, M_PI / 2, 1, 0.5 + M_PI / 2},
      {0, 5 * M_PI, 2, M_PI},  // more than a turn: reduced
  };
  for (const auto& c : cases) {
    DoublePoint pts[kArcMaxBezierPoints];
    const int n = ArcToBeziers(pts, c.start, c.sweep, nullptr);
    ASSERT_EQ(n, c.pieces) << c.sweep;
    if (n == 0) continue;
    EXPECT_NEAR(pts[0].x, std::cos(c.start), 1e-12);
    EXPECT_NEAR(pts[0].y, std::sin(c.start), 1e-12);
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(std::hypot(pts[4 * i + 3].x, pts[4 * i + 3].y), 1, 1e-12);
      if (i > 0) {
        EXPECT_NEAR(Distance(pts[4 * i], pts[4 * i - 1]), 0, 1e-12);
      }
      // The curve's middle stays on the circle (cubic arc error is about 3e-4 per
      // quarter turn).
      DoublePoint mid;
      CubicPointAt(&mid, &pts[4 * i], 0.5);
      EXPECT_NEAR(std::hypot(mid.x, mid.y), 1, 3e-4);
    }
    const DoublePoint& last = pts[4 * n - 1];
    EXPECT_NEAR(last.x, std::cos(c.endAngle), 1e-9) << c.sweep;
    EXPECT_NEAR(last.y, std::sin(c.endAngle), 1e-9) << c.sweep;
  }
  // With a matrix the points come out mapped.
  const double shift[9] = {2, 0, 10, 0, 2, 0, 0, 0, 1};
  DoublePoint pts[kArcMaxBezierPoints];
  ASSERT_EQ(ArcToBeziers(pts, 0, M_PI / 2, shift), 1);
  EXPECT_NEAR(pts[0].x, 12, 1e-12);
  EXPECT_NEAR(pts[3].y, 2, 1e-12);
}

TEST(Arcs, BuilderBaseArc) {
  RecordingBuilder line;
  line.MoveTo({0, 0}, nullptr);
  ASSERT_TRUE(line.ArcTo({0, 4}, 0, 0, 1, {3, 3}, nullptr));
  EXPECT_EQ(line.Kinds(), "ML");

  RecordingBuilder quarter;
  quarter.MoveTo({0, 0}, nullptr);
  ASSERT_TRUE(quarter.ArcTo({10, 10}, 0, 0, 1, {10, 10}, nullptr));
  ASSERT_GT(quarter.calls.size(), 3u);
  EXPECT_EQ(quarter.calls.back().end.x, 10);
  EXPECT_EQ(quarter.calls.back().end.y, 10);
  for (size_t i = 1; i < quarter.calls.size(); ++i) {
    EXPECT_NEAR(Distance(quarter.calls[i].end, {0, 10}), 10, 1e-9);  // centre (0, 10)
  }
}

TEST(FlattenSource, LinesPassCurvesBecomeOneBatch) {
  CVectorPath* path = CreateVectorPath();
  path->MoveTo({0, 0}, nullptr);
  path->LineTo({10, 0}, nullptr);
  path->ClosePath(nullptr);
  path->MoveTo({20, 0}, nullptr);
  path->CubicTo({20, 1e6}, {1e6, 1e6}, {1e6, 0}, nullptr);
  path->LineTo({30, 0}, nullptr);
  path->ArcTo({5, 5}, 0, 0, 1, {40, 0}, nullptr);
  path->QuadTo({45, 5}, {50, 0}, nullptr);
  path->ArcTo({0, 0}, 0, 0, 1, {55, 0}, nullptr);
  CPathSource* it = CPathIterator::Create(path);
  CPathSource* flat = CreateFlattenSource(it, 0.05, nullptr, true);
  ASSERT_NE(flat, nullptr);

  std::vector<int> batches;
  auto records = ReadAll(flat, &batches);
  // move, line, closing line, close, move, then one batch per curve, the line alone.
  ASSERT_EQ(batches.size(), 10u);
  for (int i : {0, 1, 2, 3, 4, 6}) EXPECT_EQ(batches[i], 1);
  EXPECT_EQ(batches[5], kFlattenMaxLines);
  EXPECT_GT(batches[7], 4);
  EXPECT_EQ(batches[9], 1);  // the zero-radius arc is its line
  EXPECT_EQ(Types(records).substr(0, 5), "MLLZM");
  for (size_t i = 5; i < records.size(); ++i) {
    EXPECT_EQ(records[i].type, kSegLineTo);
    EXPECT_EQ(records[i].subpath, 1);
    EXPECT_EQ(records[i].tag, 0);
  }
  // No extra line after a curve: each batch ends on its curve's end point.
  size_t at = 0;
  const double ends[] = {1e6, 30, 40, 50, 55};
  for (int b = 0; b < 10; ++b) {
    at += batches[b];
    if (b >= 5) {
      EXPECT_EQ(records[at - 1].end.x, ends[b - 5]) << b;
    }
  }
  // The arc's half-way line ends near the top of the half circle (35, -5).
  const PathSegment& top = records[5 + kFlattenMaxLines + 1 + batches[7] / 2 - 1];
  EXPECT_NEAR(top.end.y, -5, 0.5);
  EXPECT_TRUE(flat->IsEmpty());
  EXPECT_EQ(flat->GetSubpathInfo()->GetSubpathCount(), 2);

  // Read again after a rewind: the same stream.
  EXPECT_EQ(ReadAll(flat).size(), records.size());
  ReleasePathSource(flat);  // releases the iterator it took over
  path->Release();
}

}  // namespace
