/*
 * Records drawing calls as PathSegment entries in one fixed array and gives that array back as a
 * batch. The calls go through Append, which takes the next slot and stamps the current subpath
 * index, and then the current point moves. SetCapacity has to succeed with a positive size before
 * anything can be recorded.
 */
#include "imaging/draw/SegmentBuffer.h"

#include <new>

CSegmentBuffer::~CSegmentBuffer() { delete[] m_records; }

bool CSegmentBuffer::SetCapacity(int n) {
  // The old array goes before the new one is requested, so a failed allocation leaves capacity 0
  // and Append refuses further records.
  delete[] m_records;
  m_records = nullptr;
  m_capacity = 0;
  m_count = 0;
  m_read = 0;
  if (n <= 0) return true;
  m_records = new (std::nothrow) PathSegment[static_cast<size_t>(n)];
  if (!m_records) return false;
  m_capacity = n;
  return true;
}

PathSegment* CSegmentBuffer::Append(int type, const DoublePoint& end) {
  if (m_count >= m_capacity) return nullptr;
  // Slots are reused after Clear or Next, so the slot is reset first; otherwise a line could carry
  // the control points of an earlier curve.
  PathSegment* r = &m_records[m_count++];
  *r = PathSegment{};
  r->type = type;
  r->end = end;
  r->subpath = m_subpath;
  return r;
}

bool CSegmentBuffer::MoveTo(const DoublePoint& point, const double* matrix) {
  if (!Append(kSegMoveTo, point)) return false;
  return CPathBuilder::MoveTo(point, matrix);
}

bool CSegmentBuffer::LineTo(const DoublePoint& point, const double*) {
  if (!Append(kSegLineTo, point)) return false;
  SetCurrentPoint(point);
  return true;
}

bool CSegmentBuffer::QuadTo(const DoublePoint& control, const DoublePoint& end, const double*) {
  PathSegment* r = Append(kSegQuadTo, end);
  if (!r) return false;
  r->point1 = control;
  SetCurrentPoint(end);
  return true;
}

bool CSegmentBuffer::CubicTo(const DoublePoint& control1, const DoublePoint& control2,
                             const DoublePoint& end, const double*) {
  PathSegment* r = Append(kSegCubicTo, end);
  if (!r) return false;
  r->point1 = control1;
  r->point2 = control2;
  SetCurrentPoint(end);
  return true;
}

bool CSegmentBuffer::ArcTo(const DoublePoint& radii, double rotation, int largeArc, int sweep,
                           const DoublePoint& end, const double*) {
  PathSegment* r = Append(kSegArcTo, end);
  if (!r) return false;
  r->point1 = radii;
  r->rotation = rotation;
  r->sweep = sweep;
  r->largeArc = largeArc;
  SetCurrentPoint(end);
  return true;
}

bool CSegmentBuffer::ClosePath(const double*) {
  // The end of a close record is a filler (0, 0); the position after closing comes from
  // GetStartPoint().
  if (!Append(kSegClose, DoublePoint{0, 0})) return false;
  SetCurrentPoint(GetStartPoint());
  return true;
}

bool CSegmentBuffer::Rewind() {
  m_read = 0;
  m_subpath = 0;
  m_highest = 0;
  m_closed = false;
  return true;
}

bool CSegmentBuffer::Next(const PathSegment** records, int* count) {
  if (m_read < m_count) {
    *records = m_records;
    *count = m_count;
    // The batch points into m_records, so the caller must use it before the next Append overwrites
    // slot 0 or SetCapacity frees the array.
    m_read = 0;
    m_count = 0;
    return true;
  }
  *records = nullptr;
  *count = 0;
  return false;
}
