/*
 * Holds a stroke's settings with an owned dash array, and tests whether that pattern can be used.
 */
#include "imaging/draw/StrokeStyle.h"

#include <cmath>
#include <cstring>
#include <new>

#include "imaging/filters/Geometry.h"

// The member initialisers have already set dashArray to null, so the delete[] in SetDashes does
// nothing here.
CStrokeStyle::CStrokeStyle(const CStrokeStyle& other) { *this = other; }

CStrokeStyle& CStrokeStyle::operator=(const CStrokeStyle& other) {
  // Needed because SetDashes frees dashArray before it reads the source array.
  if (this == &other) return *this;
  lineJoin = other.lineJoin;
  for (int i = 0; i < kLineEndEntries; ++i) lineEnds[i] = other.lineEnds[i];
  penWidth = other.penWidth;
  devicePixels = other.devicePixels;
  miterLimit = other.miterLimit;
  SetDashes(other.dashArray, other.dashCount, other.dashOffset);
  return *this;
}

CStrokeStyle::~CStrokeStyle() { delete[] dashArray; }

bool CStrokeStyle::SetDashes(const double* array, int count, double offset) {
  delete[] dashArray;
  dashArray = nullptr;
  dashCount = 0;
  dashOffset = offset;
  if (!array || count <= 0) return true;
  dashArray = new (std::nothrow) double[static_cast<size_t>(count)];
  if (!dashArray) return false;
  std::memcpy(dashArray, array, sizeof(double) * static_cast<size_t>(count));
  dashCount = count;
  return true;
}

bool HasUsableDashes(const CStrokeStyle& style) {
  if (!style.dashArray || style.dashCount <= 0) return false;
  double sum = 0;
  for (int i = 0; i < style.dashCount; ++i) {
    const double d = style.dashArray[i];
    if (!std::isfinite(d) || d < 0) return false;
    sum += d;
  }
  // {3, 0} passes with a sum of 3 and {0, 0} fails; finite lengths can still add up to infinity,
  // hence the check of the sum.
  return std::isfinite(sum) && sum >= kGeomEpsilon;
}
