/*
 * Builds the chain of path sources for a stroke and turns flattened polylines into outlines.
 * CStrokeOutlineSource::Next reads input records through ReadRecord, collects points with AddPoint
 * until a move, a close or the end of input completes a polyline, and then passes on the batches
 * of a CStroker made for it. Init runs the whole stream once to fill m_totals, then rewinds for
 * the real reading. The stroker reads m_points in place, so it is drained and released before new
 * points are collected.
 */
#include "imaging/draw/StrokePipeline.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "imaging/draw/DashStage.h"
#include "imaging/filters/AffineMatrix.h"
#include "imaging/draw/CoverageRegion.h"
#include "imaging/draw/FlattenSource.h"

namespace {

// Subpath indices beyond this share one counter (their pieces all get the subpath
// line ends) rather than sizing the counter arrays by an absurd index.
constexpr int kMaxCountedSubpaths = 1 << 20;

bool SamePoint(const DoublePoint& a, const DoublePoint& b) { return PointsEqual(&a, &b); }

}  // namespace

bool IsHairlineStroke(const CStrokeStyle& style, const double* matrix, int antialiasLevel) {
  const bool noDashes = !HasUsableDashes(style);
  // A pen width that is not a number fails the comparison, and a dash pattern that cannot be used
  // counts as none.
  return noDashes && style.penWidth <= 1.0 && (IsIdentityMatrix(matrix) || style.devicePixels) &&
         antialiasLevel == 1;
}

void ClosePolygonPoints(DoublePoint* p, int* count) {
  int n = *count;
  while (n > 1 && SamePoint(p[n - 1], p[0])) --n;
  // Vertices are dropped until the seam is a real corner, but this loop stops at two points, so a
  // flat polygon ends up as a line.
  while (n > 2) {
    if (SamePoint(p[n - 1], p[0])) {
      --n;
    } else if (IsStraightThrough(&p[n - 2], &p[n - 1], &p[0])) {
      --n;
    } else if (IsStraightThrough(&p[n - 1], &p[0], &p[1])) {
      // The start vertex is the needless one, so the last vertex takes its slot: (5,0), (10,0),
      // (10,10), (0,10), (0,0) becomes (0,0), (10,0), (10,10), (0,10).
      p[0] = p[n - 1];
      --n;
    } else {
      break;
    }
  }
  *count = n;
}

CPathSource* CreateStrokeSource(CPathSource* path, int type, const CStrokeStyle& style,
                                const double* matrix, double tolerance, int antialiasLevel,
                                bool takeOver) {
  // takeOver applies to the caller's path alone; the later stages are given true because the
  // source passed to them was made here, so a stage owns the one before it.
  CPathSource* source = CreateFlattenSource(path, tolerance, matrix, takeOver);
  if (!source) return nullptr;
  // Thin strokes rasterise the flattened centre line itself.
  if (type == kStrokeTypeThin2 || type == kStrokeTypeThin) return CreatePassThroughSource(source, true);
  // Thin types have returned by now, so a dash pattern has no effect on them.
  if (style.dashCount != 0 && HasUsableDashes(style)) {
    source = CreateDashSource(source, &style, true);
    if (!source) return nullptr;
  }
  return CreateStrokeOutlineSource(source, style, matrix, antialiasLevel, true);
}

CPathSource* CreateStrokeOutlineSource(CPathSource* input, const CStrokeStyle& style,
                                       const double* matrix, int antialiasLevel, bool takeOver) {
  if (!input) return nullptr;
  auto* stage =
      new (std::nothrow) CStrokeOutlineSource(input, style, matrix, antialiasLevel, takeOver);
  if (!stage) {
    if (takeOver) ReleasePathSource(input);
    return nullptr;
  }
  if (!stage->Init()) {
    ReleasePathSource(stage);  // releases the input the stage holds
    return nullptr;
  }
  return stage;
}

CStrokeOutlineSource::CStrokeOutlineSource(CPathSource* input, const CStrokeStyle& style,
                                           const double* matrix, int antialiasLevel,
                                           bool takeOver)
    : m_input(AcquirePathSource(input, takeOver)), m_style(style) {
  // At level 1 nothing thinner than a pixel is drawn.
  if (antialiasLevel == 1 && m_style.penWidth < 1.0) m_style.penWidth = 1.0;
  if (matrix) {
    CopyMatrix(m_matrixCopy, matrix);
    m_matrix = MatrixOrNull(m_matrixCopy);
  } else {
    SetIdentityMatrix(m_matrixCopy);
  }
}

bool CStrokeOutlineSource::Init() {
  CSubpathInfo* info = m_input->GetSubpathInfo();
  const int subpaths = info ? info->GetSubpathCount() : 0;
  // Sizes the counters up front for the last subpath; above the cap slot 0 alone is made and
  // CounterOf grows the arrays on demand.
  if (subpaths > 0 && !CounterOf(subpaths > kMaxCountedSubpaths ? 0 : subpaths - 1)) return false;
  // The counting pass: how many polylines each subpath gives.
  if (Rewind()) {
    const PathSegment* records;
    int count;
    // Real strokers run here and their records are thrown away; m_totals is still zero, which
    // affects just the line ends of this discarded pass.
    while (Next(&records, &count)) {
    }
    if (m_counterSize > 0)
      std::memcpy(m_totals, m_counters, sizeof(int) * static_cast<size_t>(m_counterSize));
  }
  Rewind();
  return true;
}

CStrokeOutlineSource::~CStrokeOutlineSource() {
  ReleaseStroker();
  ReleasePathSource(m_input);
  delete[] m_points;
  delete[] m_counters;
  delete[] m_totals;
}

void CStrokeOutlineSource::ReleaseStroker() {
  ReleasePathSource(m_stroker);
  m_stroker = nullptr;
}

int* CStrokeOutlineSource::CounterOf(int subpath) {
  // Null for an index outside the counted range as well as for a failed allocation. The old arrays
  // are freed after both new ones exist, so a failure leaves them intact.
  if (subpath < 0 || subpath >= kMaxCountedSubpaths) return nullptr;
  if (subpath >= m_counterSize) {
    const int size = subpath + 1;
    int* counters = new (std::nothrow) int[static_cast<size_t>(size)]();
    int* totals = new (std::nothrow) int[static_cast<size_t>(size)]();
    if (!counters || !totals) {
      delete[] counters;
      delete[] totals;
      return nullptr;
    }
    if (m_counterSize > 0) {
      std::memcpy(counters, m_counters, sizeof(int) * static_cast<size_t>(m_counterSize));
      std::memcpy(totals, m_totals, sizeof(int) * static_cast<size_t>(m_counterSize));
    }
    delete[] m_counters;
    delete[] m_totals;
    m_counters = counters;
    m_totals = totals;
    m_counterSize = size;
  }
  return &m_counters[subpath];
}

bool CStrokeOutlineSource::Rewind() {
  ReleaseStroker();
  // m_counters restarts at zero while m_totals is kept, so pieces get the same numbers as in the
  // counting pass.
  if (m_counterSize > 0) std::memset(m_counters, 0, sizeof(int) * static_cast<size_t>(m_counterSize));
  m_batch = nullptr;
  m_left = 0;
  m_count = 0;
  m_movePending = false;
  m_lastSubpath = -1;
  m_lastClosed = false;
  m_ended = false;
  return m_input->Rewind();
}

int CStrokeOutlineSource::ReadRecord(PathSegment* out) {
  if (m_left <= 0) {
    if (!m_input->Next(&m_batch, &m_left) || !m_batch || m_left <= 0) {
      m_batch = nullptr;
      m_left = 0;
      return 0;
    }
  }
  *out = *m_batch++;
  --m_left;
  if (out->subpath != m_lastSubpath) {
    m_lastSubpath = out->subpath;
    CSubpathInfo* info = m_input->GetSubpathInfo();
    m_lastClosed = info && info->IsSubpathClosed(out->subpath);
  }
  return 1;
}

bool CStrokeOutlineSource::AddPoint(const DoublePoint& point, int subpath, bool closed) {
  if (m_count > 0 && SamePoint(m_points[m_count - 1], point)) return true;
  if (m_count >= 2 && IsStraightThrough(&m_points[m_count - 2], &m_points[m_count - 1], &point)) {
    // For (0,0), (5,0) and a new (9,0) the middle point is overwritten, leaving (0,0), (9,0).
    m_points[m_count - 1] = point;
    return true;
  }
  if (m_count >= m_capacity) {
    if (m_capacity > INT32_MAX - kStrokePointGrowth) return false;
    const int capacity = m_capacity + kStrokePointGrowth;
    auto* grown = new (std::nothrow) DoublePoint[static_cast<size_t>(capacity)];
    if (!grown) return false;
    CopyPoints(grown, m_points, m_count);
    delete[] m_points;
    m_points = grown;
    m_capacity = capacity;
  }
  if (m_count == 0) {
    m_polySubpath = subpath;
    m_polyClosed = closed;
  }
  m_points[m_count++] = point;
  return true;
}

bool CStrokeOutlineSource::StrokePolyline(bool closed) {
  int c = 1, t = 1;
  if (int* counter = CounterOf(m_polySubpath)) {
    c = ++*counter;
    t = m_totals[m_polySubpath];
  }
  int startEntry, endEntry;
  // A closed subpath has no ends of its own, so pieces cut from it take the dash entries.
  if (m_polyClosed) {
    startEntry = kEndDashStart;
    endEntry = kEndDashEnd;
  } else {
    // With t = 3, piece 1 gets the subpath start and a dash end, piece 2 two dash entries, and
    // piece 3 a dash start and the subpath end; a single piece gets both subpath entries.
    startEntry = c == 1 ? kEndSubpathStart : kEndDashStart;
    endEntry = c == t ? kEndSubpathEnd : kEndDashEnd;
  }
  if (closed) {
    while (m_count > 1 && SamePoint(m_points[m_count - 1], m_points[0])) --m_count;
  }
  // The stroker reads m_points until it is released, before any new point arrives.
  m_stroker = CreateStroker(m_points, m_count, m_polySubpath, closed, &m_style, startEntry,
                            endEntry, m_matrix);
  // Resets the count but not the points, which the stroker still reads.
  m_count = 0;
  if (!m_stroker) return false;
  if (!m_stroker->Rewind()) {
    ReleaseStroker();
    return false;
  }
  return true;
}

bool CStrokeOutlineSource::Next(const PathSegment** records, int* count) {
  *records = nullptr;
  *count = 0;
  for (;;) {
    if (m_stroker) {
      // The records belong to the stroker, so the caller must use them before it calls Next or
      // Rewind again.
      if (m_stroker->Next(records, count)) return true;
      ReleaseStroker();
    }
    if (m_ended) return false;
    if (m_movePending) {
      m_movePending = false;
      if (!AddPoint(m_movePoint, m_moveSubpath, m_lastClosed)) break;
    }
    bool stroke = false, closed = false, failed = false;
    while (!stroke && !failed) {
      PathSegment r;
      if (!ReadRecord(&r)) {
        m_ended = true;
        if (m_count == 0) return false;
        stroke = true;
        break;
      }
      switch (r.type) {
        case kSegMoveTo:
          if (m_count == 1) m_count = 0;
          if (m_count > 1) {
            // This point opens the next polyline, but storing it now would disturb the points
            // about to be stroked, so it waits until the stroker is released.
            m_movePoint = r.end;
            m_moveSubpath = r.subpath;
            m_movePending = true;
            stroke = true;
          } else {
            failed = !AddPoint(r.end, r.subpath, m_lastClosed);
          }
          break;
        case kSegLineTo:
          failed = !AddPoint(r.end, r.subpath, m_lastClosed);
          break;
        case kSegClose:
          ClosePolygonPoints(m_points, &m_count);
          if (m_count >= 2) {
            // A close that leaves two points is stroked as an open line; fewer draw nothing.
            closed = m_count > 2;
            stroke = true;
          } else {
            m_count = 0;
          }
          break;
        default:  // curves: the input must be flattened
          failed = true;
          break;
      }
    }
    if (failed || !StrokePolyline(closed)) break;
  }
  // A failure ends the stream.
  m_ended = true;
  m_count = 0;
  m_movePending = false;
  return false;
}
