/*
 * Checks the dash stage and the stroke pipeline by running small paths through them and comparing
 * the records that come out. TestPath builds a path and an iterator over it; Dashed and Outline
 * wrap that iterator in a stage, drain it with ReadAll and release the stage before the TestPath
 * goes. Walk condenses records into type letters and x coordinates, so a whole result on a
 * horizontal line compares as one string, while tests that depend on y look at the records
 * themselves. Hairline recognition and polygon closing are called directly, without a path source.
 */
#include "imaging/draw/DashStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "imaging/draw/StrokePipeline.h"
#include "imaging/filters/AffineMatrix.h"
#include "imaging/draw/VectorPath.h"
#include "tests/imaging/draw/PathTestUtil.h"

namespace {

// Needs at least one point, because TestPath reads pts[0] for the move. A single point with closed
// set yields a move and a close with no line between them.
struct Poly {
  std::vector<DoublePoint> pts;
  bool closed;
};

// A path of polylines and an iterator over it, released at the end of the test.
struct TestPath {
  explicit TestPath(const std::vector<Poly>& polys) : path(CreateVectorPath()) {
    for (const auto& p : polys) {
      path->MoveTo(p.pts[0], nullptr);
      for (size_t i = 1; i < p.pts.size(); ++i) path->LineTo(p.pts[i], nullptr);
      if (p.closed) path->ClosePath(nullptr);
    }
    source = CPathIterator::Create(path);
  }
  ~TestPath() {
    // The iterator was created from the path, so it is released while the path still exists.
    ReleasePathSource(source);
    path->Release();
  }
  CVectorPath* path;
  CPathSource* source;
};

std::vector<PathSegment> Dashed(const std::vector<Poly>& polys, std::vector<double> dashes,
                                double offset) {
  TestPath tp(polys);
  CStrokeStyle st;
  st.SetDashes(dashes.data(), static_cast<int>(dashes.size()), offset);
  CPathSource* dash = CreateDashSource(tp.source, &st, false);
  EXPECT_NE(dash, nullptr);
  std::vector<PathSegment> out = ReadAll(dash);
  // The dash source goes before tp, whose destructor then releases the iterator underneath it.
  // Creation passed false, and the iterator stays with TestPath.
  ReleasePathSource(dash);
  return out;
}

// "M0 L5 ..." : x coordinates of records along the x axis.
std::string Walk(const std::vector<PathSegment>& rs) {
  // Indexed by the segment type, so the letters must keep the order of the type values.
  static const char kNames[] = "MLQCAZ";
  std::string s;
  for (const auto& r : rs) {
    char buf[64];
    // Rounding noise around zero, or a negative zero, would otherwise print as something like
    // "1e-17" or "-0" and break the string comparison.
    const double x = std::fabs(r.end.x) < 1e-9 ? 0.0 : r.end.x;
    std::snprintf(buf, sizeof buf, "%s%c%g", s.empty() ? "" : " ", kNames[r.type], x);
    s += buf;
  }
  return s;
}

// With 5 on and 5 off, offset 3 leaves 2 of the first dash, so it ends at 2 and the next runs from
// 7 to 12. Offset 7 starts 2 into the gap, leaving 3 of it; the subpath's own move at 0 still
// comes out before the move to 3.
TEST(Dash, WalkAlongALine) {
  const std::vector<Poly> line = {{{{0, 0}, {22, 0}}, false}};
  struct Case {
    double offset;
    const char* walk;
  } cases[] = {
      {0, "M0 L5 M10 L15 M20 L22"},
      {3, "M0 L2 M7 L12 M17 L22"},
      {-3, "M0 M3 L8 M13 L18"},   // like offset 7: a 3-long gap first
      {7, "M0 M3 L8 M13 L18"},
      {23, "M0 L2 M7 L12 M17 L22"},  // a whole period more than 3
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Walk(Dashed(line, {5, 5}, c.offset)), c.walk) << c.offset;
  }
}

TEST(Dash, ClosedSquareIsDashedAllRoundWithoutClose) {
  std::vector<PathSegment> rs =
      Dashed({{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true}}, {4, 4}, 0);
  ASSERT_FALSE(rs.empty());
  bool onClosingSide = false;
  for (const auto& r : rs) {
    EXPECT_NE(r.type, kSegClose);
    // The strict limits on y leave out the corners (0, 0) and (0, 10), so a hit proves that the
    // side added by the close was walked.
    if (r.type == kSegLineTo && r.end.x == 0 && r.end.y < 10 && r.end.y > 0) onClosingSide = true;
  }
  EXPECT_TRUE(onClosingSide);
  // Perimeter 40 with period 8: five dashes, the last running up the closing side
  // from (0, 8) to (0, 4). The pattern comes round to a dash exactly at the end,
  // which leaves a dash of length 0 there; the outline stage draws nothing for it.
  int dashes = 0;
  // A dash counts once even when it turns a corner: the one from 8 to 12 along the perimeter is a
  // move to (10 - 2, 0), a line to (10, 0) and a line to (10, 2). Comparing the end points leaves
  // out the zero-length dash.
  for (size_t i = 0; i + 1 < rs.size(); ++i)
    dashes += rs[i].type == kSegMoveTo && rs[i + 1].type == kSegLineTo &&
              !PointsEqual(&rs[i].end, &rs[i + 1].end);
  EXPECT_EQ(dashes, 5);
  // These are (0, 8), (0, 4) and twice (0, 0); Walk prints x alone, hence the zeros.
  EXPECT_EQ(Walk(std::vector<PathSegment>(rs.end() - 4, rs.end())), "M0 L0 M0 L0");
}

TEST(Dash, PatternsThatCannotBeWalkedLeaveTheStreamAlone) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Poly> line = {{{{0, 0}, {22, 0}, {22, 5}}, false}};
  const std::vector<std::vector<double>> patterns = {
      {0, 0}, {0}, {-5, 5}, {nan, 5}, {inf, 5}, {1e-9, 1e-9}, {5, -5},
  };
  for (const auto& p : patterns) {
    // The second L22 is the vertical line to (22, 5), which has the same x.
    EXPECT_EQ(Walk(Dashed(line, p, 0)), "M0 L22 L22") << p[0];
  }
  // Non-finite offsets start the pattern at its beginning.
  EXPECT_EQ(Walk(Dashed({{{{0, 0}, {12, 0}}, false}}, {5, 5}, inf)), "M0 L5 M10 L12");
  EXPECT_EQ(Walk(Dashed({{{{0, 0}, {12, 0}}, false}}, {5, 5}, nan)), "M0 L5 M10 L12");
}

TEST(Dash, WalkFarFromTheOriginStillAdvances) {
  // Near 1e17 a step of 1 is below the coordinates' precision.
  std::vector<PathSegment> rs = Dashed({{{{1e17, 0}, {1e17 + 64, 0}}, false}}, {1, 1}, 0);
  // Doubles near 1e17 lie 16 apart, so adding 1 changes nothing. Walking the 64 units dash by dash
  // would give about 32 dashes; the bound of 3 records shows that the walk gives up early, yet
  // still reaches the end point.
  EXPECT_LE(rs.size(), 3u);
  ASSERT_FALSE(rs.empty());
  EXPECT_EQ(rs.back().end.x, 1e17 + 64);
}

// ---- The stroke pipeline -------------------------------------------------------------

std::vector<PathSegment> Outline(const std::vector<Poly>& polys, const CStrokeStyle& st,
                                 int level = 3, int type = kStrokeTypeOutline) {
  TestPath tp(polys);
  CPathSource* s = CreateStrokeSource(tp.source, type, st, nullptr, 0.05, level, false);
  EXPECT_NE(s, nullptr);
  if (!s) return {};
  std::vector<PathSegment> out = ReadAll(s);
  ReleasePathSource(s);
  return out;
}

CStrokeStyle Pen(double width) {
  CStrokeStyle st;
  st.penWidth = width;
  return st;
}

TEST(StrokePipeline, CollinearPointsAreOneSegment) {
  // The outline of a straight line is a rectangle of four corners, two at each end. Had the middle
  // point survived, an L5 would appear on the long sides.
  EXPECT_EQ(Walk(Outline({{{{0, 0}, {5, 0}, {10, 0}}, false}}, Pen(2))), "M0 L0 L10 L10 Z0");
}

TEST(StrokePipeline, RepeatedClosingPointGivesTheClosedPolygon) {
  // The closed triangle, once with an explicit line back to the start.
  const std::vector<DoublePoint> tri = {{0, 0}, {10, 0}, {10, 10}};
  const std::vector<DoublePoint> repeated = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
  std::vector<PathSegment> a = Outline({{tri, true}}, Pen(2));
  std::vector<PathSegment> b = Outline({{repeated, true}}, Pen(2));
  EXPECT_EQ(Types(a), "MLLLMLLLLLZ");
  ASSERT_EQ(Types(a), Types(b));
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_NEAR(a[i].end.x, b[i].end.x, 1e-9);
    EXPECT_NEAR(a[i].end.y, b[i].end.y, 1e-9);
  }
  // The first record is the outer mitre corner at (0, 0). With half a pen width of 1, the offset
  // sides y = -1 and y = x + sqrt(2) meet at x = -1 - sqrt(2), about -2.414.
  EXPECT_NEAR(a[0].end.x, -2.414, 1e-3);
}

TEST(StrokePipeline, LoneMoveAndCloseIsSkipped) {
  std::vector<PathSegment> rs =
      Outline({{{{3, 3}}, true}, {{{0, 0}, {10, 0}}, false}}, Pen(2));
  EXPECT_EQ(Walk(rs), "M0 L0 L10 L10 Z0");
}

TEST(StrokePipeline, LevelOneDrawsAtLeastOnePixel) {
  std::vector<PathSegment> rs = Outline({{{{0, 0}, {10, 0}}, false}}, Pen(0.3), 1);
  ASSERT_EQ(rs.size(), 5u);
  // The width 0.3 is raised to 1, so the sides lie 0.5 from the centre line; unraised they lie at
  // 0.15.
  EXPECT_NEAR(rs[0].end.y, 0.5, 1e-9);
  EXPECT_NEAR(rs[1].end.y, -0.5, 1e-9);
  // At other levels the pen keeps its width.
  rs = Outline({{{{0, 0}, {10, 0}}, false}}, Pen(0.3), 3);
  ASSERT_EQ(rs.size(), 5u);
  EXPECT_NEAR(rs[0].end.y, 0.15, 1e-9);
}

TEST(StrokePipeline, DashEndsAndSubpathEnds) {
  // Round ends at the ends of the subpath, flat ends at the ends of dashes.
  CStrokeStyle st = Pen(2);
  st.lineEnds[kEndSubpathStart].kind = kCapRound;
  st.lineEnds[kEndSubpathEnd].kind = kCapRound;
  const double d[] = {5, 5};
  st.SetDashes(d, 2, 0);
  // Collects the x of every arc record, which here can come from round ends alone. Rounding to six
  // decimals permits exact comparison, and adding 0.0 turns a negative zero into zero.
  auto arcsAt = [](const std::vector<PathSegment>& rs) {
    std::vector<double> xs;
    for (const auto& r : rs)
      if (r.type == kSegArcTo) xs.push_back(std::round(r.end.x * 1e6) / 1e6 + 0.0);
    return xs;
  };
  std::vector<PathSegment> open = Outline({{{{0, 0}, {22, 0}}, false}}, st);
  EXPECT_EQ(arcsAt(open), (std::vector<double>{0, 22}));
  int contours = 0;
  for (const auto& r : open) contours += r.type == kSegClose;
  // The dashes 0 to 5, 10 to 15 and 20 to 22 each become one closed contour.
  EXPECT_EQ(contours, 3);
  // Every dash of a closed subpath has dash ends, even the first and the last.
  std::vector<PathSegment> closed =
      Outline({{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true}}, st);
  EXPECT_TRUE(arcsAt(closed).empty());
  // Without this check, an empty result would also pass the test for no arcs.
  EXPECT_FALSE(closed.empty());
}

TEST(StrokePipeline, UnusablePatternStrokesUndashed) {
  CStrokeStyle st = Pen(2);
  const double d[] = {0, 0};
  st.SetDashes(d, 2, 0);
  EXPECT_EQ(Walk(Outline({{{{0, 0}, {10, 0}}, false}}, st)), "M0 L0 L10 L10 Z0");
}

TEST(StrokePipeline, ThinStrokesPassTheCentreLine) {
  // The inner point 4 stays and no close follows, unlike the outline type, which merges collinear
  // points and draws round them.
  EXPECT_EQ(Walk(Outline({{{{0, 0}, {4, 0}, {9, 0}}, false}}, Pen(1), 1, kStrokeTypeThin)),
            "M0 L4 L9");
}

TEST(StrokePipeline, CurvesMustBeFlattenedFirst) {
  CVectorPath* path = CreateVectorPath();
  path->MoveTo({0, 0}, nullptr);
  path->LineTo({5, 0}, nullptr);
  path->CubicTo({6, 0}, {7, 1}, {8, 5}, nullptr);
  CPathSource* it = CPathIterator::Create(path);
  CStrokeStyle st = Pen(2);
  // Builds the outline stage directly, with no flattening before it. Passing true goes with
  // releasing s alone below, without a separate release of the iterator.
  CPathSource* s = CreateStrokeOutlineSource(it, st, nullptr, 3, true);
  ASSERT_NE(s, nullptr);
  // Even the line to (5, 0), which comes before the cubic, gives no output.
  EXPECT_TRUE(ReadAll(s).empty());
  ReleasePathSource(s);
  path->Release();
}

// The limit of one pixel is inclusive and applies to the width after the matrix: width 1 under a
// scale of 2 covers 2 pixels and fails, unless devicePixels takes the width as already in pixels.
// Level 3 and a usable dash pattern also rule a hairline out.
TEST(StrokePipeline, HairlineRecognition) {
  const double scale[9] = {2, 0, 0, 0, 2, 0, 0, 0, 1};
  const double d[] = {3, 3};
  const double zero[] = {0, 0};
  struct Case {
    double width;
    const double* matrix;
    bool devicePixels;
    const double* dashes;
    int level;
    bool hairline;
  } cases[] = {
      {1.0, nullptr, false, nullptr, 1, true},
      {0.5, kIdentityMatrix, false, nullptr, 1, true},
      {1.01, nullptr, false, nullptr, 1, false},
      {1.0, nullptr, false, nullptr, 3, false},
      {1.0, scale, false, nullptr, 1, false},
      {1.0, scale, true, nullptr, 1, true},
      {1.0, nullptr, false, d, 1, false},
      {1.0, nullptr, false, zero, 1, true},  // a pattern that cannot be walked is none
      {std::nan(""), nullptr, false, nullptr, 1, false},
  };
  for (const auto& c : cases) {
    CStrokeStyle st = Pen(c.width);
    st.devicePixels = c.devicePixels;
    if (c.dashes) st.SetDashes(c.dashes, 2, 0);
    EXPECT_EQ(IsHairlineStroke(st, c.matrix, c.level), c.hairline) << c.width << " " << c.level;
  }
}

// The seam is where the last point meets the first. In the third case the start (0, 5) lies on the
// straight side from (0, 10) to (0, 0), so it is dropped and the former last point (0, 10) becomes
// the first.
TEST(StrokePipeline, ClosePolygonPointsDropsTheSeam) {
  struct Case {
    std::vector<DoublePoint> in;
    int count;
    DoublePoint first;
  } cases[] = {
      {{{0, 0}, {10, 0}, {10, 10}, {0, 0}, {0, 0}}, 3, {0, 0}},
      {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}}, 4, {0, 0}},   // straight into the start
      {{{0, 5}, {0, 0}, {10, 0}, {10, 10}, {0, 10}}, 4, {0, 10}},  // start is straight-through
      {{{0, 0}, {0, 0}}, 1, {0, 0}},
  };
  // Not const, because the points are edited in place and n is both the input and the resulting
  // count; entries of the vector past n no longer belong to the polygon.
  for (auto& c : cases) {
    int n = static_cast<int>(c.in.size());
    ClosePolygonPoints(c.in.data(), &n);
    EXPECT_EQ(n, c.count);
    EXPECT_EQ(c.in[0].x, c.first.x);
    EXPECT_EQ(c.in[0].y, c.first.y);
  }
}

}  // namespace
