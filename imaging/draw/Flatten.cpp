/*
 * Turns quadratic and cubic curves and elliptical arcs into line segments, and converts between
 * curve forms. Flattening halves a piece until its device-space image passes a flatness test or
 * the depth limit is reached, then sends only the end point to the path builder, so the builder
 * must already stand at the start point. Arcs given by their end points first go through
 * ArcToCenter, whose angles and matrix have the form that FlattenArc and ArcToBeziers take. The
 * default tolerance is one atomic value shared by all threads.
 */
#include "imaging/draw/Flatten.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "imaging/filters/AffineMatrix.h"
#include "imaging/draw/PathBuilder.h"

namespace {

// The default for new drawables; any thread may read it while another sets it.
std::atomic<double> g_flatteningTolerance{0.05};

// The arc code keeps these shorter constants; results depend on them at the 1e-15
// level (sweep adjustment, piece lengths), so they are not the full-precision pi.
constexpr double kArcPi = 3.14159265358979;
constexpr double kArcTwoPi = 6.28318530717958;
constexpr double kArcHalfPi = 1.570796326794895;
constexpr double kDegreesToUnitTurn = 0.005555555555555556;  // 1/180

DoublePoint Mid(const DoublePoint& a, const DoublePoint& b) {
  return DoublePoint{(a.x + b.x) / 2, (a.y + b.y) / 2};
}

double SquaredLength(double x, double y) { return x * x + y * y; }

// Squared cross product of the chord p0->p2 with p0->p1: squared distance of p1 from
// the chord line times the chord's squared length.
double CrossSquared(const DoublePoint& p0, const DoublePoint& p1, const DoublePoint& p2) {
  const double c = (p2.x - p0.x) * (p1.y - p0.y) - (p2.y - p0.y) * (p1.x - p0.x);
  return c * c;
}

DoublePoint UnitCirclePoint(double angle) { return DoublePoint{std::cos(angle), std::sin(angle)}; }

// Centre of the unit circle through (0, 0) and p; false when there is none.
bool ArcCircleCenter(DoublePoint* centre, const DoublePoint& p, bool negate) {
  // l is half the distance from the origin to p. The centre lies sqrt(1 - l * l) from the chord's
  // midpoint, along the perpendicular (h, g), and negate picks the other side. For p = (1, 1), m
  // is 1 and the centre is (0, 1), or (1, 0) when negated.
  const double g = p.x / 2;
  const double h = -p.y / 2;
  double l = std::sqrt(g * g + h * h);
  // Refuses a chord of zero length, NaN, and chords longer than the diameter. An excess within
  // rounding is cut to 1 so that the square root below stays real.
  if (!(l > 0) || l > 1.000001) return false;
  if (l > 1) l = 1;
  double m = std::sqrt(1 - l * l) / l;
  if (negate) m = -m;
  *centre = DoublePoint{p.x / 2 + h * m, p.y / 2 + g * m};
  return true;
}

}  // namespace

double GetFlatteningTolerance() { return g_flatteningTolerance.load(); }

// Answers the tolerance it replaces, so a caller can put it back later.
double SetFlatteningTolerance(double tolerance) { return g_flatteningTolerance.exchange(tolerance); }

// ---- Bezier functions ---------------------------------------------------------------

void SplitQuadratic(DoublePoint out[5], const DoublePoint& p0, const DoublePoint& p1,
                    const DoublePoint& p2) {
  // Points 0 to 2 are the first half and 2 to 4 the second, sharing the curve's middle point. (0,
  // 0), (2, 4), (4, 0) gives (1, 2), (2, 2), (3, 2) between the ends. out must not overlap the
  // inputs, which are still read after the first writes.
  out[0] = p0;
  out[1] = Mid(p0, p1);
  out[3] = Mid(p1, p2);
  out[2] = Mid(out[1], out[3]);
  out[4] = p2;
}

void SplitCubic(DoublePoint out[7], const DoublePoint& p0, const DoublePoint& p1,
                const DoublePoint& p2, const DoublePoint& p3) {
  // The midpoint of the two inner controls belongs to neither half but is needed for both. Points
  // 0 to 3 form the first half and 3 to 6 the second. For (0, 0), (0, 4), (4, 4), (4, 0), m is (2,
  // 4) and the shared point out[3] is (2, 3).
  const DoublePoint m = Mid(p1, p2);
  out[0] = p0;
  out[1] = Mid(p0, p1);
  out[5] = Mid(p2, p3);
  out[2] = Mid(out[1], m);
  out[4] = Mid(m, out[5]);
  out[3] = Mid(out[2], out[4]);
  out[6] = p3;
}

bool IsQuadraticFlat(const DoublePoint q[3], double tolerance) {
  if (q[0].x != q[2].x || q[0].y != q[2].y) {
    const double chord = SquaredLength(q[2].x - q[0].x, q[2].y - q[0].y);
    // Both sides carry the squared chord length, which avoids a division and a square root; the
    // tolerance therefore limits a squared distance. With 0.05 and a chord from (0, 0) to (10, 0),
    // a control at (5, 0.2) gives 4 < 5 and is flat, while (5, 1) gives 100 and is not.
    return CrossSquared(q[0], q[1], q[2]) < tolerance * chord;
  }
  // Equal end points leave no chord line to measure from, so the control's distance from the start
  // counts instead.
  return SquaredLength(q[1].x - q[0].x, q[1].y - q[0].y) < tolerance;
}

bool IsCubicFlat(const DoublePoint c[4], double tolerance) {
  if (c[0].x != c[3].x || c[0].y != c[3].y) {
    const double limit = tolerance * SquaredLength(c[3].x - c[0].x, c[3].y - c[0].y);
    // Both controls must be close to the chord, since either one alone can bend the curve away
    // from it.
    return CrossSquared(c[0], c[1], c[3]) < limit && CrossSquared(c[0], c[2], c[3]) < limit;
  }
  return SquaredLength(c[1].x - c[0].x, c[1].y - c[0].y) < tolerance &&
         SquaredLength(c[2].x - c[0].x, c[2].y - c[0].y) < tolerance;
}

bool IsQuadraticFlatMapped(const DoublePoint q[3], const double* matrix, double tolerance) {
  // A null matrix means the points are already in device units. Otherwise mapped copies are
  // tested, so the tolerance is the same on the device at any zoom.
  if (!matrix) return IsQuadraticFlat(q, tolerance);
  DoublePoint mapped[3];
  TransformPointsTo(matrix, mapped, q, 3);
  return IsQuadraticFlat(mapped, tolerance);
}

bool IsCubicFlatMapped(const DoublePoint c[4], const double* matrix, double tolerance) {
  if (!matrix) return IsCubicFlat(c, tolerance);
  DoublePoint mapped[4];
  TransformPointsTo(matrix, mapped, c, 4);
  return IsCubicFlat(mapped, tolerance);
}

void SetQuadraticPoints(DoublePoint out[3], const DoublePoint& p0, const DoublePoint& p1,
                        const DoublePoint& p2) {
  out[0] = p0;
  out[1] = p1;
  out[2] = p2;
}

void SetCubicPoints(DoublePoint out[4], const DoublePoint& p0, const DoublePoint& p1,
                    const DoublePoint& p2, const DoublePoint& p3) {
  out[0] = p0;
  out[1] = p1;
  out[2] = p2;
  out[3] = p3;
}

void CubicBasis(double out[4], double t) {
  // The four weights add up to 1; t = 0.5 gives 0.125, 0.375, 0.375, 0.125.
  const double u = 1 - t;
  out[0] = u * u * u;
  out[1] = 3 * t * u * u;
  out[2] = 3 * t * t * u;
  out[3] = t * t * t;
}

void CubicPointFromBasis(DoublePoint* out, const DoublePoint cubic[4], const double w[4]) {
  // The weights depend on t alone, so one CubicBasis result can serve several curves.
  out->x = w[0] * cubic[0].x + w[1] * cubic[1].x + w[2] * cubic[2].x + w[3] * cubic[3].x;
  out->y = w[0] * cubic[0].y + w[1] * cubic[1].y + w[2] * cubic[2].y + w[3] * cubic[3].y;
}

void CubicPointAt(DoublePoint* out, const DoublePoint cubic[4], double t) {
  double w[4];
  CubicBasis(w, t);
  CubicPointFromBasis(out, cubic, w);
}

void LineToCubic(DoublePoint out[4], const DoublePoint& a, const DoublePoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  out[0] = a;
  // Controls at the thirds make the point move evenly along the line, so t = 0.3 lies at 30
  // percent of its length.
  out[1] = DoublePoint{a.x + dx * 0.3333333333333333, a.y + dy * 0.3333333333333333};
  out[2] = DoublePoint{a.x + dx * 0.6666666666666666, a.y + dy * 0.6666666666666666};
  out[3] = b;
}

void QuadraticToCubic(DoublePoint out[4], const DoublePoint& q0, const DoublePoint& q1,
                      const DoublePoint& q2) {
  out[0] = q0;
  // Gives the same curve, not an approximation: each inner control lies two thirds of the way from
  // its end point to q1. (0, 0), (3, 6), (6, 0) gets the controls (2, 4) and (4, 4).
  out[1] = DoublePoint{q0.x + (q1.x - q0.x) * 0.6666666666666666,
                       q0.y + (q1.y - q0.y) * 0.6666666666666666};
  out[2] = DoublePoint{q1.x + (q2.x - q1.x) * 0.3333333333333333,
                       q1.y + (q2.y - q1.y) * 0.3333333333333333};
  out[3] = q2;
}

// ---- Flattening into a builder ------------------------------------------------------

bool FlattenQuadratic(CPathBuilder* builder, const DoublePoint& start, const DoublePoint& control,
                      const DoublePoint& end, const double* matrix, double tolerance, int depth) {
  DoublePoint q[3];
  SetQuadraticPoints(q, start, control, end);
  // The depth limit ends the recursion for curves that never test flat, such as those with NaN
  // coordinates; the piece is then drawn as one line.
  if (depth >= kFlattenMaxDepth || IsQuadraticFlatMapped(q, matrix, tolerance)) {
    return builder->LineTo(q[2], matrix);
  }
  DoublePoint h[5];
  SplitQuadratic(h, q[0], q[1], q[2]);
  // The first half goes first so that the points reach the builder in curve order, and a failed
  // LineTo stops the rest.
  return FlattenQuadratic(builder, h[0], h[1], h[2], matrix, tolerance, depth + 1) &&
         FlattenQuadratic(builder, h[2], h[3], h[4], matrix, tolerance, depth + 1);
}

bool FlattenCubic(CPathBuilder* builder, const DoublePoint& start, const DoublePoint& control1,
                  const DoublePoint& control2, const DoublePoint& end, const double* matrix,
                  double tolerance, int depth) {
  DoublePoint c[4];
  SetCubicPoints(c, start, control1, control2, end);
  // The test maps the points to the device, but the halves stay in the caller's space and LineTo
  // receives the matrix, so no point is mapped twice.
  if (depth >= kFlattenMaxDepth || IsCubicFlatMapped(c, matrix, tolerance)) {
    return builder->LineTo(c[3], matrix);
  }
  DoublePoint h[7];
  SplitCubic(h, c[0], c[1], c[2], c[3]);
  return FlattenCubic(builder, h[0], h[1], h[2], h[3], matrix, tolerance, depth + 1) &&
         FlattenCubic(builder, h[3], h[4], h[5], h[6], matrix, tolerance, depth + 1);
}

// ---- Elliptical arcs ----------------------------------------------------------------

bool ArcToCenter(double* startAngle, double* sweep, double unitMatrix[9], const DoublePoint& start,
                 const DoublePoint& end, const DoublePoint& radii, double rotationDegrees,
                 int largeArc, int sweepFlag) {
  double rx = std::fabs(radii.x), ry = std::fabs(radii.y);
  const double phi = -rotationDegrees * kArcPi * kDegreesToUnitTurn;
  const double cs = std::cos(phi), sn = std::sin(phi);
  const double dx = end.x - start.x, dy = end.y - start.y;
  // The chord as seen from the start point, in the space where the ellipse is a unit circle. A
  // zero radius makes p infinite or NaN, which ArcCircleCenter then refuses.
  DoublePoint p{(dx * cs - dy * sn) / rx, (dy * cs + dx * sn) / ry};

  const double v = std::sqrt(p.x * p.x + p.y * p.y);
  // A unit circle has no chord longer than 2. With both radii 1 and a chord of 4, v is 4, p
  // shrinks to length 2 and the radii grow to 2.
  if (v > 2) {
    // The radii are too small for the chord: grow them until the chord is a diameter.
    p.x = p.x * 2 / v;
    p.y = p.y * 2 / v;
    rx = rx * v * 0.5;
    ry = ry * v * 0.5;
  }

  const bool large = largeArc != 0, positive = sweepFlag != 0;
  DoublePoint centre;
  // Two unit circles pass through both points, and comparing the flags selects one. It fails when
  // start and end coincide.
  if (!ArcCircleCenter(&centre, p, large == positive)) return false;

  const double theta = std::atan2(-centre.y, -centre.x);
  double delta = std::atan2(p.y - centre.y, p.x - centre.x) - theta;
  // atan2 differences can be off by a full turn, so the sweep is moved to the long or the short
  // way round. For p = (1, 1) and centre (0, 1), the raw sweep is a quarter turn: a small arc
  // keeps it, and a large one becomes minus three quarters.
  if (large) {
    if (delta > -kArcPi && delta < 0) delta += kArcTwoPi;
    else if (delta > 0 && delta < kArcPi) delta -= kArcTwoPi;
  } else {
    if (delta < -kArcPi) delta += kArcTwoPi;
    else if (delta > kArcPi) delta -= kArcTwoPi;
  }
  // At a half circle both ways round are equally long and rounding could pick either, so the flag
  // decides the direction.
  if (std::fabs(std::fabs(delta) - kArcPi) < kGeomEpsilon) delta = positive ? kArcPi : -kArcPi;

  // toUnit maps the caller's space onto the unit circle; its inverse is the answer.
  double toUnit[9];
  SetIdentityMatrix(toUnit);
  // The steps act in the order written: start to the origin, turn, divide by the radii as grown
  // above, centre to the origin.
  PreTranslateMatrix(toUnit, -start.x, -start.y);
  PreRotateMatrix(toUnit, phi);
  PreScaleMatrix(toUnit, 1 / rx, 1 / ry);
  PreTranslateMatrix(toUnit, -centre.x, -centre.y);
  if (!InvertMatrix(toUnit, unitMatrix)) return false;
  *startAngle = theta;
  *sweep = delta;
  return true;
}

bool FlattenArc(CPathBuilder* builder, double startAngle, double sweep, const double* unitMatrix,
                const double* deviceMatrix, double tolerance, int depth) {
  // The arc's middle point takes the control's place in the flatness test, so the test measures
  // the arc's height over its chord. A quarter circle of device radius 100 is 29.3 high; at
  // tolerance 0.05 it needs four halvings, giving 16 lines if the depth limit allows.
  const double half = sweep / 2;
  DoublePoint pts[3] = {UnitCirclePoint(startAngle), UnitCirclePoint(startAngle + half),
                        UnitCirclePoint(startAngle + sweep)};
  TransformPoints(unitMatrix, pts, 3);
  DoublePoint device[3];
  TransformPointsTo(deviceMatrix, device, pts, 3);
  if (depth >= kFlattenMaxDepth || IsQuadraticFlat(device, tolerance)) {
    return builder->LineTo(pts[2], deviceMatrix);
  }
  // The halves are passed on as angles, so each new point is computed on the ellipse itself rather
  // than from earlier chords.
  return FlattenArc(builder, startAngle, half, unitMatrix, deviceMatrix, tolerance, depth + 1) &&
         FlattenArc(builder, startAngle + half, half, unitMatrix, deviceMatrix, tolerance,
                    depth + 1);
}

int ArcToBeziers(DoublePoint* out, double a, double b, const double* matrix) {
  const double sign = b < 0 ? -1.0 : 1.0;
  double s = std::fabs(b);
  // Sweeps beyond a full turn lose their whole turns, so three half turns become one. The epsilon
  // keeps an exact full turn from being reduced to nothing.
  if (s > kArcTwoPi + kGeomEpsilon) s = std::fmod(s, kArcTwoPi);
  if (!(s >= kGeomEpsilon)) return 0;  // also NaN
  int written = 0;
  // Each pass writes four points for at most a quarter turn, so a full turn takes 16. The epsilon
  // keeps a rounding remainder from adding a tiny extra curve.
  while (s > kGeomEpsilon && written < kArcMaxBezierPoints) {
    const double piece = std::min(s, kArcHalfPi);
    const double h = piece / 2;
    const double sn = std::sin(h), cs = std::cos(h);
    // The control distance that matches a circular arc of half-angle h; a quarter turn gives about
    // 0.5523.
    const double k = (1 - cs) * 1.3333333333333333 / sn;
    // A piece of the unit circle centred on the direction 90 degrees, from the side
    // the sweep starts on.
    const double mx = sign < 0 ? 1.0 : -1.0;
    DoublePoint* p = out + written;
    p[0] = DoublePoint{mx * -sn, cs};
    p[1] = DoublePoint{mx * (k * cs - sn), cs + k * sn};
    p[2] = DoublePoint{mx * (sn - k * cs), cs + k * sn};
    p[3] = DoublePoint{mx * sn, cs};
    double rotation[9];
    SetIdentityMatrix(rotation);
    // Turns the piece from 90 degrees to its own middle angle. For a = 0 and a quarter turn the
    // rotation is -45 degrees, which brings p[0] from 45 degrees to 0.
    PreRotateMatrix(rotation, a + sign * h - kArcHalfPi);
    TransformPoints(rotation, p, 4);
    written += 4;
    a += sign * piece;
    s -= piece;
  }
  // Without a matrix the points stay on the unit circle.
  if (matrix) TransformPoints(matrix, out, written);
  // Counts curves, not points; neighbouring curves each store the point where they meet.
  return written / 4;
}
