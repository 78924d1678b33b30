// CPathBuilder: the interface that receives a shape call by call (move, line,
// quadratic and cubic curve, elliptical arc, close).
//
// Every call answers a Boolean; false stops the caller, which passes it up.
// Every drawing call takes a matrix (nine doubles, null = identity) that the base
// uses only to measure the flatness of curves in device pixels; the points
// themselves are in the caller's coordinates.
//
// The base flattens curves into LineTo calls and finishes each curve with
// LineTo(end), so a curve's end point may arrive twice: builders must accept a
// zero-length line. A builder that wants the base's curves keeps the current point
// up to date in its own LineTo (SetCurrentPoint).
#pragma once

#include "imaging/filters/Geometry.h"

class CPathBuilder {
 public:
  virtual ~CPathBuilder() = default;

  virtual bool LineTo(const DoublePoint& point, const double* matrix) = 0;
  // Stores the point as the start and the current point.
  virtual bool MoveTo(const DoublePoint& point, const double* matrix);
  virtual bool BeginPath() { return true; }
  virtual bool EndPath() { return true; }
  // LineTo back to the stored start point.
  virtual bool ClosePath(const double* matrix);
  // The global flattening tolerance; the argument is unused (callers pass 0).
  virtual double GetTolerance(int unused);
  virtual bool QuadTo(const DoublePoint& control, const DoublePoint& end, const double* matrix);
  virtual bool CubicTo(const DoublePoint& control1, const DoublePoint& control2,
                       const DoublePoint& end, const double* matrix);
  // Radii, x-axis rotation in degrees, flags, end point.
  virtual bool ArcTo(const DoublePoint& radii, double rotation, int largeArc, int sweep,
                     const DoublePoint& end, const double* matrix);

  const DoublePoint& GetCurrentPoint() const { return m_current; }
  const DoublePoint& GetStartPoint() const { return m_start; }

 protected:
  void SetCurrentPoint(const DoublePoint& p) { m_current = p; }
  void SetStartPoint(const DoublePoint& p) { m_start = p; }

 private:
  DoublePoint m_start{0, 0};
  DoublePoint m_current{0, 0};
};
