/*
 * Does the arithmetic behind rectangle, segment and vector work on records the caller owns.
 * Results that must become 32-bit coordinates pass through the saturating helpers at the top, so a
 * large product ends at the range limit instead of wrapping. Segment clipping is built in layers:
 * PointInDoubleRect sorts the ends, IntersectSegments finds the border crossings,
 * ClipSegmentToRect puts them in the segment's direction, and ClassifySegmentInRect runs that on
 * copies. The vector functions end in ScaleVectorToLength, whose length test guards the division
 * for them too.
 */
#include "imaging/filters/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/base/rect.h"

LONG SaturateToLong(double v) {
  // NaN and out-of-range values are sorted out before the cast, because converting them to an
  // integer is undefined in C++.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<LONG>::max();
  if (v <= -2147483648.0) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(v);
}

namespace {

// Nearest integer with ties to even (the processor's default rounding), saturated.
LONG RoundToLong(double v) { return SaturateToLong(std::nearbyint(v)); }

LONG SaturateInt64(int64_t v) {
  if (v > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
  if (v < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(v);
}

double Length(double x, double y) { return std::sqrt(x * x + y * y); }

}  // namespace

// ---- Rectangles ---------------------------------------------------------------

void SetDoubleRect(DoubleRect* rect, double left, double top, double right, double bottom) {
  if (!rect) return;
  *rect = DoubleRect{left, top, right, bottom};
}

void DoubleRectFromRect(DoubleRect* out, const RECT* in) {
  if (!out || !in) return;
  *out = DoubleRect{static_cast<double>(in->left), static_cast<double>(in->top),
                    static_cast<double>(in->right), static_cast<double>(in->bottom)};
}

void RoundRectOutward(RECT* out, const DoubleRect* in) {
  if (!out || !in) return;
  // The epsilon pulls an edge that drifted off an integer back onto it: a left of 4.9999995
  // becomes 5.0000005 and floors to 5, while 4.9 still floors to 4. The right and bottom edges do
  // the same with ceil and a subtraction.
  out->left = SaturateToLong(std::floor(in->left + kGeomEpsilon));
  out->top = SaturateToLong(std::floor(in->top + kGeomEpsilon));
  out->right = SaturateToLong(std::ceil(in->right - kGeomEpsilon));
  out->bottom = SaturateToLong(std::ceil(in->bottom - kGeomEpsilon));
}

bool IntersectIntRects(RECT* out, const RECT* a, const RECT* b) {
  if (a && b) {
    RECT r;
    // Rectangles that only touch count as disjoint here, unlike in IntersectDoubleRects. The
    // result goes to a local first, so out may be null or one of the inputs.
    if (!IntersectRect(&r, a, b)) {
      if (out) *out = RECT{0, 0, 0, 0};
      return false;
    }
    if (out) *out = r;
    return true;
  }
  // A missing rectangle means no limit, so the answer is true even when the one present is empty.
  if (out) {
    if (a) *out = *a;
    else if (b) *out = *b;
  }
  return true;
}

bool IntersectDoubleRects(DoubleRect* out, const DoubleRect* a, const DoubleRect* b) {
  if (a && b) {
    // Strict comparisons let touching rectangles through: a right edge of 10 against a left edge
    // of 10 gives left = right = 10 and true.
    if (b->left > a->right || b->right < a->left || b->top > a->bottom || b->bottom < a->top) {
      if (out) *out = DoubleRect{0, 0, 0, 0};
      return false;
    }
    if (out) {
      *out = DoubleRect{std::max(a->left, b->left), std::max(a->top, b->top),
                        std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
    }
    return true;
  }
  if (out) {
    if (a) *out = *a;
    else if (b) *out = *b;
  }
  return true;
}

bool IntersectIntDoubleRect(DoubleRect* out, const RECT* a, const DoubleRect* b) {
  if (!a) return IntersectDoubleRects(out, nullptr, b);
  DoubleRect da;
  DoubleRectFromRect(&da, a);
  return IntersectDoubleRects(out, &da, b);
}

bool PointInDoubleRect(const DoubleRect* rect, const DoublePoint* p) {
  // Half-open edges give a point on the border between two abutting rectangles to exactly one of
  // them.
  return p->x >= rect->left && p->x < rect->right && p->y >= rect->top && p->y < rect->bottom;
}

void ScaleIntRect(RECT* rect, double factor) {
  if (!rect) return;
  // Each edge is rounded alone, so rectangles sharing an edge still share it afterwards, but a
  // width can be off by a fraction: 1..4 times 0.5 becomes 0..2, because 0.5 ties to 0.
  rect->left = RoundToLong(rect->left * factor);
  rect->top = RoundToLong(rect->top * factor);
  rect->right = RoundToLong(rect->right * factor);
  rect->bottom = RoundToLong(rect->bottom * factor);
}

void MultiplyIntRect(RECT* rect, int factor) {
  if (!rect) return;
  // The product is formed in 64 bits and only then narrowed. A negative factor leaves left greater
  // than right, as nothing reorders the edges.
  rect->left = SaturateInt64(int64_t{rect->left} * factor);
  rect->top = SaturateInt64(int64_t{rect->top} * factor);
  rect->right = SaturateInt64(int64_t{rect->right} * factor);
  rect->bottom = SaturateInt64(int64_t{rect->bottom} * factor);
}

void MulDivRect(RECT* rect, int numerator, int denominator) {
  if (!rect) return;
  rect->left = MulDiv(rect->left, numerator, denominator);
  rect->top = MulDiv(rect->top, numerator, denominator);
  rect->right = MulDiv(rect->right, numerator, denominator);
  rect->bottom = MulDiv(rect->bottom, numerator, denominator);
}

void ScaleDoubleRect(DoubleRect* rect, const DoublePoint* f) {
  if (!rect || !f) return;
  // Scaling is about the origin, so the position moves along with the size.
  rect->left *= f->x;
  rect->right *= f->x;
  rect->top *= f->y;
  rect->bottom *= f->y;
}

void InflateDoubleRect(DoubleRect* rect, double dx, double dy) {
  if (!rect) return;
  // The width grows by twice dx. A negative dx shrinks it, and one beyond half the width makes the
  // edges cross, which is not checked.
  rect->left -= dx;
  rect->top -= dy;
  rect->right += dx;
  rect->bottom += dy;
}

void OffsetDoubleRect(DoubleRect* rect, double dx, double dy) {
  if (!rect) return;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
}

void AddDoubleRects(DoubleRect* out, const DoubleRect* a, const DoubleRect* b) {
  if (!out || !a || !b) return;
  *out = DoubleRect{a->left + b->left, a->top + b->top, a->right + b->right, a->bottom + b->bottom};
}

void MapRectFraction(RECT* out, const RECT* in, const DoubleRect* f) {
  if (!out || !in || !f) return;
  // Width and height in doubles: a rectangle spanning most of the 32-bit range
  // would overflow an int subtraction.
  const double w = static_cast<double>(in->right) - in->left;
  const double h = static_cast<double>(in->bottom) - in->top;
  // The distance is rounded before the corner is added, so ties do not depend on the position:
  // half of 3..8 is 2.5, which rounds to 2 and gives 5, whereas rounding the sum 5.5 would give 6.
  const double left = in->left, top = in->top;
  *out = RECT{RoundToLong(std::nearbyint(w * f->left) + left),
              RoundToLong(std::nearbyint(h * f->top) + top),
              RoundToLong(std::nearbyint(w * f->right) + left),
              RoundToLong(std::nearbyint(h * f->bottom) + top)};
}

int CountRectDimensions(const DoubleRect* rect) {
  int n = 0;
  if (std::fabs(rect->right - rect->left) >= kGeomEpsilon) ++n;
  if (std::fabs(rect->bottom - rect->top) >= kGeomEpsilon) ++n;
  return n;
}

bool EqualRectSize(const RECT* a, const RECT* b) {
  // Widths are taken in 64 bits because edges near both ends of the range differ by more than an
  // int holds.
  return int64_t{a->right} - a->left == int64_t{b->right} - b->left &&
         int64_t{a->bottom} - a->top == int64_t{b->bottom} - b->top;
}

void RectToPolygon(DoublePoint* points, int capacity, const DoubleRect* rect) {
  if (!points || capacity < 4) return;
  points[0] = DoublePoint{rect->left, rect->top};
  points[1] = DoublePoint{rect->right, rect->top};
  points[2] = DoublePoint{rect->right, rect->bottom};
  points[3] = DoublePoint{rect->left, rect->bottom};
}

// ---- Segments and rectangles ------------------------------------------------------

namespace {

// True when the line value at both ends is clearly non-zero and of one sign.
bool SameSide(double s1, double s2) {
  // A value near zero means the point is on the line, so a segment that merely touches is not
  // rejected. The value is the distance times the length of the segment that defines the line, so
  // the tolerance in distance shrinks as that segment grows.
  return std::fabs(s1) >= kGeomEpsilon && std::fabs(s2) >= kGeomEpsilon && (s1 > 0) == (s2 > 0);
}

int Sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

int IntersectSegments(const DoublePoint* p1, const DoublePoint* p2, const DoublePoint* q1,
                      const DoublePoint* q2, DoublePoint* out) {
  // The line through p1 and p2 as a*x + b*y + c = 0. For (0,0)-(4,0) this is a = 0, b = 4, c = 0,
  // and the ends (2,-1) and (2,1) give -4 and 4, so they lie on opposite sides.
  const double a1 = p2->y - p1->y;
  const double b1 = p1->x - p2->x;
  const double c1 = p2->x * p1->y - p1->x * p2->y;
  if (SameSide(a1 * q1->x + b1 * q1->y + c1, a1 * q2->x + b1 * q2->y + c1)) return 0;

  const double a2 = q2->y - q1->y;
  const double b2 = q1->x - q2->x;
  const double c2 = q1->y * q2->x - q1->x * q2->y;
  // The first test only shows that q meets the endless line through p; this one makes sure the
  // meeting point lies within p as well.
  if (SameSide(a2 * p1->x + b2 * p1->y + c2, a2 * p2->x + b2 * p2->y + c2)) return 0;

  const double d = a1 * b2 - b1 * a2;
  // Parallel segments clearly apart have already answered 0, so 2 is left for segments on nearly
  // the same line, whether they overlap or not. Without this exit the division below would blow
  // up.
  if (std::fabs(d) < kGeomEpsilon) return 2;
  if (out) *out = DoublePoint{(b1 * c2 - c1 * b2) / d, (c1 * a2 - a1 * c2) / d};
  return 1;
}

bool ClipSegmentToRect(DoublePoint* p1, DoublePoint* p2, const DoubleRect* r) {
  // Both ends beyond the same edge means nothing is inside. Right and bottom use >= to match the
  // exclusive edges of PointInDoubleRect.
  if ((p1->x < r->left && p2->x < r->left) || (p1->x >= r->right && p2->x >= r->right) ||
      (p1->y < r->top && p2->y < r->top) || (p1->y >= r->bottom && p2->y >= r->bottom)) {
    return false;
  }
  const bool in1 = PointInDoubleRect(r, p1);
  const bool in2 = PointInDoubleRect(r, p2);
  if (in1 && in2) return true;

  const DoublePoint corners[4] = {
      {r->left, r->top}, {r->right, r->top}, {r->right, r->bottom}, {r->left, r->bottom}};
  // Edges in the order left, top, right, bottom.
  const int from[4] = {3, 0, 1, 2};
  const int needed = (in1 || in2) ? 1 : 2;
  DoublePoint hits[2];
  int found = 0;
  for (int e = 0; e < 4 && found < needed; ++e) {
    DoublePoint hit;
    const DoublePoint* a = &corners[from[e]];
    const DoublePoint* b = &corners[(from[e] + 1) % 4];
    // A result of 2, a segment running along this edge, is skipped; the neighbouring edges supply
    // its crossing points.
    if (IntersectSegments(p1, p2, a, b, &hit) != 1) continue;
    // A segment through a corner meets two edges at the same point; count it once,
    // or the clipped segment would collapse onto that corner.
    if (found == 1 && PointsEqual(&hits[0], &hit)) continue;
    hits[found++] = hit;
  }
  // Reached by a segment that passes a corner diagonally, such as (-5,3) to (3,-5) against 0..10,
  // which the early test cannot reject.
  if (found == 0) return false;

  if (in1) {
    *p2 = hits[0];
  } else if (in2) {
    *p1 = hits[0];
  } else {
    // A segment touching the border at a single point is that point.
    const DoublePoint i0 = hits[0];
    const DoublePoint i1 = found == 2 ? hits[1] : hits[0];
    // Hits arrive in edge order, not in the segment's direction. For (12,5) to (-2,5) in 0..10
    // they are (0,5) then (10,5); the x signs differ, so they are swapped. The y signs decide only
    // when x gives no direction.
    const int sx = Sign(p2->x - p1->x), ix = Sign(i1.x - i0.x);
    const int sy = Sign(p2->y - p1->y), iy = Sign(i1.y - i0.y);
    bool reverse;
    if (sx != 0 && ix != 0 && sx != ix) reverse = true;
    else if (sx != 0 && ix != 0) reverse = false;
    else reverse = sy != 0 && iy != 0 && sy != iy;
    *p1 = reverse ? i1 : i0;
    *p2 = reverse ? i0 : i1;
  }
  return true;
}

int ClassifySegmentInRect(const DoublePoint* p1, const DoublePoint* p2, const DoubleRect* rect) {
  const bool in1 = PointInDoubleRect(rect, p1);
  const bool in2 = PointInDoubleRect(rect, p2);
  if (in1 && in2) return 2;
  if (in1 || in2) return 1;
  // Copies, because the clipper overwrites its end points.
  DoublePoint a = *p1, b = *p2;
  return ClipSegmentToRect(&a, &b, rect) ? 1 : 0;
}

bool ClipSegmentToBand(DoublePoint* p, DoublePoint* q, double top, double bottom) {
  // Both limits are inclusive here, unlike a rectangle's bottom edge.
  const bool pin = p->y >= top && p->y <= bottom;
  const bool qin = q->y >= top && q->y <= bottom;
  if (pin && qin) return true;
  if ((p->y < top && q->y < top) || (p->y > bottom && q->y > bottom)) return false;
  const double dy = q->y - p->y;
  // Only a nearly level segment straddling a limit gets here; it is left as it is, since dividing
  // by dy would throw x far off.
  if (std::fabs(dy) < kGeomEpsilon) return true;
  // x is written as a function of y, so clamping y gives the new x: (0,0)-(10,20) in the band
  // 5..10 has k = 0.5 and becomes (2.5,5)-(5,10).
  const double k = (q->x - p->x) / dy;
  const double x0 = p->x - k * p->y;
  p->y = std::clamp(p->y, top, bottom);
  q->y = std::clamp(q->y, top, bottom);
  p->x = x0 + k * p->y;
  q->x = x0 + k * q->y;
  return true;
}

// ---- Vectors and point arrays -----------------------------------------------------

bool PointsEqual(const DoublePoint* a, const DoublePoint* b) {
  return std::fabs(a->x - b->x) < kGeomEpsilon && std::fabs(a->y - b->y) < kGeomEpsilon;
}

bool ScaleVectorToLength(DoublePoint* out, double length, const DoublePoint* v) {
  const double n = Length(v->x, v->y);
  if (n < kGeomEpsilon) return false;
  const double f = length / n;
  *out = DoublePoint{v->x * f, v->y * f};
  return true;
}

bool VectorBetweenToLength(DoublePoint* out, double length, const DoublePoint* a,
                           const DoublePoint* b) {
  const DoublePoint d{b->x - a->x, b->y - a->y};
  return ScaleVectorToLength(out, length, &d);
}

bool PerpendicularToLength(DoublePoint* out, double length, const DoublePoint* v) {
  // Built from v before out is written, so out may be v itself.
  const DoublePoint perp{-v->y, v->x};
  *out = perp;
  return ScaleVectorToLength(out, length, &perp);
}

bool PerpendicularBetween(DoublePoint* out, double length, const DoublePoint* a,
                          const DoublePoint* b) {
  const DoublePoint d{b->x - a->x, b->y - a->y};
  return PerpendicularToLength(out, length, &d);
}

bool VectorAngle(double* out, const DoublePoint* v) {
  if (std::fabs(v->x) < kGeomEpsilon && std::fabs(v->y) < kGeomEpsilon) return false;
  *out = std::atan2(v->y, v->x);
  return true;
}

bool IsStraightThrough(const DoublePoint* a, const DoublePoint* b, const DoublePoint* c) {
  const double ux = a->x - b->x, uy = a->y - b->y;
  const double vx = c->x - b->x, vy = c->y - b->y;
  const double lu = Length(ux, uy), lv = Length(vx, vy);
  if (lu < kGeomEpsilon || lv < kGeomEpsilon) return true;
  // Unit vectors from b towards a and c cancel only when they point opposite ways: (0,0), (2,0),
  // (5,0) sums to zero, while doubling back to (1,0) sums to (-2,0) and answers false.
  return std::fabs(ux / lu + vx / lv) < kGeomEpsilon && std::fabs(uy / lu + vy / lv) < kGeomEpsilon;
}

void CopyPoints(DoublePoint* dst, const DoublePoint* src, int count) {
  if (!dst || !src || count <= 0) return;
  // memmove allows the two ranges to overlap.
  std::memmove(dst, src, sizeof(DoublePoint) * static_cast<size_t>(count));
}

void ScalePoints(DoublePoint* points, int count, double factor) {
  for (int i = 0; i < count; ++i) {
    points[i].x *= factor;
    points[i].y *= factor;
  }
}

bool PointsBounds(DoubleRect* out, const DoublePoint* points, int count) {
  if (!points || count <= 0) {
    *out = DoubleRect{0, 0, 0, 0};
    return false;
  }
  DoubleRect r{points[0].x, points[0].y, points[0].x, points[0].y};
  // Starting from the first point gives ExtendBounds ordered edges, which its else-if relies on: a
  // point left of the left edge cannot also be right of the right one.
  for (int i = 1; i < count; ++i) ExtendBounds(&r, points[i]);
  *out = r;
  return true;
}

void ExtendBounds(DoubleRect* r, const DoublePoint& p) {
  if (p.x < r->left) r->left = p.x;
  else if (p.x > r->right) r->right = p.x;
  if (p.y < r->top) r->top = p.y;
  else if (p.y > r->bottom) r->bottom = p.y;
}
