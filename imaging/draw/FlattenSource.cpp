/*
 * Pulls records from the input and passes them on with curves replaced by lines. Next hands out
 * moves, lines and closes as pointers into the input's own batch, and sends curves and arcs to
 * FlattenRecord, which fills m_buffer. The loop then comes round and delivers that buffer before
 * it reads another record. m_current carries the last end point along, because flattening needs a
 * start the curve record is not asked for.
 */
#include "imaging/draw/FlattenSource.h"

#include <cmath>
#include <new>

#include "imaging/filters/AffineMatrix.h"
#include "imaging/draw/Flatten.h"

static_assert(kFlattenBufferRecords >= kFlattenMaxLines, "a curve's lines must fit the buffer");

CFlattenSource::CFlattenSource(CPathSource* input, double tolerance, const double* matrix,
                               bool takeOver)
    : m_input(AcquirePathSource(input, takeOver)), m_tolerance(tolerance), m_matrix(nullptr) {
  // The matrix is copied, so the caller's array need not outlive the stage. Without one, m_matrix
  // stays null and the flattening calls receive that null.
  if (matrix) {
    CopyMatrix(m_matrixCopy, matrix);
    m_matrix = m_matrixCopy;
  } else {
    SetIdentityMatrix(m_matrixCopy);
  }
}

CFlattenSource::~CFlattenSource() { ReleasePathSource(m_input); }

CPathSource* CreateFlattenSource(CPathSource* input, double tolerance, const double* matrix,
                                 bool takeOver) {
  if (!input) return nullptr;
  auto* stage = new (std::nothrow) CFlattenSource(input, tolerance, matrix, takeOver);
  if (!stage) {
    // No stage exists yet to own the input, so a taken-over one is released here.
    if (takeOver) ReleasePathSource(input);
    return nullptr;
  }
  if (!stage->m_buffer.SetCapacity(kFlattenBufferRecords)) {
    ReleasePathSource(stage);  // releases the input the stage holds
    return nullptr;
  }
  return stage;
}

bool CFlattenSource::Rewind() {
  m_current = DoublePoint{0, 0};
  m_batch = nullptr;
  m_left = 0;
  m_buffer.Clear();
  return m_input->Rewind();
}

bool CFlattenSource::FlattenRecord(const PathSegment& r) {
  m_buffer.SetSubpathIndex(r.subpath);
  m_buffer.RaiseHighestSubpath(r.subpath);
  switch (r.type) {
    case kSegQuadTo:
      return FlattenQuadratic(&m_buffer, m_current, r.point1, r.end, m_matrix, m_tolerance, 0);
    case kSegCubicTo:
      return FlattenCubic(&m_buffer, m_current, r.point1, r.point2, r.end, m_matrix, m_tolerance,
                          0);
    default: {
      double theta, delta, unit[9];
      // The product tests both radii at once: a zero in either makes it zero.
      if (std::fabs(r.point1.x * r.point1.y) >= kGeomEpsilon &&
          ArcToCenter(&theta, &delta, unit, m_current, r.end, r.point1, r.rotation, r.largeArc,
                      r.sweep)) {
        // Halving the squared tolerance tightens arcs: 0.05 becomes 0.025, about 0.16 pixels
        // instead of 0.22.
        return FlattenArc(&m_buffer, theta, delta, unit, m_matrix, m_tolerance / 2, 0);
      }
      // No usable ellipse: a straight line to the end.
      return m_buffer.LineTo(r.end, m_matrix);
    }
  }
}

bool CFlattenSource::Next(const PathSegment** records, int* count) {
  for (;;) {
    if (m_buffer.GetCount() > 0) return m_buffer.Next(records, count);
    if (m_left <= 0) {
      if (!m_input->Next(&m_batch, &m_left) || !m_batch || m_left <= 0) {
        m_batch = nullptr;
        m_left = 0;
        *records = nullptr;
        *count = 0;
        return false;
      }
    }
    const PathSegment* r = m_batch++;
    --m_left;
    switch (r->type) {
      case kSegMoveTo:
      case kSegLineTo:
        m_current = r->end;
        [[fallthrough]];
      case kSegClose:
        *records = r;
        *count = 1;
        return true;
      case kSegQuadTo:
      case kSegCubicTo:
      case kSegArcTo:
        FlattenRecord(*r);
        // Moved only after flattening, which reads m_current as the curve's start.
        m_current = r->end;
        break;
      default:
        break;  // not a record this stage knows: skipped
    }
  }
}
