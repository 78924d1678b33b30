/*
 * Runs short paths through the guided path source along guides whose points and normals have
 * simple formulas, then compares the result with positions worked out by hand. A path point (x, y)
 * lands at the guide's point for arc length x, moved y along the normal there. Records flow from
 * ArraySource through the source made by CreateGuidedPathSource into ReadAll, which rewinds first
 * and reads until Next answers false. The bent source reads its input while it is being read, so
 * the input must outlive it, and it is given back with ReleasePathSource.
 */
#include "imaging/draw/PathBend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/filters/AffineMatrix.h"
#include "imaging/draw/Flatten.h"
#include "tests/imaging/draw/PathTestUtil.h"

namespace {

// The x axis, normal pointing down (+y).
class StraightGuide : public CTextGuide {
 public:
  // Each guide keeps its position as state: SetArcLength comes first, and GetPoint and GetNormal
  // then answer for that position. Here (x, y) maps to (x, 0) + y * (0, 1), so bending changes
  // nothing.
  void SetArcLength(double s) override { m_s = s; }
  void GetPoint(DoublePoint* p) override { *p = {m_s, 0}; }
  void GetNormal(DoublePoint* n) override { *n = {0, 1}; }

 private:
  double m_s = 0;
};

// A circle run at unit speed from angle 0, normal pointing outward.
class CircleGuide : public CTextGuide {
 public:
  CircleGuide(DoublePoint centre, double radius) : m_c(centre), m_r(radius) {}
  // Arc length over radius is the angle, so m_r must not be zero. A path point (s, y) ends at
  // distance m_r + y from the centre.
  void SetArcLength(double s) override { m_a = s / m_r; }
  void GetPoint(DoublePoint* p) override {
    *p = {m_c.x + m_r * std::cos(m_a), m_c.y + m_r * std::sin(m_a)};
  }
  void GetNormal(DoublePoint* n) override { *n = {std::cos(m_a), std::sin(m_a)}; }

 private:
  DoublePoint m_c;
  double m_r;
  double m_a = 0;
};

// A tight wave: a long line bends into many cubics.
class WaveGuide : public CTextGuide {
 public:
  void SetArcLength(double s) override { m_s = s; }
  // s is used directly as x, so it is not the true length along the wave; the tests here need just
  // a strongly curved guide.
  void GetPoint(DoublePoint* p) override { *p = {m_s, 20 * std::sin(m_s / 3)}; }
  void GetNormal(DoublePoint* n) override {
    // The tangent (1, dy) is turned a quarter and divided by its length to give a unit normal. At
    // s = 0, dy is 6.67 and len 6.74, giving about (-0.99, 0.15).
    const double dy = 20.0 / 3 * std::cos(m_s / 3), len = std::hypot(1.0, dy);
    *n = {-dy / len, 1 / len};
  }

 private:
  double m_s = 0;
};

// A guide of no length: one point, no direction.
class PointGuide : public CTextGuide {
 public:
  void SetArcLength(double) override {}
  void GetPoint(DoublePoint* p) override { *p = {5, 5}; }
  // The zero normal also cancels the y offset, so every path point lands exactly on (5, 5).
  void GetNormal(DoublePoint* n) override { *n = {0, 0}; }
};

// Hands out a fixed list of records, in batches of the given size.
class ArraySource : public CPathSourceBase {
 public:
  // batch must be positive: with 0, Next would answer true without moving on and ReadAll would
  // never finish.
  explicit ArraySource(std::vector<PathSegment> records, int batch = 1000)
      : m_records(std::move(records)), m_batch(batch) {}
  bool Rewind() override {
    m_pos = 0;
    // The position is reset even when a failure is answered.
    return rewindOk;
  }
  // The records handed out point into m_records, so they stay valid while this source lives. The
  // last batch may be short: 7 records in batches of 2 come as 2, 2, 2, 1.
  bool Next(const PathSegment** records, int* count) override {
    if (m_pos >= m_records.size()) {
      *records = nullptr;
      *count = 0;
      return false;
    }
    *records = m_records.data() + m_pos;
    *count = static_cast<int>(std::min<size_t>(m_batch, m_records.size() - m_pos));
    m_pos += *count;
    return true;
  }
  bool IsEmpty() override { return m_records.empty(); }
  bool rewindOk = true;

 private:
  std::vector<PathSegment> m_records;
  size_t m_batch;
  size_t m_pos = 0;
};

PathSegment Rec(int type, DoublePoint end, DoublePoint p1 = {0, 0}, DoublePoint p2 = {0, 0}) {
  // Zeroing first keeps the fields not set here, such as the arc flags, from holding garbage.
  PathSegment r{};
  r.type = type;
  r.end = end;
  r.point1 = p1;
  r.point2 = p2;
  return r;
}

PathSegment Arc(DoublePoint radii, int largeArc, int sweep, DoublePoint end) {
  // An arc record carries its radii in point1.
  PathSegment r = Rec(kSegArcTo, end, radii);
  r.largeArc = largeArc;
  r.sweep = sweep;
  return r;
}

std::vector<PathSegment> Bend(const std::vector<PathSegment>& in, CTextGuide* guide,
                              const double* matrix = nullptr, int initialRecords = 100,
                              std::vector<int>* batches = nullptr) {
  ArraySource input(in);
  CGuidedPathSource* bent = CreateGuidedPathSource(&input, guide, matrix, 0, initialRecords);
  EXPECT_NE(bent, nullptr);
  if (!bent) return {};
  auto out = ReadAll(bent, batches);
  // Released before input leaves scope; out holds copies of the records, so it stays valid
  // afterwards.
  ReleasePathSource(bent);
  return out;
}

// The output's cubics sampled densely into one polyline (the start of each cubic is
// the end of the record before it).
std::vector<DoublePoint> Polyline(const std::vector<PathSegment>& out) {
  std::vector<DoublePoint> line;
  DoublePoint cur{0, 0};
  for (const auto& r : out) {
    if (r.type == kSegCubicTo) {
      const DoublePoint c[4] = {cur, r.point1, r.point2, r.end};
      // Later cubics skip i = 0, because that point is already the last one of the cubic before.
      for (int i = line.empty() ? 0 : 1; i <= 2000; ++i) {
        line.emplace_back();
        CubicPointAt(&line.back(), c, i / 2000.0);
      }
    }
    // Updated for moves too, so a cubic right after a move starts at the move's point.
    cur = r.end;
  }
  return line;
}

// Adds up straight chords, so a curve comes out very slightly short; fewer than two points give 0.
double Length(const std::vector<DoublePoint>& line) {
  double length = 0;
  for (size_t i = 1; i < line.size(); ++i) {
    length += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
  }
  return length;
}

void ExpectPoint(const DoublePoint& p, double x, double y, double tol) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
}

TEST(PathBend, StraightGuideKeepsALineInPlace) {
  StraightGuide guide;
  const auto out = Bend({Rec(kSegMoveTo, {10, 2}), Rec(kSegLineTo, {20, 2})}, &guide);
  ASSERT_EQ(Types(out), "MC");
  ExpectPoint(out[0].end, 10, 2, 1e-12);
  ExpectPoint(out[1].end, 20, 2, 1e-9);
  // A straight cubic run at even speed has its controls at thirds: 13.33 and 16.67 between 10 and
  // 20.
  ExpectPoint(out[1].point1, 10 + 10.0 / 3, 2, 1e-9);
  ExpectPoint(out[1].point2, 20 - 10.0 / 3, 2, 1e-9);

  // The placing matrix applies before the guide.
  double m[9];
  SetIdentityMatrix(m);
  // Elements 2 and 5 are the x and y shift, so (0, 0) becomes (5, 1) before bending.
  m[2] = 5;
  m[5] = 1;
  const auto moved = Bend({Rec(kSegMoveTo, {0, 0}), Rec(kSegLineTo, {10, 0})}, &guide, m);
  ASSERT_EQ(Types(moved), "MC");
  ExpectPoint(moved[0].end, 5, 1, 1e-12);
  ExpectPoint(moved[1].end, 15, 1, 1e-9);
}

TEST(PathBend, MoveGivesOneMoveAtTheBentPoint) {
  CircleGuide guide({100, 100}, 50);
  const auto out = Bend({Rec(kSegMoveTo, {25 * M_PI, 10})}, &guide);  // a quarter turn on
  ASSERT_EQ(Types(out), "M");
  // 25 * pi over radius 50 is an angle of pi / 2: the guide's point is (100, 150), and 10 along
  // the normal (0, 1) gives (100, 160).
  ExpectPoint(out[0].end, 100, 160, 1e-9);
}

TEST(PathBend, LineAlongACircleKeepsItsLength) {
  const double r = 50, length = M_PI * r;  // half the circle
  CircleGuide guide({0, 0}, r);
  for (double offset : {0.0, 8.0, -8.0}) {
    const auto out =
        Bend({Rec(kSegMoveTo, {0, offset}), Rec(kSegLineTo, {length, offset})}, &guide);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0].type, kSegMoveTo);
    ExpectPoint(out.back().end, -(r + offset), 0, 1e-9);
    const auto line = Polyline(out);
    // The length scales with the radius reached: offset 8 turns 157.1 into pi * 58 = 182.2, and -8
    // into pi * 42 = 131.9. The tolerance is about 0.31.
    EXPECT_NEAR(Length(line), length * (r + offset) / r, 2e-3 * length) << offset;
    // Boundaries lie on the bent circle, and the curves between stay close to it.
    for (size_t i = 1; i < out.size(); ++i) {
      ASSERT_EQ(out[i].type, kSegCubicTo);
      EXPECT_NEAR(std::hypot(out[i].end.x, out[i].end.y), r + offset, 1e-9);
    }
    double deviation = 0;
    for (const auto& p : line) {
      deviation = std::max(deviation, std::fabs(std::hypot(p.x, p.y) - (r + offset)));
    }
    EXPECT_LT(deviation, 0.2) << offset;
  }
}

TEST(PathBend, EveryRecordTypeBendsToItsEndPoint) {
  CircleGuide guide({0, 0}, 40);
  const DoublePoint start{0, 2};
  const std::vector<PathSegment> in = {
      Rec(kSegMoveTo, start),
      Rec(kSegLineTo, {10, 2}),
      Rec(kSegQuadTo, {20, 0}, {15, 6}),
      Rec(kSegCubicTo, {30, 2}, {22, -4}, {27, 5}),
      Arc({5, 5}, 0, 1, {40, 2}),
      Rec(kSegLineTo, start),
      Rec(kSegClose, {0, 0}),
  };
  ArraySource input(in, 2);  // several records per batch
  CGuidedPathSource* bent = CreateGuidedPathSource(&input, &guide, nullptr, 3);
  ASSERT_NE(bent, nullptr);
  EXPECT_EQ(bent->GetBendMode(), 3);
  std::vector<int> batches;
  const auto out = ReadAll(bent, &batches);
  // The input arrives in 4 batches but 7 come out, so the output batches follow records, not the
  // input's batches.
  EXPECT_EQ(batches.size(), in.size());  // one batch per input record

  // Split the output at the input's end points: each input record ends exactly where
  // its end point bends to.
  size_t k = 0;
  ASSERT_EQ(out[k].type, kSegMoveTo);
  ExpectPoint(out[k].end, bent->MapPoint(start).x, bent->MapPoint(start).y, 1e-12);
  ++k;
  // The opening move and the close are checked apart. k only moves forward, so the last line,
  // which returns to start, cannot be matched with the opening move.
  for (size_t i = 1; i + 1 < in.size(); ++i) {
    const DoublePoint want = bent->MapPoint(in[i].end);
    while (k < out.size() && std::hypot(out[k].end.x - want.x, out[k].end.y - want.y) > 1e-9) {
      EXPECT_EQ(out[k].type, kSegCubicTo);
      ++k;
    }
    ASSERT_LT(k, out.size()) << "record " << i;
    EXPECT_EQ(out[k].type, kSegCubicTo);
    ++k;
  }
  // Just the close may be left, so no extra cubics follow the last end point.
  ASSERT_EQ(k + 1, out.size());
  EXPECT_EQ(out[k].type, kSegClose);

  // Rewinding reads the same stream again.
  const auto again = ReadAll(bent);
  ASSERT_EQ(again.size(), out.size());
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(again[i].end.x, out[i].end.x);
  ReleasePathSource(bent);
}

TEST(PathBend, DegenerateArcsBendAsLines) {
  CircleGuide guide({0, 0}, 30);
  const auto line = Bend({Rec(kSegMoveTo, {0, 0}), Rec(kSegLineTo, {10, 3})}, &guide);
  // One arc has a zero radius, the other radii tiny against a chord of about 10.4. The flags
  // differ as well and must make no difference.
  for (const auto& arc : {Arc({0, 5}, 0, 1, {10, 3}), Arc({1e-4, 1e-4}, 1, 0, {10, 3})}) {
    const auto out = Bend({Rec(kSegMoveTo, {0, 0}), arc}, &guide);
    ASSERT_EQ(out.size(), line.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].type, line[i].type);
      ExpectPoint(out[i].point1, line[i].point1.x, line[i].point1.y, 1e-12);
      ExpectPoint(out[i].end, line[i].end.x, line[i].end.y, 1e-12);
    }
  }
}

TEST(PathBend, BufferGrowsInsteadOfDroppingCubics) {
  WaveGuide guide;
  const std::vector<PathSegment> in = {Rec(kSegMoveTo, {0, 0}), Rec(kSegLineTo, {60, 0}),
                                       Rec(kSegLineTo, {120, 0})};
  const auto roomy = Bend(in, &guide);
  std::vector<int> batches;
  const auto tight = Bend(in, &guide, nullptr, 1, &batches);
  // More than 6 records means at least 6 cubics for two lines, so some line needs more than the
  // single record the tight buffer starts with.
  ASSERT_GT(roomy.size(), 6u);
  ASSERT_EQ(tight.size(), roomy.size());
  for (size_t i = 0; i < tight.size(); ++i) {
    EXPECT_EQ(tight[i].type, roomy[i].type);
    // Compared exactly: the buffer's size may not change the arithmetic.
    EXPECT_EQ(tight[i].end.x, roomy[i].end.x);
    EXPECT_EQ(tight[i].point2.y, roomy[i].point2.y);
  }
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_GT(batches[1], 1);
  // The offset is 0, so the end lies on the wave itself: 20 * sin(120 / 3), about 14.9.
  ExpectPoint(tight.back().end, 120, 20 * std::sin(40.0), 1e-9);
}

TEST(PathBend, SegmentsThatBendToNothingDoNotEndTheStream) {
  // A zero-length line fits no curve; the rest of the path still follows.
  StraightGuide straight;
  const auto out = Bend({Rec(kSegMoveTo, {0, 0}), Rec(kSegLineTo, {0, 0}),
                         Rec(kSegLineTo, {10, 0})},
                        &straight);
  // ReadAll stops at the first false, so the C shows that the empty segment was passed over within
  // Next.
  ASSERT_EQ(Types(out), "MC");
  ExpectPoint(out[1].end, 10, 0, 1e-9);

  // A guide of no length maps everything onto one point: only the moves remain.
  PointGuide point;
  const auto collapsed = Bend({Rec(kSegMoveTo, {0, 0}), Rec(kSegLineTo, {10, 4}),
                               Rec(kSegMoveTo, {20, 0}), Rec(kSegLineTo, {30, 4})},
                              &point);
  ASSERT_EQ(Types(collapsed), "MM");
  // A tolerance of 0 asks for exactly (5, 5).
  ExpectPoint(collapsed[1].end, 5, 5, 0);
}

TEST(PathBend, Failures) {
  StraightGuide guide;
  // Type 9 stands between two good records, so the line after it shows whether reading really
  // stopped.
  ArraySource input({Rec(kSegMoveTo, {0, 0}), Rec(9, {1, 1}), Rec(kSegLineTo, {5, 0})});
  EXPECT_EQ(CreateGuidedPathSource(nullptr, &guide, nullptr, 0), nullptr);
  EXPECT_EQ(CreateGuidedPathSource(&input, nullptr, nullptr, 0), nullptr);

  CGuidedPathSource* bent = CreateGuidedPathSource(&input, &guide, nullptr, 0);
  ASSERT_NE(bent, nullptr);
  // An unknown record type ends the reading with false.
  EXPECT_EQ(Types(ReadAll(bent)), "M");
  const PathSegment* records = nullptr;
  int count = -1;
  // The input's rewind failure is answered as is.
  input.rewindOk = false;
  EXPECT_FALSE(bent->Rewind());
  input.rewindOk = true;
  // A failed rewind must not spoil the source: the next one succeeds and reading starts again at
  // the move.
  ASSERT_TRUE(bent->Rewind());
  ASSERT_TRUE(bent->Next(&records, &count));
  // The call before left a real pointer and count, so the null and 0 below must have been written
  // by this failing call.
  EXPECT_FALSE(bent->Next(&records, &count));
  EXPECT_EQ(records, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(bent->IsEmpty());
  ReleasePathSource(bent);
}

}  // namespace
