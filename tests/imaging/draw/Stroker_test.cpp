#include "imaging/draw/Stroker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "imaging/draw/SegmentBuffer.h"
#include "tests/imaging/draw/PathTestUtil.h"

namespace {

struct Expect {
  char kind;  // 'M' 'L' 'C' 'A' 'Z'
  double x, y;
};

void ExpectRecords(const std::vector<PathSegment>& got, const std::vector<Expect>& want,
                   const char* what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(got.size(), want.size()) << Types(got);
  static const char kNames[] = "MLQCAZ";
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kNames[got[i].type], want[i].kind);
    if (want[i].kind == 'Z') continue;
    EXPECT_NEAR(got[i].end.x, want[i].x, 1e-3);
    EXPECT_NEAR(got[i].end.y, want[i].y, 1e-3);
  }
}

std::vector<PathSegment> Stroke(const std::vector<DoublePoint>& pts, bool closed,
                                const CStrokeStyle& style, int subpath = 0) {
  CStroker* s = CreateStroker(pts.data(), static_cast<int>(pts.size()), subpath, closed, &style,
                              kEndSubpathStart, kEndSubpathEnd, nullptr);
  EXPECT_NE(s, nullptr);
  std::vector<PathSegment> out = ReadAll(s);
  ReleasePathSource(s);
  return out;
}

CStrokeStyle Pen(double width, int join = kJoinMiter) {
  CStrokeStyle st;
  st.penWidth = width;
  st.lineJoin = join;
  return st;
}

const std::vector<DoublePoint> kTriangle = {{0, 0}, {10, 0}, {10, 10}};

TEST(Stroker, OpenTriangleWithMiterJoinAndFlatEnds) {
  ExpectRecords(Stroke(kTriangle, false, Pen(2)),
                {{'M', 0, 1}, {'L', 0, -1}, {'L', 11, -1}, {'L', 11, 10}, {'L', 9, 10},
                 {'L', 9, 0}, {'L', 10, 1}, {'Z', 0, 0}},
                "open");
}

TEST(Stroker, ClosedTriangleGivesOuterAndInnerContours) {
  std::vector<PathSegment> got = Stroke(kTriangle, true, Pen(2), 7);
  ExpectRecords(got,
                {{'M', -2.414, -1}, {'L', 11, -1}, {'L', 11, 12.414}, {'L', -2.414, -1},
                 {'M', 10.707, 9.293}, {'L', 9, 10}, {'L', 9, 0}, {'L', 10, 1}, {'L', 0, 1},
                 {'L', 0.707, -0.707}, {'Z', 0, 0}},
                "closed");
  for (const auto& r : got) EXPECT_EQ(r.subpath, 7);
}

TEST(Stroker, JoinKindsAtARightAngle) {
  // The forward side of the open triangle's corner at (10, 0): offset points
  // (10, -1) and (11, 0), miter tip (11, -1).
  struct Case {
    int join;
    std::vector<Expect> forward;  // records of the forward join
  } cases[] = {
      {kJoinMiter, {{'L', 11, -1}}},
      {kJoinRound, {{'L', 10, -1}, {'A', 11, 0}}},
      {kJoinBevel, {{'L', 10, -1}, {'L', 11, 0}}},
      {3, {}},  // unknown kind: no join, the pieces connect directly
  };
  for (const auto& c : cases) {
    std::vector<PathSegment> got = Stroke(kTriangle, false, Pen(2, c.join));
    ASSERT_GE(got.size(), 2 + c.forward.size());
    std::vector<PathSegment> join(got.begin() + 2, got.begin() + 2 + c.forward.size());
    ExpectRecords(join, c.forward, "join");
    // The piece after the join is the end line end at (11, 10).
    EXPECT_NEAR(got[2 + c.forward.size()].end.x, 11, 1e-9);
    EXPECT_NEAR(got[2 + c.forward.size()].end.y, 10, 1e-9);
    if (c.join == kJoinRound) {
      EXPECT_EQ(got[3].point1.x, 1);
      EXPECT_EQ(got[3].point1.y, 1);
      EXPECT_EQ(got[3].sweep, 1);
      EXPECT_EQ(got[3].largeArc, 0);
    }
  }
}

TEST(Stroker, MiterLimitAndFoldBack) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double miterLimit;
    std::vector<DoublePoint> pts;
    int joinPoints;  // points the outer join gives
  } cases[] = {
      {8, {{0, 0}, {10, 0}, {10, 10}}, 1},          // ratio 1.414: tip
      {1.2, {{0, 0}, {10, 0}, {10, 10}}, 2},        // below the ratio: bevel
      {8, {{0, 0}, {10, 0}, {0, 1e-3}}, 2},         // almost back on itself
      {inf, {{0, 0}, {10, 0}, {0, 1e-3}}, 1},       // no limit: a long but finite tip
      {inf, {{0, 0}, {10, 0}, {0, 0}}, 2},          // an exact fold-back
      {nan, {{0, 0}, {10, 0}, {10, 10}}, 2},        // no usable limit: bevel
  };
  for (const auto& c : cases) {
    CStrokeStyle st = Pen(2);
    st.miterLimit = c.miterLimit;
    DoublePoint out[4];
    int n = -1;
    ComputeJoin(out, &n, +1, 1.0, st, c.pts.data(), 1, 3);
    // +1 is the outer side of these turns.
    EXPECT_EQ(n, c.joinPoints) << c.miterLimit;
    for (int i = 0; i < n; ++i) {
      EXPECT_TRUE(std::isfinite(out[i].x) && std::isfinite(out[i].y));
      if (std::isfinite(c.miterLimit)) { EXPECT_LT(PointDistance(out[i], c.pts[1]), 10 * c.miterLimit); }
    }
  }
}

// The records of one line end at the end (10, 0) of a line from (0, 0): the local
// frame there is the image's own, shifted by (10, 0).
std::vector<PathSegment> EndRecords(int kind, double f1, double f2, double h = 1) {
  CStrokeStyle st;
  st.lineEnds[kEndSubpathEnd] = LineEndEntry{kind, f1, f2};
  const DoublePoint pts[2] = {{0, 0}, {10, 0}};
  DoublePoint out[kStrokerScratchPoints];
  int n = 0;
  ComputeLineEnd(out, &n, h, st, kEndSubpathEnd, pts, 1, 2);
  CSegmentBuffer buffer;
  EXPECT_TRUE(buffer.SetCapacity(kStrokerBufferRecords));
  EXPECT_TRUE(EmitLineEnd(&buffer, out, n, st, kEndSubpathEnd, true, nullptr));
  return std::vector<PathSegment>(buffer.GetRecords(), buffer.GetRecords() + buffer.GetCount());
}

TEST(Stroker, LineEndShapes) {
  struct Case {
    const char* name;
    int kind;
    double f1, f2;
    std::vector<Expect> want;
  } cases[] = {
      {"flat", kCapFlat, 1, 1, {{'L', 10, -1}, {'L', 10, 1}}},
      {"square", kCapSquare, 1, 1, {{'L', 10, -1}, {'L', 11, -1}, {'L', 11, 1}, {'L', 10, 1}}},
      {"square, five lines", kCapSquare, 1.00001, 1,
       {{'L', 10, -1}, {'L', 10, -1}, {'L', 11, -1}, {'L', 11, 1}, {'L', 10, 1}, {'L', 10, 1}}},
      {"round", kCapRound, 1, 1, {{'L', 10, -1}, {'A', 10, 1}}},
      {"round, wide", kCapRound, 2, 2, {{'L', 10, -1}, {'L', 10, -2}, {'A', 10, 2}, {'L', 10, 1}}},
      {"triangle", kCapTriangle, 1, 1, {{'L', 10, -1}, {'L', 10, -2}, {'L', 12, 0}, {'L', 10, 2},
                                        {'L', 10, 1}}},
      {"ball", kCapBall, 2, 1, {{'L', 10, -1}, {'A', 10, 1}}},
      {"unknown", 99, 1, 1, {{'L', 10, -1}}},
  };
  for (const auto& c : cases) {
    std::vector<PathSegment> got = EndRecords(c.kind, c.f1, c.f2);
    ExpectRecords(got, c.want, c.name);
  }
  // The arcs: the round end's half circle, the ball's large arc of radius 2H.
  std::vector<PathSegment> round = EndRecords(kCapRound, 1, 1, 3);
  ASSERT_EQ(round.size(), 2u);
  EXPECT_EQ(round[1].point1.x, 3);
  EXPECT_EQ(round[1].largeArc, 0);
  EXPECT_EQ(round[1].sweep, 1);
  std::vector<PathSegment> ball = EndRecords(kCapBall, 2, 1);
  ASSERT_EQ(ball.size(), 2u);
  EXPECT_EQ(ball[1].point1.x, 2);
  EXPECT_EQ(ball[1].point1.y, 2);
  EXPECT_EQ(ball[1].largeArc, 1);
}

TEST(Stroker, EveryLineEndFitsItsBufferAndReturnsToTheLine) {
  for (int kind = 0; kind <= 14; ++kind) {
    for (double f : {1.0, 2.5}) {
      SCOPED_TRACE(kind);
      std::vector<PathSegment> got = EndRecords(kind, f, f);
      ASSERT_FALSE(got.empty());
      EXPECT_LE(got.size(), 11u);
      EXPECT_NEAR(got.front().end.x, 10, 1e-9);
      EXPECT_NEAR(got.front().end.y, -1, 1e-9);
      if (kind <= 13) {
        EXPECT_NEAR(got.back().end.x, 10, 1e-9);
        EXPECT_NEAR(got.back().end.y, 1, 1e-9);
      }
      // Nothing of the shape reaches back across the end point (barbed arrow aside,
      // which leans back by f1 / 2).
      for (const auto& r : got) EXPECT_GE(r.end.x, 10 - f / 2 - 1e-9);
    }
  }
}

TEST(Stroker, LineEndFrameFollowsTheLine) {
  // Start of a line going up the y axis from (5, 5): the end points outward along
  // -y, so a square end reaches to y = 5 - H.
  CStrokeStyle st = Pen(4);
  st.lineEnds[kEndSubpathStart] = LineEndEntry{kCapSquare, 1, 1};
  std::vector<PathSegment> got = Stroke({{5, 5}, {5, 20}}, false, st);
  ExpectRecords(std::vector<PathSegment>(got.begin(), got.begin() + 4),
                {{'M', 3, 5}, {'L', 3, 3}, {'L', 7, 3}, {'L', 7, 5}}, "start");
}

TEST(Stroker, RoundCornerHandlesAreSymmetric) {
  const DoublePoint a{0, 0}, p{4, -4}, b{6, 0};
  DoublePoint kin, kout;
  RoundCorner(&kin, &kout, a, p, b);
  EXPECT_NEAR(PointDistance(kin, p), PointDistance(kout, p), 1e-9);
  // Parallel to the chord of the quarter points (1, -3) .. (4.5, -3): horizontal.
  EXPECT_NEAR(kin.y, p.y, 1e-9);
  EXPECT_NEAR(kout.y, p.y, 1e-9);
  EXPECT_LT(kin.x, p.x);
  EXPECT_GT(kout.x, p.x);
  // Coinciding points leave the handles on the corner, finite.
  RoundCorner(&kin, &kout, p, p, p);
  EXPECT_NEAR(kin.x, p.x, 1e-9);
  EXPECT_NEAR(kout.y, p.y, 1e-9);
}

TEST(Stroker, NothingToOutline) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(Stroke({{0, 0}}, false, Pen(2)).empty());
  EXPECT_TRUE(Stroke({{0, 0}, {5, 0}}, true, Pen(2)).empty());
  EXPECT_TRUE(Stroke(kTriangle, false, Pen(inf)).empty());
  EXPECT_TRUE(Stroke(kTriangle, true, Pen(std::nan(""))).empty());
}

TEST(Stroker, DegenerateFirstVertexStillStartsContoursWithAMove) {
  // Vertex 0 repeats its neighbour: it has no join, so the next join opens the contour.
  std::vector<PathSegment> got = Stroke({{0, 0}, {0, 0}, {10, 0}, {10, 10}}, true, Pen(2));
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front().type, kSegMoveTo);
  int moves = 0;
  for (const auto& r : got) moves += r.type == kSegMoveTo;
  EXPECT_EQ(moves, 2);
  EXPECT_EQ(got.back().type, kSegClose);
}

TEST(Stroker, RewindReplaysTheOutline) {
  CStrokeStyle st = Pen(2);
  CStroker* s = CreateStroker(kTriangle.data(), 3, 2, true, &st, 0, 1, nullptr);
  ASSERT_NE(s, nullptr);
  const std::vector<PathSegment> first = ReadAll(s);
  const std::vector<PathSegment> second = ReadAll(s);
  EXPECT_EQ(Types(first), Types(second));
  ASSERT_NE(s->GetSubpathInfo(), nullptr);
  EXPECT_EQ(s->GetSubpathInfo()->GetSubpathCount(), 1);
  EXPECT_TRUE(s->GetSubpathInfo()->IsSubpathClosed(0));
  ReleasePathSource(s);
}

TEST(StrokeStyle, CopyOwnsItsDashesAndSetDashesValidates) {
  CStrokeStyle a;
  const double d[] = {5, 5};
  EXPECT_TRUE(a.SetDashes(d, 2, 3));
  CStrokeStyle b;
  b = a;
  ASSERT_NE(b.dashArray, nullptr);
  EXPECT_NE(b.dashArray, a.dashArray);
  EXPECT_EQ(b.dashCount, 2);
  EXPECT_EQ(b.dashOffset, 3);
  b = b;  // self-assignment keeps the pattern
  EXPECT_EQ(b.dashCount, 2);
  EXPECT_TRUE(a.SetDashes(d, -1, 0));
  EXPECT_EQ(a.dashCount, 0);
  EXPECT_EQ(a.dashArray, nullptr);
  EXPECT_TRUE(a.SetDashes(nullptr, 4, 0));
  EXPECT_EQ(a.dashCount, 0);
}

}  // namespace
