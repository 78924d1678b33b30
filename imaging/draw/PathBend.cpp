/*
 * Bends a path along a guide curve, converting input records only as they are asked for. Next
 * takes a record from the current input batch, and BendSegment turns it into cubics. BendCubics
 * samples these, moves each sample with MapPoint and has new cubics fitted, which come back
 * through ReceiveCurve into m_buffer for Next to hand out. m_batch and m_left track the unread
 * input, while m_current holds the last end point before bending.
 */
#include "imaging/draw/PathBend.h"

#include <climits>
#include <cmath>
#include <memory>
#include <new>

#include "imaging/filters/AffineMatrix.h"
#include "imaging/draw/Flatten.h"

// One input record bends into at most kArcMaxBezierPieces cubics, each refitted
// into at most kBendSamples - 1 pieces: the usual buffer never has to grow.
static_assert(kArcMaxBezierPieces * (kBendSamples - 1) <= kGuidedPathRecords,
              "the bent pieces of one record should fit the initial buffer");

CGuidedPathSource::CGuidedPathSource(CPathSource* input, CTextGuide* guide, const double* matrix,
                                     int bendMode)
    : m_input(input), m_guide(guide), m_hasMatrix(matrix != nullptr), m_bendMode(bendMode) {
  if (matrix) {
    CopyMatrix(m_matrix, matrix);
  } else {
    SetIdentityMatrix(m_matrix);
  }
}

CGuidedPathSource* CreateGuidedPathSource(CPathSource* input, CTextGuide* guide,
                                          const double* matrix, int bendMode,
                                          int initialRecords) {
  if (!input || !guide) return nullptr;
  auto* source = new (std::nothrow) CGuidedPathSource(input, guide, matrix, bendMode);
  if (!source) return nullptr;
  // At least one record of capacity is required because ReserveRecord grows the buffer by
  // doubling, and doubling zero would never make room.
  source->m_initialRecords = initialRecords < 1 ? 1 : initialRecords;
  if (!source->m_buffer.SetCapacity(source->m_initialRecords)) {
    delete source;
    return nullptr;
  }
  source->Rewind();  // a failing input reports itself when the caller rewinds
  return source;
}

bool CGuidedPathSource::Rewind() {
  if (!m_input->Rewind()) return false;
  m_current = DoublePoint{0, 0};
  m_batch = nullptr;
  m_left = 0;
  m_buffer.Clear();
  if (m_buffer.GetCapacity() == 0 && !m_buffer.SetCapacity(m_initialRecords)) return false;
  return true;
}

DoublePoint CGuidedPathSource::MapPoint(const DoublePoint& p) {
  DoublePoint q = p;
  if (m_hasMatrix) TransformPoint(m_matrix, &q);
  DoublePoint at{0, 0}, normal{0, 0};
  // After the optional matrix, x is a distance along the guide and y a distance along its normal.
  // The position must be set before the point and normal are read. If the guide at length 30 is at
  // (100, 50) with normal (0, 1), the point (30, 5) lands at (100, 55).
  m_guide->SetArcLength(q.x);
  m_guide->GetPoint(&at);
  m_guide->GetNormal(&normal);
  return DoublePoint{at.x + q.y * normal.x, at.y + q.y * normal.y};
}

bool CGuidedPathSource::ReserveRecord() {
  const int count = m_buffer.GetCount();
  const int capacity = m_buffer.GetCapacity();
  if (count < capacity) return true;
  // Doubling a larger capacity would overflow an int. The copy below is made before the buffer is
  // touched, so running out of memory there loses no records.
  if (capacity > INT_MAX / 2) return false;
  // SetCapacity drops the records, so keep a copy and record them again.
  std::unique_ptr<PathSegment[]> kept(new (std::nothrow) PathSegment[static_cast<size_t>(count)]);
  if (!kept) return false;
  for (int i = 0; i < count; ++i) kept[i] = m_buffer.GetRecords()[i];
  if (!m_buffer.SetCapacity(capacity * 2)) return false;
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    const PathSegment& r = kept[i];
    // Each record is replayed under its own subpath index, and the index of the segment being bent
    // is put back afterwards.
    m_buffer.SetSubpathIndex(r.subpath);
    switch (r.type) {
      case kSegMoveTo:
        ok = m_buffer.MoveTo(r.end, nullptr);
        break;
      case kSegCubicTo:
        ok = m_buffer.CubicTo(r.point1, r.point2, r.end, nullptr);
        break;
      default:  // this source records only moves, cubics and closes
        ok = m_buffer.ClosePath(nullptr);
        break;
    }
  }
  m_buffer.SetSubpathIndex(m_subpath);
  return ok;
}

bool CGuidedPathSource::ReceiveCurve(const DoublePoint* points, int count) {
  // The curve's first point is not stored, since it is where the previous record ended. Room is
  // reserved for each fitted piece because one cubic can come back as several.
  if (count < 4 || !ReserveRecord()) return false;
  return m_buffer.CubicTo(points[1], points[2], points[3], nullptr);
}

bool CGuidedPathSource::BendCubics(const DoublePoint* cubics, int count) {
  DoublePoint samples[kBendSamples];
  for (int c = 0; c < count; ++c) {
    for (int i = 0; i < kBendSamples; ++i) {
      // The step is tied to 20 samples: i = 19 gives t = 1, the curve's end. If kBendSamples
      // changes, this factor must change with it, or the samples will stop short of the end or run
      // past it.
      CubicPointAt(&samples[i], cubics + 4 * c, i * 0.05263157894736842);  // i / 19
      samples[i] = MapPoint(samples[i]);
    }
    if (!FitCurve(this, samples, kBendSamples, kBendFitError)) return false;
  }
  return true;
}

bool CGuidedPathSource::BendSegment(const PathSegment& r) {
  m_subpath = r.subpath;
  m_buffer.SetSubpathIndex(r.subpath);
  DoublePoint cubic[4];
  bool ok;
  switch (r.type) {
    case kSegMoveTo:
      // The unbent point is remembered, since the next segment is built in input coordinates and
      // bent afterwards.
      m_current = r.end;
      return ReserveRecord() && m_buffer.MoveTo(MapPoint(r.end), nullptr);
    case kSegClose:
      return ReserveRecord() && m_buffer.ClosePath(nullptr);
    case kSegLineTo:
      // Even a straight line becomes a cubic, because it has to curve with the guide.
      LineToCubic(cubic, m_current, r.end);
      ok = BendCubics(cubic, 1);
      break;
    case kSegQuadTo:
      QuadraticToCubic(cubic, m_current, r.point1, r.end);
      ok = BendCubics(cubic, 1);
      break;
    case kSegCubicTo:
      SetCubicPoints(cubic, m_current, r.point1, r.point2, r.end);
      ok = BendCubics(cubic, 1);
      break;
    case kSegArcTo: {
      double start, sweep, unit[9];
      DoublePoint pieces[kArcMaxBezierPoints];
      int n = 0;
      // point1 carries the two radii here, so a product near zero means a flattened ellipse and
      // the arc is drawn as a line.
      if (std::fabs(r.point1.x * r.point1.y) >= kGeomEpsilon &&
          ArcToCenter(&start, &sweep, unit, m_current, r.end, r.point1, r.rotation, r.largeArc,
                      r.sweep)) {
        n = ArcToBeziers(pieces, start, sweep, unit);
      }
      if (n > 0) {
        ok = BendCubics(pieces, n);
      } else {
        // No usable ellipse (or no sweep): the straight line to the end point.
        LineToCubic(cubic, m_current, r.end);
        ok = BendCubics(cubic, 1);
      }
      break;
    }
    default:
      return false;
  }
  m_current = r.end;
  return ok;
}

bool CGuidedPathSource::Next(const PathSegment** records, int* count) {
  // A record can bend into nothing (a zero-length line fits no curve); keep reading
  // until something is recorded instead of ending the stream there.
  while (m_buffer.GetCount() == 0) {
    if (m_left <= 0) {
      // A batch that is null or empty ends the stream just as a refusal from the input does.
      if (!m_input->Next(&m_batch, &m_left) || !m_batch || m_left <= 0) {
        m_batch = nullptr;
        m_left = 0;
        break;
      }
    }
    const PathSegment& r = *m_batch++;
    --m_left;
    if (!BendSegment(r)) {
      // Pieces already recorded for a segment that failed are discarded, so a half-bent segment is
      // never handed out.
      m_buffer.Clear();
      m_left = 0;
      break;
    }
  }
  if (m_buffer.GetCount() > 0) return m_buffer.Next(records, count);
  *records = nullptr;
  *count = 0;
  return false;
}
