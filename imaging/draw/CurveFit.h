// Curve fitting: approximates a run of digitised points with as few cubic Bezier
// curves as an error bound allows (Schneider's method: chord-length parameters,
// least-squares tangent lengths, Newton-Raphson reparameterisation, splitting at the
// point of largest error).
//
// The error bound is compared with squared distances throughout (0.01 allows about
// 0.1 units at each sample point). Tangent lengths found by the least-squares step
// are clamped to kCurveFitMaxTangent so that noisy samples cannot throw a control
// point far away.
//
// The fitted curves go to a CCurveSink one at a time, in order from the first point
// to the last, each starting where the previous one ended. Nothing here keeps state.
//
// Not handled: fewer than two distinct points (nothing is fitted, which succeeds).
#pragma once

#include "imaging/filters/Geometry.h"

constexpr double kCurveFitMaxTangent = 30.0;
// Newton-Raphson rounds tried when an error is near enough to the bound.
constexpr int kCurveFitIterations = 4;
// EvaluateBezier works on a local copy of at most this many control points.
constexpr int kBezierMaxControls = 20;

// Receives fitted curves: four points (start, two controls, end) and the count 4.
// A false answer stops the fitting at once.
class CCurveSink {
 public:
  virtual ~CCurveSink() = default;
  virtual bool ReceiveCurve(const DoublePoint* points, int count) = 0;
};

// Fits points[0..count-1], leaving out each point within 1e-6 (in x and in y) of the
// point kept before it. Fewer than two distinct points: true, nothing sent. False
// when sink is null, memory is exhausted or the sink refuses a curve.
bool FitCurve(CCurveSink* sink, const DoublePoint* points, int count, double error);

// Fits points[first..last] between the given unit tangents (the right tangent points
// back from the last point). Consecutive points are expected to be distinct. False
// for a range of fewer than two points, on exhausted memory or when the sink
// refuses a curve.
bool FitCubicPiece(CCurveSink* sink, const DoublePoint* points, int first, int last,
                   const DoublePoint& leftTangent, const DoublePoint& rightTangent, double error);

// out[0..last-first]: the running chord length from points[first], divided by the
// total (left undivided when the total is 0).
void ChordLengthParameters(double* out, const DoublePoint* points, int first, int last);

// The least-squares curve through points[first..last] at the given parameters, with
// its controls along the tangents; lengths that are not both positive fall back to a
// third of the chord.
void FitBezierControls(DoublePoint curve[4], const DoublePoint* points, int first, int last,
                       const double* parameters, const DoublePoint& leftTangent,
                       const DoublePoint& rightTangent);

// The largest squared distance of an inner point from the curve at its parameter
// (0 with no inner point). *split gets that point's index, the later one on ties;
// without inner points it is (last - first + 1) / 2.
double MaxFitError(const DoublePoint* points, int first, int last, const DoublePoint curve[4],
                   const double* parameters, int* split);

// The point at t of the Bezier curve of the given degree (degree + 1 controls), by
// de Casteljau. A degree outside 0..kBezierMaxControls-1 gives (0, 0).
DoublePoint EvaluateBezier(int degree, const DoublePoint* controls, double t);

// out[k] := NewtonStep(curve, points[first+k], parameters[k]).
void ReparameterizeFit(double* out, const DoublePoint* points, int first, int last,
                       const double* parameters, const DoublePoint curve[4]);
// One Newton-Raphson step toward the parameter of the curve point nearest to point;
// t unchanged when the step's denominator is 0.
double NewtonStep(const DoublePoint curve[4], const DoublePoint& point, double t);
