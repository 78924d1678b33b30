/*
 * Exercises the rectangle, vector and segment helpers on small inputs whose results can be worked
 * out by hand. Inputs go in by pointer and results come back through an output pointer, in place
 * or as a return value, so the tests look at both the return value and what a failed call leaves
 * behind. Near-zero lengths and rises are probed with values just under 1e-6. The tests share no
 * state, and tables of cases are used where one rule has several branches.
 */
#include "imaging/filters/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

void ExpectRect(const RECT& r, LONG l, LONG t, LONG rt, LONG b) {
  EXPECT_EQ(r.left, l);
  EXPECT_EQ(r.top, t);
  EXPECT_EQ(r.right, rt);
  EXPECT_EQ(r.bottom, b);
}

// The 1e-9 tolerance absorbs floating-point error yet is fine enough to tell apart the 1e-7
// offsets used below.
void ExpectPoint(const DoublePoint& p, double x, double y) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
}

TEST(RectRounding, OutwardWithSnapping) {
  // Plain floor and ceil would turn 1 - 5e-7 into 0 and 3 + 4e-7 into 4; snapping to the nearby
  // integer gives 1 and 3. Sides that are not near an integer move outward, so 1.2 becomes 1 and
  // 4.5 becomes 5. NaN becomes 0.
  struct Case { DoubleRect in; RECT out; } cases[] = {
      {{1 - 5e-7, 1.2, 3 + 4e-7, 4.5}, {1, 1, 3, 5}},
      {{-0.5, -1.5, 0.5, -0.2}, {-1, -2, 1, 0}},
      {{2, 2, 2, 2}, {2, 2, 2, 2}},
      // Beyond the 32-bit range the sides saturate instead of overflowing.
      {{-1e20, 0, 1e20, std::numeric_limits<double>::quiet_NaN()},
       {std::numeric_limits<LONG>::min(), 0, std::numeric_limits<LONG>::max(), 0}},
  };
  for (const auto& c : cases) {
    RECT r;
    RoundRectOutward(&r, &c.in);
    ExpectRect(r, c.out.left, c.out.top, c.out.right, c.out.bottom);
  }
}

TEST(RectIntersection, TouchingAndNullRules) {
  DoubleRect a{0, 0, 10, 10}, b{10, 0, 20, 10}, out{9, 9, 9, 9};
  // Double rectangles that share only an edge do intersect, with a zero-width result at x = 10.
  // The integer version below treats the same layout as empty and clears its output.
  EXPECT_TRUE(IntersectDoubleRects(&out, &a, &b));
  EXPECT_EQ(out.left, 10);
  EXPECT_EQ(out.right, 10);
  EXPECT_EQ(out.bottom, 10);

  RECT ia{0, 0, 10, 10}, ib{10, 0, 20, 10}, iout{5, 5, 5, 5};
  EXPECT_FALSE(IntersectIntRects(&iout, &ia, &ib));
  ExpectRect(iout, 0, 0, 0, 0);
  // A null operand sets no limit, so the result is the other rectangle.
  EXPECT_TRUE(IntersectIntRects(&iout, nullptr, &ib));
  ExpectRect(iout, 10, 0, 20, 10);

  EXPECT_TRUE(IntersectDoubleRects(&out, &a, nullptr));
  EXPECT_EQ(out.right, 10);
  EXPECT_EQ(out.left, 0);
  DoubleRect far{11, 0, 20, 10};
  EXPECT_FALSE(IntersectDoubleRects(&out, &a, &far));
  EXPECT_EQ(out.right, 0);

  DoubleRect d{2.5, -1, 4, 3};
  // Takes the larger left and top and the smaller right and bottom: left is max(0, 2.5) = 2.5, top
  // max(0, -1) = 0, bottom min(10, 3) = 3.
  EXPECT_TRUE(IntersectIntDoubleRect(&out, &ia, &d));
  EXPECT_EQ(out.left, 2.5);
  EXPECT_EQ(out.top, 0);
  EXPECT_EQ(out.bottom, 3);
}

TEST(RectOps, PointInsideExcludesRightAndBottom) {
  DoubleRect r{0, 0, 10, 10};
  struct Case { DoublePoint p; bool in; } cases[] = {
      {{0, 0}, true}, {{0, 5}, true}, {{10, 5}, false}, {{5, 10}, false}, {{9.999, 9.999}, true}};
  for (const auto& c : cases) EXPECT_EQ(PointInDoubleRect(&r, &c.p), c.in) << c.p.x << "," << c.p.y;
}

TEST(RectOps, ScalingRoundsTiesToEvenAndSaturates) {
  RECT r{1, 3, 5, -1};
  ScaleIntRect(&r, 0.5);  // 0.5 1.5 2.5 -0.5
  // Ties go to the even neighbour: 0.5 to 0, 1.5 to 2, 2.5 to 2 and -0.5 to 0.
  ExpectRect(r, 0, 2, 2, 0);

  // 0x40000000 times 4 is 2^32, which would wrap to 0 in 32 bits; the side must stop at the
  // largest LONG instead.
  RECT m{0x40000000, -3, 7, 1};
  MultiplyIntRect(&m, 4);
  ExpectRect(m, std::numeric_limits<LONG>::max(), -12, 28, 4);

  RECT f;
  RECT in{10, 20, 30, 60};
  DoubleRect frac{0.125, 0.5, 0.875, 1};  // 2.5 rounds to 2, 17.5 to 18
  // Fractions are taken of the 20 by 40 size and added to the origin, so top is 20 + 0.5 * 40 =
  // 40.
  MapRectFraction(&f, &in, &frac);
  ExpectRect(f, 12, 40, 28, 60);

  RECT md{10, 20, 30, 40};
  // Rounds to nearest: 20 / 3 = 6.67 gives 7, and 40 / 3 = 13.33 gives 13.
  MulDivRect(&md, 1, 3);
  ExpectRect(md, 3, 7, 10, 13);
}

TEST(RectOps, DimensionsAndPolygon) {
  DoubleRect thin{0, 0, 5e-7, 4}, area{0, 0, 1, 1}, none{1, 1, 1, 1};
  EXPECT_EQ(CountRectDimensions(&thin), 1);
  EXPECT_EQ(CountRectDimensions(&area), 2);
  EXPECT_EQ(CountRectDimensions(&none), 0);

  DoublePoint pts[4] = {};
  DoubleRect r{1, 2, 3, 4};
  // Room for three points is too little for four corners, so the array stays untouched.
  RectToPolygon(pts, 3, &r);
  ExpectPoint(pts[0], 0, 0);
  RectToPolygon(pts, 4, &r);
  ExpectPoint(pts[1], 3, 2);
  ExpectPoint(pts[3], 1, 4);

  RECT a{0, 0, 4, 5}, b{10, 10, 14, 15};
  EXPECT_TRUE(EqualRectSize(&a, &b));
}

TEST(Vectors, AnglesPerpendicularsAndStraightness) {
  double angle = 7;
  DoublePoint tiny{0, 1e-7}, up{0, 1};
  EXPECT_FALSE(VectorAngle(&angle, &tiny));
  EXPECT_EQ(angle, 7);
  ASSERT_TRUE(VectorAngle(&angle, &up));
  EXPECT_DOUBLE_EQ(angle, M_PI / 2);

  DoublePoint out{9, 9}, v{3, 4};
  ASSERT_TRUE(ScaleVectorToLength(&out, 10, &v));
  ExpectPoint(out, 6, 8);
  EXPECT_FALSE(ScaleVectorToLength(&out, 10, &tiny));
  ExpectPoint(out, 6, 8);

  DoublePoint a{0, 0}, b{2, 0};
  ASSERT_TRUE(PerpendicularBetween(&out, 3, &a, &b));
  ExpectPoint(out, 0, 3);
  // On failure this one still writes the unscaled perpendicular (-y, x), whereas
  // ScaleVectorToLength above keeps the old output.
  EXPECT_FALSE(PerpendicularToLength(&out, 3, &tiny));
  ExpectPoint(out, -1e-7, 0);

  struct Case { DoublePoint a, b, c; bool straight; } cases[] = {
      {{0, 0}, {1, 0}, {2, 0}, true},
      {{0, 0}, {1, 0}, {2, 1}, false},
      {{1, 0}, {1, 0}, {2, 5}, true},
      {{0, 0}, {1, 0}, {0, 0}, false},  // folds back
  };
  for (const auto& c : cases) EXPECT_EQ(IsStraightThrough(&c.a, &c.b, &c.c), c.straight);
}

TEST(Vectors, PointsBounds) {
  DoubleRect r{1, 1, 1, 1};
  EXPECT_FALSE(PointsBounds(&r, nullptr, 0));
  EXPECT_EQ(r.left, 0);
  DoublePoint pts[] = {{3, 4}, {-1, 6}, {5, -2}, {0, 0}};
  ASSERT_TRUE(PointsBounds(&r, pts, 4));
  EXPECT_EQ(r.left, -1);
  EXPECT_EQ(r.top, -2);
  EXPECT_EQ(r.right, 5);
  EXPECT_EQ(r.bottom, 6);
}

TEST(Segments, Intersections) {
  DoublePoint hit{};
  DoublePoint a{0, 0}, b{10, 0}, c{5, 0}, d{15, 0};
  EXPECT_EQ(IntersectSegments(&a, &b, &c, &d, &hit), 2);  // collinear overlap
  DoublePoint e{10, 5};
  EXPECT_EQ(IntersectSegments(&a, &b, &b, &e, &hit), 1);  // meeting at an end point
  ExpectPoint(hit, 10, 0);
  DoublePoint f{5, -5}, g{5, 5};
  EXPECT_EQ(IntersectSegments(&a, &b, &f, &g, &hit), 1);
  ExpectPoint(hit, 5, 0);
  DoublePoint h{5, 1}, i{5, 5};
  // The infinite lines would cross at (5, 0), but the second segment starts at y = 1 and never
  // gets there.
  EXPECT_EQ(IntersectSegments(&a, &b, &h, &i, &hit), 0);
}

TEST(Segments, ClipToRectKeepsDirection) {
  const DoubleRect r{0, 0, 10, 10};
  struct Case { DoublePoint p1, p2; bool ok; DoublePoint q1, q2; } cases[] = {
      {{-5, 5}, {15, 5}, true, {0, 5}, {10, 5}},
      {{15, 5}, {-5, 5}, true, {10, 5}, {0, 5}},
      {{5, 5}, {5, 20}, true, {5, 5}, {5, 10}},
      {{5, -20}, {5, 5}, true, {5, 0}, {5, 5}},
      {{2, 2}, {3, 3}, true, {2, 2}, {3, 3}},
      {{-5, -1}, {20, -1}, false, {}, {}},
      // Through two corners: the corner met by two edges counts once.
      {{-1, -1}, {11, 11}, true, {0, 0}, {10, 10}},
      {{11, 11}, {-1, -1}, true, {10, 10}, {0, 0}},
  };
  for (const auto& c : cases) {
    DoublePoint p1 = c.p1, p2 = c.p2;
    ASSERT_EQ(ClipSegmentToRect(&p1, &p2, &r), c.ok) << c.p1.x << "," << c.p1.y;
    if (!c.ok) continue;
    ExpectPoint(p1, c.q1.x, c.q1.y);
    ExpectPoint(p2, c.q2.x, c.q2.y);
  }
  DoublePoint in1{1, 1}, in2{2, 2}, out1{-5, 5}, out2{15, 5}, away1{-5, -5}, away2{-1, -9};
  EXPECT_EQ(ClassifySegmentInRect(&in1, &in2, &r), 2);
  EXPECT_EQ(ClassifySegmentInRect(&in1, &out1, &r), 1);
  // Both ends lie outside, yet the segment passes through the rectangle, so it ranks with the
  // half-inside one.
  EXPECT_EQ(ClassifySegmentInRect(&out1, &out2, &r), 1);
  EXPECT_EQ(ClassifySegmentInRect(&away1, &away2, &r), 0);
}

TEST(Segments, ClipToBand) {
  struct Case { DoublePoint p, q; bool ok; DoublePoint p2, q2; } cases[] = {
      {{0, 0}, {10, 10}, true, {2, 2}, {8, 8}},
      {{1, 3}, {2, 4}, true, {1, 3}, {2, 4}},
      {{0, -3}, {4, -1}, false, {}, {}},
      // One end just outside, but the rise is below 1e-6: left as it is.
      {{0, 1.9999995}, {3, 2.0000001}, true, {0, 1.9999995}, {3, 2.0000001}},
  };
  for (const auto& c : cases) {
    DoublePoint p = c.p, q = c.q;
    // The band limits y to 2..8, and x follows along the segment.
    ASSERT_EQ(ClipSegmentToBand(&p, &q, 2, 8), c.ok);
    if (!c.ok) continue;
    ExpectPoint(p, c.p2.x, c.p2.y);
    ExpectPoint(q, c.q2.x, c.q2.y);
  }
}

}  // namespace
