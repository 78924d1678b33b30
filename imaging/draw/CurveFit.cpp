/*
 * Fits cubic curves to a run of points by fitting, measuring and splitting. FitCurve drops
 * near-duplicates, takes the end tangents from the outermost point pairs and passes the rest to
 * FitCubicPiece, which gives the points parameters, solves for the two control lengths and
 * measures the worst squared miss. A piece over the bound may be refitted with Newton-corrected
 * parameters; failing that, it is cut at the worst point and both parts go on a stack. Curves
 * already sent stay with the sink when a later step fails, so a false result can follow partial
 * output.
 */
#include "imaging/draw/CurveFit.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

DoublePoint Add(const DoublePoint& a, const DoublePoint& b) { return {a.x + b.x, a.y + b.y}; }
DoublePoint Sub(const DoublePoint& a, const DoublePoint& b) { return {a.x - b.x, a.y - b.y}; }
DoublePoint Mul(const DoublePoint& a, double s) { return {a.x * s, a.y * s}; }
double Dot(const DoublePoint& a, const DoublePoint& b) { return a.x * b.x + a.y * b.y; }
double Length(const DoublePoint& a) { return std::sqrt(Dot(a, a)); }

// Unit vector; a vector shorter than kGeomEpsilon stays as it is.
DoublePoint Normalized(const DoublePoint& v) {
  const double len = Length(v);
  return len < kGeomEpsilon ? v : Mul(v, 1.0 / len);
}

bool SameWithinEpsilon(const DoublePoint& a, const DoublePoint& b) {
  return std::fabs(a.x - b.x) < kGeomEpsilon && std::fabs(a.y - b.y) < kGeomEpsilon;
}

// Start, start + lt * dl, end + rt * dr, end.
void SetCurve(DoublePoint curve[4], const DoublePoint& start, const DoublePoint& end,
              const DoublePoint& lt, double dl, const DoublePoint& rt, double dr) {
  curve[0] = start;
  curve[1] = Add(start, Mul(lt, dl));
  curve[2] = Add(end, Mul(rt, dr));
  curve[3] = end;
}

// A stretch of points still to be fitted, both ends included. Each tangent points from its end
// into the stretch, so two stretches that meet at a split carry opposite tangents there and the
// curves join smoothly.
struct PieceTask {
  int first;
  int last;
  DoublePoint leftTangent;
  DoublePoint rightTangent;
};

}  // namespace

void ChordLengthParameters(double* out, const DoublePoint* points, int first, int last) {
  const int n = last - first + 1;
  if (n <= 0) return;
  out[0] = 0;
  for (int k = 1; k < n; ++k) {
    out[k] = out[k - 1] + Length(Sub(points[first + k], points[first + k - 1]));
  }
  const double total = out[n - 1];
  if (total == 0) return;  // all points coincide: nothing to divide by
  // Points (0,0), (3,0), (3,1) have running lengths 0, 3, 4 and so get the parameters 0, 0.75, 1.
  for (int k = 1; k < n; ++k) out[k] /= total;
}

void FitBezierControls(DoublePoint curve[4], const DoublePoint* points, int first, int last,
                       const double* u, const DoublePoint& tl, const DoublePoint& tr) {
  const DoublePoint& p0 = points[first];
  const DoublePoint& p3 = points[last];
  double c11 = 0, c12 = 0, c22 = 0, x1 = 0, x2 = 0;
  // The ends and tangent directions are fixed, which leaves two lengths to solve for. a1 and a2
  // are how far the curve point at t moves per unit of each length, and r is the miss when both
  // controls sit on the end points. The sums build the 2 x 2 normal equations, solved below by
  // Cramer's rule.
  for (int k = 0; k <= last - first; ++k) {
    const double t = u[k], s = 1 - t;
    const DoublePoint a1 = Mul(tl, 3 * t * s * s);
    const DoublePoint a2 = Mul(tr, 3 * t * t * s);
    const DoublePoint onChord =
        Add(Mul(p0, s * s * s + 3 * t * s * s), Mul(p3, 3 * t * t * s + t * t * t));
    const DoublePoint r = Sub(points[first + k], onChord);
    c11 += Dot(a1, a1);
    c12 += Dot(a1, a2);
    c22 += Dot(a2, a2);
    x1 += Dot(a1, r);
    x2 += Dot(a2, r);
  }
  double det = c11 * c22 - c12 * c12;
  if (det == 0) det = c11 * c22 * 1e-11;
  if (det != 0) {
    double al = (x1 * c22 - x2 * c12) / det;
    double ar = (c11 * x2 - c12 * x1) / det;
    // A length near zero or negative would put a control on its end point or behind it. NaN fails
    // this test too and reaches the fallback.
    if (al >= kGeomEpsilon && ar >= kGeomEpsilon) {
      al = std::copysign(std::min(std::fabs(al), kCurveFitMaxTangent), al);
      ar = std::copysign(std::min(std::fabs(ar), kCurveFitMaxTangent), ar);
      SetCurve(curve, p0, p3, tl, al, tr, ar);
      return;
    }
  }
  // No usable least-squares lengths (a singular system too): a third of the chord.
  const double d = Length(Sub(p3, p0)) / 3;
  // The cap does not apply here: a chord of 300 gives lengths of 100.
  SetCurve(curve, p0, p3, tl, d, tr, d);
}

DoublePoint EvaluateBezier(int degree, const DoublePoint* controls, double t) {
  if (degree < 0 || degree >= kBezierMaxControls) return DoublePoint{0, 0};
  DoublePoint v[kBezierMaxControls];
  for (int i = 0; i <= degree; ++i) v[i] = controls[i];
  // Each round blends neighbours and leaves one value fewer. Controls at x = 0, 1, 2, 3 with t =
  // 0.5 become 0.5, 1.5, 2.5, then 1, 2, then 1.5.
  for (int i = 1; i <= degree; ++i) {
    for (int j = 0; j <= degree - i; ++j) v[j] = Add(Mul(v[j], 1 - t), Mul(v[j + 1], t));
  }
  return v[0];
}

double MaxFitError(const DoublePoint* points, int first, int last, const DoublePoint curve[4],
                   const double* u, int* split) {
  *split = (last - first + 1) / 2;
  double largest = 0;
  // The end points are skipped because the curve starts and ends exactly on them.
  for (int i = first + 1; i < last; ++i) {
    const DoublePoint d = Sub(EvaluateBezier(3, curve, u[i - first]), points[i]);
    const double dist = Dot(d, d);
    // Accepting ties, even at 0, means an inner point is picked although the curve hits every
    // sample. A NaN distance compares false and is passed over.
    if (dist >= largest) {
      largest = dist;
      *split = i;
    }
  }
  return largest;
}

double NewtonStep(const DoublePoint curve[4], const DoublePoint& point, double t) {
  DoublePoint q1[3], q2[2];
  // The controls of the first derivative (degree 2) and then of the second (degree 1) are scaled
  // differences of neighbouring controls.
  for (int i = 0; i < 3; ++i) q1[i] = Mul(Sub(curve[i + 1], curve[i]), 3);
  for (int i = 0; i < 2; ++i) q2[i] = Mul(Sub(q1[i + 1], q1[i]), 2);
  const DoublePoint off = Sub(EvaluateBezier(3, curve, t), point);
  const DoublePoint d1 = EvaluateBezier(2, q1, t);
  const DoublePoint d2 = EvaluateBezier(1, q2, t);
  // At the nearest point the offset is perpendicular to the curve's direction, so Newton's method
  // seeks a zero of off · d1, whose derivative is this sum. For controls at x = 0, 1, 2, 3, the
  // point 1.5 and t = 0.4: off = -0.3, d1 = 3, d2 = 0, and the step gives 0.4 + 0.9 / 9 = 0.5.
  const double denominator = Dot(d1, d1) + Dot(off, d2);
  if (denominator == 0) return t;
  return t - Dot(off, d1) / denominator;
}

void ReparameterizeFit(double* out, const DoublePoint* points, int first, int last,
                       const double* u, const DoublePoint curve[4]) {
  for (int k = 0; k <= last - first; ++k) out[k] = NewtonStep(curve, points[first + k], u[k]);
}

// The recursion of the method (fit the left part, then the right part) runs on an
// explicit stack, so a long run of points cannot exhaust the call stack.
bool FitCubicPiece(CCurveSink* sink, const DoublePoint* points, int first, int last,
                   const DoublePoint& leftTangent, const DoublePoint& rightTangent, double error) {
  if (!sink || !points || first < 0 || last <= first) return false;
  try {
    const size_t n = static_cast<size_t>(last - first) + 1;
    // Sized for the whole run, so every shorter piece can reuse them from index 0.
    std::vector<double> u(n), uPrime(n);
    std::vector<PieceTask> pending;
    pending.push_back({first, last, leftTangent, rightTangent});
    DoublePoint curve[4];
    while (!pending.empty()) {
      const PieceTask task = pending.back();
      pending.pop_back();
      const int f = task.first, l = task.last;
      const DoublePoint& pf = points[f];
      const DoublePoint& pl = points[l];

      // Two neighbours leave no inner point to measure, so the curve is sent without an error
      // test. This is also what ends the splitting.
      if (l - f == 1) {
        const double d = Length(Sub(pl, pf)) / 3;
        SetCurve(curve, pf, pl, task.leftTangent, d, task.rightTangent, d);
        if (!sink->ReceiveCurve(curve, 4)) return false;
        continue;
      }

      ChordLengthParameters(u.data(), points, f, l);
      FitBezierControls(curve, points, f, l, u.data(), task.leftTangent, task.rightTangent);
      int split;
      double err = MaxFitError(points, f, l, curve, u.data(), &split);
      // The comparison is strict: a bound of 0 accepts nothing here, and the run is cut down to
      // pairs of neighbours.
      bool accepted = err < error;
      if (!accepted && err < error * error) {
        for (int round = 0; round < kCurveFitIterations; ++round) {
          // Each round moves the parameters toward the nearest points of the latest curve, refits
          // with them and measures again. split is refreshed too, so a later cut follows the last
          // fit.
          ReparameterizeFit(uPrime.data(), points, f, l, u.data(), curve);
          FitBezierControls(curve, points, f, l, uPrime.data(), task.leftTangent,
                            task.rightTangent);
          err = MaxFitError(points, f, l, curve, uPrime.data(), &split);
          if (err < error) {
            accepted = true;
            break;
          }
          // The refined parameters become the input of the next round; the old buffer is
          // overwritten.
          u.swap(uPrime);
        }
      }
      if (accepted) {
        if (!sink->ReceiveCurve(curve, 4)) return false;
        continue;
      }

      // Non-finite points give NaN errors, which pick no split point; under a bound of
      // 0 such a run is not accepted either. Keep the split inside the run so that
      // both halves are shorter and the splitting ends.
      if (split <= f || split >= l) split = f + (l - f) / 2;
      // The sum is points[split - 1] - points[split + 1], a direction back along the run, which
      // suits the left half's right tangent; the right half takes its negative. If the path
      // doubles back, as in (0,0), (1,0), (0,0), it is zero and the controls at the split fall on
      // the split point.
      const DoublePoint centre = Normalized(
          Mul(Add(Sub(points[split - 1], points[split]), Sub(points[split], points[split + 1])),
              0.5));
      // Right half below the left half: the left half is fitted (and sent) first.
      pending.push_back({split, l, Mul(centre, -1), task.rightTangent});
      pending.push_back({f, split, task.leftTangent, centre});
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool FitCurve(CCurveSink* sink, const DoublePoint* points, int count, double error) {
  if (!sink) return false;
  if (!points || count < 2) return true;
  std::vector<DoublePoint> kept;
  try {
    kept.reserve(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The reserve covers count points, so the appends outside the try block never allocate.
  kept.push_back(points[0]);
  for (int i = 1; i < count; ++i) {
    // Comparing with the last kept point, not the previous input, lets slow drift through: at x =
    // 0, 0.6e-6, 1.2e-6 the second is dropped and the third kept.
    if (!SameWithinEpsilon(points[i], kept.back())) kept.push_back(points[i]);
  }
  const int m = static_cast<int>(kept.size());
  if (m < 2) return true;  // no direction to fit along
  const DoublePoint tl = Normalized(Sub(kept[1], kept[0]));
  const DoublePoint tr = Normalized(Sub(kept[m - 2], kept[m - 1]));
  return FitCubicPiece(sink, kept.data(), 0, m - 1, tl, tr, error);
}
