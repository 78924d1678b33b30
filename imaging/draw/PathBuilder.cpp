#include "imaging/draw/PathBuilder.h"

#include <cmath>

#include "imaging/draw/Flatten.h"

bool CPathBuilder::MoveTo(const DoublePoint& point, const double*) {
  m_start = point;
  m_current = point;
  return true;
}

bool CPathBuilder::ClosePath(const double* matrix) {
  const DoublePoint start = m_start;
  if (!LineTo(start, matrix)) return false;
  m_current = start;
  return true;
}

double CPathBuilder::GetTolerance(int) { return GetFlatteningTolerance(); }

// The curves start from a copy of the current point: LineTo of the builder below
// may move it while the pieces arrive.
bool CPathBuilder::QuadTo(const DoublePoint& control, const DoublePoint& end,
                          const double* matrix) {
  const DoublePoint start = m_current, c = control, e = end;
  if (!FlattenQuadratic(this, start, c, e, matrix, GetTolerance(0), 0)) return false;
  if (!LineTo(e, matrix)) return false;
  m_current = e;
  return true;
}

bool CPathBuilder::CubicTo(const DoublePoint& control1, const DoublePoint& control2,
                           const DoublePoint& end, const double* matrix) {
  const DoublePoint start = m_current, c1 = control1, c2 = control2, e = end;
  if (!FlattenCubic(this, start, c1, c2, e, matrix, GetTolerance(0), 0)) return false;
  if (!LineTo(e, matrix)) return false;
  m_current = e;
  return true;
}

bool CPathBuilder::ArcTo(const DoublePoint& radii, double rotation, int largeArc, int sweep,
                         const DoublePoint& end, const double* matrix) {
  const DoublePoint start = m_current, e = end;
  if (std::fabs(radii.x * radii.y) >= kGeomEpsilon) {
    double theta = 0, delta = 0, unit[9];
    // An arc without a centre (its ends coincide) is drawn as the line to its end.
    if (ArcToCenter(&theta, &delta, unit, start, e, radii, rotation, largeArc, sweep) &&
        !FlattenArc(this, theta, delta, unit, matrix, GetTolerance(0) / 2, 0)) {
      return false;
    }
  }
  if (!LineTo(e, matrix)) return false;
  m_current = e;
  return true;
}
