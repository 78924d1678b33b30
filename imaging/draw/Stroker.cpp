/*
 * Computes the outline of a polyline at half the pen width on both sides and writes it as builder
 * calls. Joins and line ends work in pairs: a Compute function fills a point array, and the
 * matching Emit function, given the same style, turns those points into lines, curves and arcs.
 * CStroker::Next runs NextOpen or NextClosed step by step; a step adds a cap, a join or a closing
 * part to m_buffer, which is then handed out as a batch. Rewind puts position and direction back
 * to the start of that walk.
 */
#include "imaging/draw/Stroker.h"

#include <cmath>
#include <new>

#include "imaging/filters/AffineMatrix.h"

// ---- Small vector helpers ------------------------------------------------------------

double VectorLength(const DoublePoint& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

double PointDistance(const DoublePoint& a, const DoublePoint& b) {
  return VectorLength(DoublePoint{b.x - a.x, b.y - a.y});
}

DoublePoint PointTowards(const DoublePoint& from, const DoublePoint& to, double distance) {
  const DoublePoint v{to.x - from.x, to.y - from.y};
  const double len = VectorLength(v);
  // Without a direction the start point is returned. The distance is not clamped: from (0,0)
  // towards (10,0), 4 gives (4,0) and 15 gives (15,0).
  if (len < kGeomEpsilon) return from;
  return DoublePoint{from.x + v.x * distance / len, from.y + v.y * distance / len};
}

DoublePoint RotateOffset(const DoublePoint& origin, const DoublePoint& offset, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return DoublePoint{origin.x + offset.x * c - offset.y * s, origin.y + offset.x * s + offset.y * c};
}

namespace {

constexpr double kHandleEpsilon = 0.00001;

DoublePoint Add(const DoublePoint& a, const DoublePoint& b) { return {a.x + b.x, a.y + b.y}; }
DoublePoint Sub(const DoublePoint& a, const DoublePoint& b) { return {a.x - b.x, a.y - b.y}; }
DoublePoint Mul(const DoublePoint& a, double f) { return {a.x * f, a.y * f}; }

// n(d) = (d.y, -d.x).
DoublePoint SideNormal(const DoublePoint& d) { return {d.y, -d.x}; }

// The points must differ, or this divides by zero; ComputeJoin checks the distances first.
DoublePoint UnitBetween(const DoublePoint& from, const DoublePoint& to) {
  const DoublePoint v = Sub(to, from);
  return Mul(v, 1.0 / VectorLength(v));
}

// A factor num/den that is 1 when the divisor is too small to trust.
double SafeRatio(double num, double den) { return den < kHandleEpsilon ? 1.0 : num / den; }

}  // namespace

// Finds the two cubic handles that round corner p between a and b. They lie on a line through p
// parallel to the chord between points a quarter of the way out, on opposite sides and equally far
// away, so the curve passes p without a kink. For a = (-4,0), p = (0,0), b = (0,4) the chord
// vector is (-1,-1) and the handles are about (-0.71,-0.71) and (0.71,0.71).
void RoundCorner(DoublePoint* handleIn, DoublePoint* handleOut, const DoublePoint& a,
                 const DoublePoint& p, const DoublePoint& b) {
  const DoublePoint a1 = Add(p, Mul(Sub(a, p), 0.25));
  const DoublePoint b1 = Add(p, Mul(Sub(b, p), 0.25));
  const DoublePoint v = Sub(a1, b1);
  const double len = VectorLength(v);
  const double da = PointDistance(a1, p), db = PointDistance(b1, p);
  const double fa = len < kHandleEpsilon ? 1.0 : da / len;
  const double fb = len < kHandleEpsilon ? 1.0 : db / len;
  const DoublePoint a2 = Add(p, Mul(v, fa));
  const DoublePoint b2 = Sub(p, Mul(v, fb));
  const double la = PointDistance(a2, p), lb = PointDistance(b2, p);
  const double m = (la + lb) / 2;
  *handleIn = Add(p, Mul(Sub(a2, p), SafeRatio(m, la)));
  *handleOut = Add(p, Mul(Sub(b2, p), SafeRatio(m, lb)));
}

// ---- Joins ---------------------------------------------------------------------------

void ComputeJoin(DoublePoint* out, int* outCount, int side, double h, const CStrokeStyle& style,
                 const DoublePoint* points, int vertex, int count) {
  *outCount = 0;
  if (!points || count <= 0 || vertex < 0 || vertex >= count) return;
  const DoublePoint& v = points[vertex];
  int prev = vertex == 0 ? count - 1 : vertex - 1;
  int next = vertex == count - 1 ? 0 : vertex + 1;
  // Swapping the neighbours walks the line backwards, which turns the normals round and so puts
  // the join on the other side.
  if (side < 0) std::swap(prev, next);
  out[0] = out[1] = v;
  const DoublePoint& p = points[prev];
  const DoublePoint& q = points[next];
  // A neighbour on top of the vertex gives no direction; the count stays 0 and EmitJoinAt skips
  // the join.
  if (PointDistance(p, v) < kGeomEpsilon || PointDistance(v, q) < kGeomEpsilon) return;

  const DoublePoint d1 = UnitBetween(p, v), d2 = UnitBetween(v, q);
  const DoublePoint n1 = SideNormal(d1), n2 = SideNormal(d2);
  const DoublePoint a = Add(v, Mul(n1, h)), b = Add(v, Mul(n2, h));
  switch (style.lineJoin) {
    case kJoinBevel:
      out[0] = a;
      out[1] = b;
      *outCount = 2;
      return;
    case kJoinRound:
      out[0] = a;
      // EmitJoin reads entries 0, 2 and 3; the radii in entry 2 are lengths, not a position.
      out[1] = v;
      out[2] = DoublePoint{h, h};
      out[3] = b;
      *outCount = 4;
      return;
    case kJoinMiter: {
      // c is positive on the inner side of the turn. There the limit is 0.01 h while j is at least
      // h, so with a positive h the inner side bevels.
      const double c = d1.x * -d2.y - d1.y * -d2.x;
      const double limit = c > 0 ? 0.01 * h : style.miterLimit * h;
      const double cosHalf = VectorLength(Add(d1, d2)) / 2;
      // A fold-back (cosHalf ~ 0) always bevels, so its tip is never computed; a
      // limit that is not a number bevels too.
      const double j = h / cosHalf;
      if (cosHalf < kGeomEpsilon || !(limit >= j)) {
        out[0] = a;
        out[1] = b;
        *outCount = 2;
        return;
      }
      const DoublePoint dir = Add(n1, n2);
      const double dirLen = VectorLength(dir);
      // For a right-angle turn from (1,0) to (0,1), cosHalf is 0.707 and j is 1.414 h, under the
      // default limit of 8 h; the normals (0,-1) and (1,0) add up to (1,-1), and the tip lands at
      // v + (h,-h).
      out[0] = dirLen < kGeomEpsilon ? a : Add(v, Mul(dir, j / dirLen));
      *outCount = 1;
      return;
    }
    default:
      return;
  }
}

bool EmitJoin(CPathBuilder* builder, const DoublePoint* points, int count,
              const CStrokeStyle& style, bool firstIsLine, const double* matrix) {
  if (count <= 0) return true;
  // The line to the first point also draws the straight offset edge from the previous join or cap;
  // a move starts a new contour instead.
  if (!(firstIsLine ? builder->LineTo(points[0], matrix) : builder->MoveTo(points[0], matrix)))
    return false;
  switch (style.lineJoin) {
    case kJoinMiter:
      for (int i = 1; i < count; ++i)
        if (!builder->LineTo(points[i], matrix)) return false;
      return true;
    case kJoinRound:
      if (count < 4) return true;
      return builder->ArcTo(points[2], 0, 0, 1, points[3], matrix);
    case kJoinBevel:
      if (count < 2) return true;
      return builder->LineTo(points[1], matrix);
    default:
      return true;
  }
}

// ---- Line ends -----------------------------------------------------------------------

namespace {

// One call of a line end after its first point (0, -1), in the local frame (units of H).
struct EndOp {
  char op;           // 'L' line to p[0]; 'B' cubic p[0], p[1] to p[2]; 'A' arc to p[0]
  DoublePoint p[3];
  double radius;     // arc radii (radius, radius)
  int large;
  int sweep;
};

constexpr int kMaxEndOps = 12;

class EndOps {
 public:
  void L(double x, double y) { Push({'L', {{x, y}, {0, 0}, {0, 0}}, 0, 0, 0}); }
  void B(DoublePoint c1, DoublePoint c2, DoublePoint e) { Push({'B', {c1, c2, e}, 0, 0, 0}); }
  void A(double r, int large, int sweep, double x, double y) {
    Push({'A', {{x, y}, {0, 0}, {0, 0}}, r, large, sweep});
  }
  int count = 0;
  EndOp ops[kMaxEndOps];

 private:
  void Push(const EndOp& op) {
    // Calls beyond kMaxEndOps are dropped; the longest shape, kCapDoubleArrow, makes 10.
    if (count < kMaxEndOps) ops[count++] = op;
  }
};

bool Near1(double f) { return std::fabs(f - 1.0) < kGeomEpsilon; }

// The calls of the line-end shape `kind` with length factor f1 and width factor f2.
void BuildEndOps(EndOps* o, int kind, double f1, double f2) {
  // Local x runs outward along the line and y across it. The caller has already placed (0,-1), one
  // edge of the stroke, and the shapes below finish at (0,1), the other edge, so the outline can
  // go on from there. An unknown kind adds no calls.
  switch (kind) {
    case kCapFlat:
      o->L(0, 1);
      break;
    case kCapSquare:
      if (Near1(f1) && Near1(f2)) {
        o->L(1, -1), o->L(1, 1), o->L(0, 1);
      } else {
        o->L(0, -f2), o->L(f1, -f2), o->L(f1, f2), o->L(0, f2), o->L(0, 1);
      }
      break;
    case kCapRound:
      if (Near1(f1) && Near1(f2)) {
        o->A(1, 0, 1, 0, 1);
      } else {
        // The arc radius is widthFactor; lengthFactor does no more here than help choose the
        // branch.
        o->L(0, -f2), o->A(f2, 1, 1, 0, f2), o->L(0, 1);
      }
      break;
    case kCapTriangle:
      o->L(0, -2 * f2), o->L(2 * f1, 0), o->L(0, 2 * f2), o->L(0, 1);
      break;
    case kCapBarbedArrow:
      o->L(-f1 / 2, -3 * f2 / 2), o->L(-f1 / 2, -2 * f2), o->L(2 * f1, 0);
      o->L(-f1 / 2, 2 * f2), o->L(-f1 / 2, 3 * f2 / 2), o->L(0, 1);
      break;
    case kCapCurvedArrow:
      o->L(0, -3 * f2 / 2);
      o->B({0, -3 * f2 / 2}, {f1, 0}, {2 * f1, 0});
      o->B({2 * f1, 0}, {f1, 0}, {0, 3 * f2 / 2});
      o->L(0, 1);
      break;
    case kCapPointed:
      o->L(0, -3 * f2 / 2), o->L(f1 / 2, -3 * f2 / 2), o->L(f1 / 2, -3 * f2 / 2);
      o->L(2 * f1, 0), o->L(f1 / 2, 3 * f2 / 2), o->L(f1 / 2, 3 * f2 / 2);
      o->L(0, 3 * f2 / 2), o->L(0, 1);
      break;
    case kCapSweptArrow:
      o->L(0, -1), o->L(0, -f2 / 2);
      o->B({2 * f1, -3 * f2 / 2}, {3 * f1 / 2, -5 * f2 / 2}, {f1 / 2, -3 * f2});
      o->B({5 * f1 / 2, -3 * f2}, {3 * f1, -3 * f2 / 2}, {3 * f1 / 2, -f2 / 2});
      o->B({3 * f1, -3 * f2 / 2}, {11 * f1 / 2, 0}, {11 * f1 / 2, 0});
      o->B({11 * f1 / 2, 0}, {3 * f1, 3 * f2 / 2}, {3 * f1 / 2, f2 / 2});
      o->B({3 * f1, 3 * f2 / 2}, {5 * f1 / 2, 3 * f2}, {f1 / 2, 3 * f2});
      o->B({3 * f1 / 2, 5 * f2 / 2}, {2 * f1, 3 * f2 / 2}, {0, f2 / 2});
      o->L(0, 1);
      break;
    case kCapLeaf:
      o->L(0, -f2 / 2);
      o->B({f1 / 2, -f2}, {3 * f1 / 2, -f2}, {2 * f1, 0});
      o->B({3 * f1 / 2, f2}, {f1 / 2, f2}, {0, f2 / 2});
      o->L(0, 1);
      break;
    case kCapNarrowTriangle:
      o->L(0, -3 * f2 / 4), o->L(2 * f1, 0), o->L(0, 3 * f2 / 4), o->L(0, 1);
      break;
    case kCapDoubleArrow:
      o->L(0, -2 * f2);
      o->B({f1 / 2, -2 * f2}, {f1 / 2, -f2 / 2}, {f1 / 2, -f2 / 2});
      o->L(2 * f1, -3 * f2 / 2), o->L(3 * f1 / 2, -f2 / 2), o->L(3 * f1, 0);
      o->L(3 * f1 / 2, f2 / 2), o->L(2 * f1, 3 * f2 / 2), o->L(f1 / 2, f2 / 2);
      o->B({f1 / 2, f2 / 2}, {f1 / 2, 2 * f2}, {0, 2 * f2});
      o->L(0, 1);
      break;
    case kCapNotchedArrow:
      o->L(0, -f2 / 2), o->L(3 * f1 / 2, -3 * f2 / 2), o->L(f1, -f2 / 2);
      o->L(5 * f1 / 2, 0), o->L(f1, f2 / 2), o->L(3 * f1 / 2, 3 * f2 / 2);
      o->L(0, f2 / 2), o->L(0, 1);
      break;
    case kCapBall:
      // The radius is lengthFactor, and widthFactor is not used.
      o->A(f1, 1, 1, 0, 1);
      break;
    case kCapRoundedNotchedArrow: {
      // The notched arrow's two barbs and tip, each rounded between its neighbours.
      const DoublePoint corners[3][3] = {
          {{0, -f2 / 2}, {3 * f1 / 2, -3 * f2 / 2}, {f1, -f2 / 2}},
          {{f1, -f2 / 2}, {5 * f1 / 2, 0}, {f1, f2 / 2}},
          {{f1, f2 / 2}, {3 * f1 / 2, 3 * f2 / 2}, {0, f2 / 2}},
      };
      o->L(0, -f2 / 2);
      // Neighbouring corners share an end point, so the pen already stands at c[0]; two cubics
      // then run from c[0] to c[1] and from c[1] to c[2].
      for (const auto& c : corners) {
        DoublePoint kin, kout;
        RoundCorner(&kin, &kout, c[0], c[1], c[2]);
        o->B(c[0], kin, c[1]);
        o->B(kout, c[2], c[2]);
      }
      o->L(0, 1);
      break;
    }
    default:
      break;
  }
}

const LineEndEntry& EntryOf(const CStrokeStyle& style, int entry) {
  // ComputeLineEnd and EmitLineEnd both look the entry up here, so an index out of range falls
  // back to entry 0 in both and their shapes agree.
  return style.lineEnds[entry >= 0 && entry < kLineEndEntries ? entry : 0];
}

}  // namespace

void ComputeLineEnd(DoublePoint* out, int* outCount, double h, const CStrokeStyle& style,
                    int entry, const DoublePoint* points, int vertex, int count) {
  *outCount = 0;
  // out needs room for the largest shape: kCapSweptArrow fills 22 points.
  if (!points || count < 2) return;
  int neighbour;
  if (vertex == 0) {
    neighbour = 1;
  } else if (vertex == count - 1) {
    neighbour = count - 2;
  } else {
    return;
  }
  const DoublePoint& v = points[vertex];
  const DoublePoint& n = points[neighbour];
  // The angle points away from the line. For (0,0) to (10,0) with h = 2 and a square cap with
  // factors 1, the end gives (10,-2), (12,-2), (12,2), (10,2), and the start, turned by half a
  // circle, gives (0,2), (-2,2), (-2,-2), (0,-2).
  const double angle = std::atan2(v.y - n.y, v.x - n.x);
  auto map = [&](const DoublePoint& local) {
    return RotateOffset(v, DoublePoint{local.x * h, local.y * h}, angle);
  };

  const LineEndEntry& e = EntryOf(style, entry);
  EndOps ops;
  BuildEndOps(&ops, e.kind, e.lengthFactor, e.widthFactor);
  int k = 0;
  out[k++] = map(DoublePoint{0, -1});
  for (int i = 0; i < ops.count; ++i) {
    const EndOp& op = ops.ops[i];
    switch (op.op) {
      case 'L':
        out[k++] = map(op.p[0]);
        break;
      case 'B':
        for (const auto& p : op.p) out[k++] = map(p);
        break;
      case 'A':
        out[k++] = DoublePoint{op.radius * h, op.radius * h};
        out[k++] = map(op.p[0]);
        break;
    }
  }
  *outCount = k;
}

bool EmitLineEnd(CPathBuilder* builder, const DoublePoint* points, int count,
                 const CStrokeStyle& style, int entry, bool firstIsLine, const double* matrix) {
  if (count <= 0) return true;
  if (!(firstIsLine ? builder->LineTo(points[0], matrix) : builder->MoveTo(points[0], matrix)))
    return false;
  const LineEndEntry& e = EntryOf(style, entry);
  EndOps ops;
  // The shape is built again because the point array does not say which points are lines, cubics
  // or arcs, nor does it hold the arc flags; style and entry must match those given to
  // ComputeLineEnd.
  BuildEndOps(&ops, e.kind, e.lengthFactor, e.widthFactor);
  int k = 1;
  for (int i = 0; i < ops.count; ++i) {
    const EndOp& op = ops.ops[i];
    const int need = op.op == 'B' ? 3 : op.op == 'A' ? 2 : 1;
    if (k + need > count) return true;  // fewer points than the shape: stop short
    bool ok = true;
    if (op.op == 'L') ok = builder->LineTo(points[k], matrix);
    if (op.op == 'B') ok = builder->CubicTo(points[k], points[k + 1], points[k + 2], matrix);
    if (op.op == 'A') ok = builder->ArcTo(points[k], 0, op.large, op.sweep, points[k + 1], matrix);
    if (!ok) return false;
    k += need;
  }
  return true;
}

// ---- The stroker ---------------------------------------------------------------------

CStroker* CreateStroker(const DoublePoint* points, int count, int subpath, bool closed,
                        const CStrokeStyle* style, int startEntry, int endEntry,
                        const double* matrix) {
  if (!style) return nullptr;
  auto* s = new (std::nothrow) CStroker();
  if (!s) return nullptr;
  if (!s->m_buffer.SetCapacity(kStrokerBufferRecords)) {
    delete s;
    return nullptr;
  }
  // points and style are kept by pointer and must outlive the stroker; the matrix is copied.
  s->m_points = points;
  s->m_count = points ? count : 0;
  s->m_subpath = subpath;
  s->m_closed = closed;
  s->m_style = style;
  s->m_startEntry = startEntry >= 0 && startEntry < kLineEndEntries ? startEntry : kEndSubpathStart;
  s->m_endEntry = endEntry >= 0 && endEntry < kLineEndEntries ? endEntry : kEndSubpathEnd;
  if (matrix) {
    CopyMatrix(s->m_matrixCopy, matrix);
    s->m_matrix = MatrixOrNull(s->m_matrixCopy);
  } else {
    SetIdentityMatrix(s->m_matrixCopy);
  }
  return s;
}

double CStroker::HalfWidth() const { return m_style->penWidth / 2; }

bool CStroker::Rewind() {
  if (m_buffer.GetCapacity() == 0 && !m_buffer.SetCapacity(kStrokerBufferRecords)) return false;
  m_buffer.Clear();
  m_buffer.SetSubpathIndex(m_subpath);
  m_buffer.SetHighestSubpath(m_subpath);
  m_buffer.SetClosed(m_closed);
  m_position = 0;
  m_direction = 1;
  m_contourOpen = false;
  return true;
}

bool CStroker::Next(const PathSegment** records, int* count) {
  *records = nullptr;
  *count = 0;
  // A pen width that is not a finite number has no outline.
  if (!std::isfinite(HalfWidth())) return false;
  for (;;) {
    // A step may draw nothing, such as a join on coinciding points, so steps run until something
    // is recorded or the walk ends.
    if (m_buffer.GetCount() > 0) return m_buffer.Next(records, count);
    m_buffer.Clear();
    if (!(m_closed ? NextClosed() : NextOpen())) return false;
  }
}

void CStroker::EmitJoinAt(int vertex, int side, bool firstIsLine) {
  int n = 0;
  ComputeJoin(m_scratch, &n, side, HalfWidth(), *m_style, m_points, vertex, m_count);
  if (n == 0) return;
  // The first point of a contour is always a move, even when the joins before it
  // were degenerate and drew nothing.
  EmitJoin(&m_buffer, m_scratch, n, *m_style, firstIsLine && m_contourOpen, m_matrix);
  if (!m_contourOpen) m_savedFirst = m_scratch[0];
  m_contourOpen = true;
}

bool CStroker::NextOpen() {
  const int n = m_count;
  if (n < 2) return false;
  int k = 0;
  // With 4 points the steps are start cap, joins 1 and 2 on one side, end cap, joins 2 and 1 on
  // the other side, then close; with 2 points they are cap, cap, close.
  if (m_direction > 0) {
    if (m_position == 0) {
      ComputeLineEnd(m_scratch, &k, HalfWidth(), *m_style, m_startEntry, m_points, 0, n);
      EmitLineEnd(&m_buffer, m_scratch, k, *m_style, m_startEntry, false, m_matrix);
      m_contourOpen = true;
      m_position = 1;
    } else if (m_position <= n - 2) {
      EmitJoinAt(m_position++, +1, true);
    } else {
      ComputeLineEnd(m_scratch, &k, HalfWidth(), *m_style, m_endEntry, m_points, n - 1, n);
      EmitLineEnd(&m_buffer, m_scratch, k, *m_style, m_endEntry, true, m_matrix);
      m_direction = -1;
      m_position = n - 2;
    }
    return true;
  }
  if (m_position >= 1) {
    EmitJoinAt(m_position--, -1, true);
    return true;
  }
  if (m_position == 0) {
    // The start cap began on this side, so closing draws the last edge back to it.
    m_buffer.ClosePath(m_matrix);
    m_position = -1;
    return true;
  }
  return false;
}

bool CStroker::NextClosed() {
  const int n = m_count;
  if (n < 3) return false;
  // Draws two contours: joins 0 to n-1 on one side, then n-1 to 0 on the other. They run in
  // opposite directions, so under the nonzero rule the inside of the ring stays empty.
  if (m_direction > 0) {
    if (m_position < n) {
      EmitJoinAt(m_position++, +1, true);
    } else {
      // Back to the outer contour's first point, without a close record.
      if (m_contourOpen) m_buffer.LineTo(m_savedFirst, m_matrix);
      m_direction = -1;
      m_position = n - 1;
      // Makes the next join begin with a move, which starts the second contour.
      m_contourOpen = false;
    }
    return true;
  }
  if (m_position < 0) return false;
  EmitJoinAt(m_position--, -1, true);
  // Closes after the join at vertex 0, unless no join of this contour drew anything.
  if (m_position < 0 && m_contourOpen) m_buffer.ClosePath(m_matrix);
  return true;
}
