// Small geometry shared by the filters, drawables, regions, paths and the stroker:
// integer and double rectangles, 2-D points and vectors in doubles, segment clipping
// and a few operations on point arrays.
//
// Everything here is a free function on a plain record. Nothing allocates or keeps
// state. Tolerances are kGeomEpsilon: a magnitude below it counts as zero.
//
// Double rectangles are (left, top, right, bottom); right and bottom are exclusive
// when a point is tested against them. Doubles that must become integers saturate
// at the 32-bit range (NaN becomes 0) instead of overflowing.
#pragma once

#include "platform/base/wintypes.h"

constexpr double kGeomEpsilon = 1e-6;

struct DoublePoint {
  double x;
  double y;
};

struct DoubleRect {
  double left;
  double top;
  double right;
  double bottom;
};

// ---- Rectangles ---------------------------------------------------------------

void SetDoubleRect(DoubleRect* rect, double left, double top, double right, double bottom);
void DoubleRectFromRect(DoubleRect* out, const RECT* in);
// Coordinates within kGeomEpsilon of an integer snap to it; all others round outward.
void RoundRectOutward(RECT* out, const DoubleRect* in);
// Null rules: only a present copies a, only b present copies b, neither writes
// nothing. Both present: an empty intersection zeroes out and answers false.
bool IntersectIntRects(RECT* out, const RECT* a, const RECT* b);
// As IntersectIntRects; rectangles that only touch intersect with width or height 0.
bool IntersectDoubleRects(DoubleRect* out, const DoubleRect* a, const DoubleRect* b);
bool IntersectIntDoubleRect(DoubleRect* out, const RECT* a, const DoubleRect* b);
// left <= x < right and top <= y < bottom.
bool PointInDoubleRect(const DoubleRect* rect, const DoublePoint* point);
// Each coordinate times factor, rounded to the nearest integer, ties to even.
void ScaleIntRect(RECT* rect, double factor);
void MultiplyIntRect(RECT* rect, int factor);
void MulDivRect(RECT* rect, int numerator, int denominator);
void ScaleDoubleRect(DoubleRect* rect, const DoublePoint* factors);
void InflateDoubleRect(DoubleRect* rect, double dx, double dy);
void OffsetDoubleRect(DoubleRect* rect, double dx, double dy);
void AddDoubleRects(DoubleRect* out, const DoubleRect* a, const DoubleRect* b);
// Places fractions of in's width and height (0..1 spans in) relative to in's corner.
void MapRectFraction(RECT* out, const RECT* in, const DoubleRect* fractions);
// How many of width and height are at least kGeomEpsilon in magnitude (2: an area).
int CountRectDimensions(const DoubleRect* rect);
bool EqualRectSize(const RECT* a, const RECT* b);
// Writes the four corners clockwise on a y-down surface when capacity >= 4.
void RectToPolygon(DoublePoint* points, int capacity, const DoubleRect* rect);

// ---- Segments and rectangles ------------------------------------------------------

// Cuts the segment to the part inside rect, keeping its direction; false when no
// part is inside.
bool ClipSegmentToRect(DoublePoint* p1, DoublePoint* p2, const DoubleRect* rect);
// 2 both ends inside, 1 crossing the border, 0 no part inside.
int ClassifySegmentInRect(const DoublePoint* p1, const DoublePoint* p2, const DoubleRect* rect);
// Keeps the segment within top <= y <= bottom; false when it lies wholly outside.
bool ClipSegmentToBand(DoublePoint* p, DoublePoint* q, double top, double bottom);
// 0 no crossing, 1 one crossing (written to out when given), 2 parallel or collinear.
int IntersectSegments(const DoublePoint* p1, const DoublePoint* p2,
                      const DoublePoint* q1, const DoublePoint* q2, DoublePoint* out);

// ---- Vectors and point arrays -----------------------------------------------------

bool PointsEqual(const DoublePoint* a, const DoublePoint* b);
// false (out untouched) for a vector shorter than kGeomEpsilon.
bool ScaleVectorToLength(DoublePoint* out, double length, const DoublePoint* v);
bool VectorBetweenToLength(DoublePoint* out, double length, const DoublePoint* a,
                           const DoublePoint* b);
// out := (-vy, vx) scaled to length: a quarter turn clockwise on a y-down image.
// A too-short vector answers false and leaves the unscaled perpendicular in out.
bool PerpendicularToLength(DoublePoint* out, double length, const DoublePoint* v);
bool PerpendicularBetween(DoublePoint* out, double length, const DoublePoint* a,
                          const DoublePoint* b);
// atan2 of the vector in radians; false (out untouched) for a zero vector.
bool VectorAngle(double* out, const DoublePoint* v);
// True when b lies on the way from a to c without a turn, or a or c coincides with b.
bool IsStraightThrough(const DoublePoint* a, const DoublePoint* b, const DoublePoint* c);
void CopyPoints(DoublePoint* dst, const DoublePoint* src, int count);
void ScalePoints(DoublePoint* points, int count, double factor);
// Smallest rectangle holding the points; count 0 gives (0, 0, 0, 0) and false.
bool PointsBounds(DoubleRect* out, const DoublePoint* points, int count);
// Grows bounds (already holding at least one point) to hold p.
void ExtendBounds(DoubleRect* bounds, const DoublePoint& p);

// Double to a 32-bit integer by truncation toward zero, saturating at the range
// ends; NaN becomes 0.
LONG SaturateToLong(double v);
