/*
 * Wraps path sources in stages that rewrite or drop records as they are read, and replays a source
 * into a builder. Next pulls input through a CRecordReader, which splits batches, so a stage hands
 * out one record per call. A mapped arc becomes several cubics, which wait in a queue over the
 * following calls. Rewind must start a reading, since it clears the reader and the state carried
 * between records. Bounds come from the same replay, with a builder that collects points.
 */
#include "imaging/draw/PathStages.h"

#include <cmath>
#include <cstring>
#include <new>

#include "imaging/filters/AffineMatrix.h"
#include "imaging/draw/Flatten.h"

void AddRefPathSource(CPathSource* source) {
  if (source) ++source->GetRefBase()->m_refCount;
}

void ReleasePathSource(CPathSource* source) {
  if (!source) return;
  CPathRefBase* base = source->GetRefBase();
  if (--base->m_refCount == 0) delete base;
}

namespace {

// Hands out an input's records one at a time.
class CRecordReader {
 public:
  void Reset() {
    m_batch = nullptr;
    m_left = 0;
  }
  // The next input record, or null at the end of the input.
  const PathSegment* Take(CPathSource* input) {
    // A new batch is fetched when the old one is used up, not before, so a returned record stays
    // readable until the next Take.
    if (m_left == 0) {
      if (!input->Next(&m_batch, &m_left) || m_left <= 0 || !m_batch) {
        Reset();
        return nullptr;
      }
    }
    --m_left;
    return m_batch++;
  }

 private:
  const PathSegment* m_batch = nullptr;
  int m_left = 0;
};

bool EndOfStream(const PathSegment** records, int* count) {
  *records = nullptr;
  *count = 0;
  return false;
}

class CTransformedPathSource : public CPathSourceBase {
 public:
  CTransformedPathSource(CPathSource* input, const double* matrix, bool takeOver)
      : m_input(AcquirePathSource(input, takeOver)) {
    CopyMatrix(m_matrix, matrix);
  }
  ~CTransformedPathSource() override { ReleasePathSource(m_input); }

  bool Rewind() override {
    // Records left from the old batch must go before the input is rewound, as that call ends their
    // validity.
    m_reader.Reset();
    m_queued = m_queuePos = 0;
    m_current = m_subpathStart = DoublePoint{0, 0};
    return m_input->Rewind();
  }
  bool Next(const PathSegment** records, int* count) override;
  bool IsEmpty() override { return m_input->IsEmpty(); }
  CSubpathInfo* GetSubpathInfo() override { return m_input->GetSubpathInfo(); }

 private:
  void Map(DoublePoint* p) const { TransformPoint(m_matrix, p); }
  // Queues the cubic pieces of an arc record; answers how many.
  int QueueArc(const PathSegment& arc);

  CPathSource* m_input;
  double m_matrix[9];
  CRecordReader m_reader;
  // Arc centres are worked out in the input's coordinates and the matrix is applied to the
  // resulting cubics; a mapped start point here would give the wrong ellipse.
  DoublePoint m_current{0, 0};       // unmapped
  DoublePoint m_subpathStart{0, 0};  // unmapped
  PathSegment m_record{};
  PathSegment m_queue[kArcMaxBezierPieces]{};
  int m_queued = 0;
  int m_queuePos = 0;
};

// Answers -1 when the arc has no centre, which makes Next emit a line, and 0 when the sweep gives
// no pieces. m_current must still hold the arc's start here, so Next moves it afterwards.
int CTransformedPathSource::QueueArc(const PathSegment& arc) {
  double theta, delta, unit[9];
  if (!ArcToCenter(&theta, &delta, unit, m_current, arc.end, arc.point1, arc.rotation,
                   arc.largeArc, arc.sweep)) {
    return -1;
  }
  DoublePoint pts[kArcMaxBezierPoints];
  const int pieces = ArcToBeziers(pts, theta, delta, unit);
  for (int i = 0; i < pieces; ++i) {
    PathSegment& r = m_queue[i];
    r = PathSegment{};
    r.type = kSegCubicTo;
    // There are four points per piece. The one at 4 * i is left out because a record starts where
    // the one before it ended: piece 1 takes points 5, 6 and 7.
    r.point1 = pts[4 * i + 1];
    r.point2 = pts[4 * i + 2];
    r.end = pts[4 * i + 3];
    Map(&r.point1);
    Map(&r.point2);
    Map(&r.end);
    r.subpath = arc.subpath;
    r.tag = arc.tag;
  }
  m_queued = pieces;
  m_queuePos = 0;
  return pieces;
}

bool CTransformedPathSource::Next(const PathSegment** records, int* count) {
  for (;;) {
    if (m_queuePos < m_queued) {
      *records = &m_queue[m_queuePos++];
      *count = 1;
      return true;
    }
    m_queued = m_queuePos = 0;
    const PathSegment* in = m_reader.Take(m_input);
    if (!in) return EndOfStream(records, count);
    m_record = *in;
    const DoublePoint end = in->end;
    switch (in->type) {
      case kSegMoveTo:
        m_subpathStart = end;
        Map(&m_record.end);
        break;
      case kSegLineTo:
        Map(&m_record.end);
        break;
      case kSegQuadTo:
        Map(&m_record.point1);
        Map(&m_record.end);
        break;
      case kSegCubicTo:
        Map(&m_record.point1);
        Map(&m_record.point2);
        Map(&m_record.end);
        break;
      case kSegArcTo: {
        int pieces = -1;
        // A radius of 0 makes the product 0, so radii (5, 0) skip the ellipse and pieces stays -1,
        // which leads to the line below.
        if (std::fabs(in->point1.x * in->point1.y) >= kGeomEpsilon) pieces = QueueArc(*in);
        m_current = end;
        if (pieces == 0) continue;  // a sweep too small to draw gives no record
        if (pieces > 0) continue;   // hand out the first piece
        // No usable ellipse: a straight line to the end.
        m_record = PathSegment{};
        m_record.type = kSegLineTo;
        m_record.end = end;
        m_record.subpath = in->subpath;
        m_record.tag = in->tag;
        Map(&m_record.end);
        break;
      }
      default:
        break;
    }
    m_current = in->type == kSegClose ? m_subpathStart : end;
    *records = &m_record;
    *count = 1;
    return true;
  }
}

class CSubpathFilterSource : public CPathSourceBase {
 public:
  explicit CSubpathFilterSource(CPathSource* input) : m_input(input) {}
  ~CSubpathFilterSource() override { ReleasePathSource(m_input); }

  bool Rewind() override {
    m_reader.Reset();
    m_lastSubpath = -1;
    m_excluded = false;
    return m_input->Rewind();
  }
  bool Next(const PathSegment** records, int* count) override {
    CSubpathInfo* info = m_input->GetSubpathInfo();
    while (const PathSegment* in = m_reader.Take(m_input)) {
      // Exclusion is looked up once per run of records with the same index. Starting from -1 makes
      // a first record with index 0 trigger the lookup.
      if (in->subpath != m_lastSubpath) {
        m_lastSubpath = in->subpath;
        m_excluded = info && info->IsSubpathExcluded(in->subpath);
      }
      if (m_excluded) continue;
      *records = in;
      *count = 1;
      return true;
    }
    return EndOfStream(records, count);
  }
  bool IsEmpty() override { return m_input->IsEmpty(); }
  CSubpathInfo* GetSubpathInfo() override { return m_input->GetSubpathInfo(); }

 private:
  CPathSource* m_input;
  CRecordReader m_reader;
  int m_lastSubpath = -1;
  bool m_excluded = false;
};

}  // namespace

CPathSource* TransformedPathSource(CPathSource* input, const double* matrix, bool takeOver) {
  if (!input) return nullptr;
  auto* stage = new (std::nothrow) CTransformedPathSource(input, matrix, takeOver);
  // When allocation fails the constructor has not run, so no reference was added; just the one
  // taken over is left to release.
  if (!stage && takeOver) ReleasePathSource(input);
  return stage;
}

CPathSource* PrepareFillSource(CPathSource* source, bool filterWanted) {
  // WrapSubpathFilter takes over this extra reference: the caller keeps its own on source and
  // releases the result separately, whether that is source or a stage.
  AddRefPathSource(source);
  return WrapSubpathFilter(source, filterWanted);
}

CPathSource* WrapSubpathFilter(CPathSource* source, bool filterWanted) {
  if (!filterWanted || !source) return source;
  CSubpathInfo* info = source->GetSubpathInfo();
  if (!info) return source;
  const int n = info->GetSubpathCount();
  for (int i = 0; i < n; ++i) {
    if (!info->IsSubpathExcluded(i)) continue;
    auto* stage = new (std::nothrow) CSubpathFilterSource(source);
    if (!stage) ReleasePathSource(source);
    return stage;
  }
  return source;
}

bool PlayPathSource(CPathBuilder* builder, CPathSource* source, const double* matrix) {
  if (!source) return true;
  if (!source->Rewind()) return false;
  DoublePoint start{0, 0};
  // True while the subpath has output that no line has yet brought back to start. Move (0, 0),
  // line (4, 0), line (4, 3), move (9, 9) sends LineTo (0, 0) before MoveTo (9, 9).
  bool drawn = false;
  const PathSegment* records;
  int count;
  while (source->Next(&records, &count)) {
    for (int i = 0; i < count; ++i) {
      const PathSegment& r = records[i];
      bool ok = true;
      switch (r.type) {
        case kSegMoveTo:
          if (drawn && !builder->LineTo(start, matrix)) return false;
          drawn = false;
          start = r.end;
          ok = builder->MoveTo(r.end, matrix);
          break;
        case kSegLineTo:
          ok = builder->LineTo(r.end, matrix);
          drawn = true;
          break;
        case kSegQuadTo:
          ok = builder->QuadTo(r.point1, r.end, matrix);
          drawn = true;
          break;
        case kSegCubicTo:
          ok = builder->CubicTo(r.point1, r.point2, r.end, matrix);
          drawn = true;
          break;
        case kSegArcTo:
          ok = builder->ArcTo(r.point1, r.rotation, r.largeArc, r.sweep, r.end, matrix);
          drawn = true;
          break;
        case kSegClose:
          ok = builder->LineTo(start, matrix);
          // The closing line is already out, so neither the next move nor the end adds a second.
          // start is kept, as segments that follow without a move begin there.
          drawn = false;
          break;
        default:
          break;
      }
      if (!ok) return false;
    }
  }
  return !drawn || builder->LineTo(start, matrix);
}

bool PlayPath(CPathBuilder* builder, CPathSource* source, const double* matrix) {
  return PlayPathSource(builder, source, matrix);
}

void CPathBoundsBuilder::Add(const DoublePoint& point) {
  DoublePoint p = point;
  TransformPoint(m_matrix, &p);
  // The first point replaces the initial zeros, so the origin is not pulled into the bounds:
  // mapped points (5, 5) and (8, 6) give (5, 5, 8, 6).
  if (!m_any) {
    m_bounds = DoubleRect{p.x, p.y, p.x, p.y};
    m_any = true;
  } else {
    ExtendBounds(&m_bounds, p);
  }
}

bool CPathBoundsBuilder::MoveTo(const DoublePoint& point, const double* matrix) {
  CPathBuilder::MoveTo(point, matrix);
  Add(point);
  return true;
}

bool CPathBoundsBuilder::LineTo(const DoublePoint& point, const double*) {
  // The base flattens curves from the current point, so without this a curve after a line would
  // start in the wrong place.
  SetCurrentPoint(point);
  Add(point);
  return true;
}

bool GetPathBounds(DoubleRect* out, CPathSource* source, const double* matrix) {
  CPathBoundsBuilder bounds(matrix);
  const bool ok = PlayPathSource(&bounds, source, matrix);
  // Written even when the replay fails, and then covers the points that arrived; a null source
  // gives zeros and true.
  if (out) *out = bounds.GetBounds();
  return ok;
}
