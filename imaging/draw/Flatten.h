// Curve flattening and elliptical arcs: quadratic and cubic Bezier curves and arcs
// become straight lines for scan conversion and stroking.
//
// Flatness is measured after mapping the points through the caller's device matrix,
// so the tolerance is in output pixels, while the lines are emitted in the caller's
// coordinates. The tolerance bounds a squared distance: a piece is flat when the
// squared distance of its control points from its chord is below it (0.05 allows
// about 0.22 pixels). Recursion stops at kFlattenMaxDepth, so one curve gives at most
// 1024 lines.
#pragma once

#include "imaging/filters/Geometry.h"

class CPathBuilder;

constexpr int kFlattenMaxDepth = 10;
constexpr int kFlattenMaxLines = 1 << kFlattenMaxDepth;
// ArcToBeziers writes at most this many pieces of four points: four quarter turns,
// and a sliver when the sweep exceeds a full turn by less than 1e-6.
constexpr int kArcMaxBezierPieces = 5;
constexpr int kArcMaxBezierPoints = 4 * kArcMaxBezierPieces;

// The process-wide tolerance of the builder base (0.05 at start-up; no lock).
double GetFlatteningTolerance();
double SetFlatteningTolerance(double tolerance);  // answers the previous value

// ---- Bezier functions ---------------------------------------------------------------

void SplitQuadratic(DoublePoint out[5], const DoublePoint& p0, const DoublePoint& p1,
                    const DoublePoint& p2);
void SplitCubic(DoublePoint out[7], const DoublePoint& p0, const DoublePoint& p1,
                const DoublePoint& p2, const DoublePoint& p3);
bool IsQuadraticFlat(const DoublePoint q[3], double tolerance);
bool IsCubicFlat(const DoublePoint c[4], double tolerance);
bool IsQuadraticFlatMapped(const DoublePoint q[3], const double* matrix, double tolerance);
bool IsCubicFlatMapped(const DoublePoint c[4], const double* matrix, double tolerance);
void SetQuadraticPoints(DoublePoint out[3], const DoublePoint& p0, const DoublePoint& p1,
                        const DoublePoint& p2);
void SetCubicPoints(DoublePoint out[4], const DoublePoint& p0, const DoublePoint& p1,
                    const DoublePoint& p2, const DoublePoint& p3);
void CubicBasis(double out[4], double t);
void CubicPointFromBasis(DoublePoint* out, const DoublePoint cubic[4], const double weights[4]);
void CubicPointAt(DoublePoint* out, const DoublePoint cubic[4], double t);
void LineToCubic(DoublePoint out[4], const DoublePoint& a, const DoublePoint& b);
void QuadraticToCubic(DoublePoint out[4], const DoublePoint& q0, const DoublePoint& q1,
                      const DoublePoint& q2);

// ---- Flattening into a builder ------------------------------------------------------

// LineTo calls from start to end; the last ends exactly at end. Any false from the
// builder stops at once and is returned.
bool FlattenQuadratic(CPathBuilder* builder, const DoublePoint& start, const DoublePoint& control,
                      const DoublePoint& end, const double* matrix, double tolerance, int depth);
bool FlattenCubic(CPathBuilder* builder, const DoublePoint& start, const DoublePoint& control1,
                  const DoublePoint& control2, const DoublePoint& end, const double* matrix,
                  double tolerance, int depth);

// ---- Elliptical arcs ----------------------------------------------------------------

// Endpoint form (as a path stores an arc) to centre form: the start angle and sweep
// in radians on the unit circle, and unitMatrix mapping (cos t, sin t) onto the arc's
// ellipse in the caller's coordinates. Radii too small for the chord grow to fit.
// False when no centre exists (start and end coincide); callers then draw a
// straight line to the end point.
bool ArcToCenter(double* startAngle, double* sweep, double unitMatrix[9], const DoublePoint& start,
                 const DoublePoint& end, const DoublePoint& radii, double rotationDegrees,
                 int largeArc, int sweepFlag);
bool FlattenArc(CPathBuilder* builder, double startAngle, double sweep, const double* unitMatrix,
                const double* deviceMatrix, double tolerance, int depth);
// Cubic pieces of at most a quarter turn, four points each (each repeating the last
// point of the one before) into out, which holds kArcMaxBezierPoints. The points are
// on the unit circle, or mapped through matrix when given. Answers the piece count.
int ArcToBeziers(DoublePoint* out, double startAngle, double sweep, const double* matrix);
