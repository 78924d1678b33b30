/*
 * Stores drawing calls as linked lists of subpaths and segments, and replays them as a stream of
 * records. The four segment calls allocate a node and hand it to AppendSegment, which starts it at
 * the current point and moves that point to the node's end. MoveTo and ClosePath work on the
 * current point and the subpath's start. CPathIterator only follows the links, so it needs the
 * path alive but never changes it. The factories at the end build closed outlines through the same
 * calls and hand the caller the one reference.
 */
#include "imaging/draw/VectorPath.h"

#include <algorithm>
#include <cmath>
#include <new>

// ---- CVectorPath --------------------------------------------------------------------

CVectorPath* CreateVectorPath() { return new (std::nothrow) CVectorPath(); }

// Each next pointer is read before its block is deleted, and a subpath's nodes go before the
// record that leads to them.
CVectorPath::~CVectorPath() {
  SubpathRecord* sub = m_first;
  while (sub) {
    SegmentNode* node = sub->first;
    while (node) {
      SegmentNode* next = node->next;
      delete node;
      node = next;
    }
    SubpathRecord* next = sub->next;
    delete sub;
    sub = next;
  }
}

// The count starts at 1 for the creator. CVectorPathRef adds a reference of its own, so wrapping a
// new path does not use up the creator's.
void CVectorPath::Release() {
  if (--m_refCount == 0) delete this;
}

// Links an empty record at the tail and makes it current. Setting m_start and m_point is left to
// the caller; on a failed allocation nothing has changed.
bool CVectorPath::StartSubpath() {
  auto* sub = new (std::nothrow) SubpathRecord();
  if (!sub) return false;
  sub->index = m_subpathCount;
  sub->prev = m_last;
  if (m_last) m_last->next = sub;
  else m_first = sub;
  m_last = sub;
  m_current = sub;
  ++m_subpathCount;
  return true;
}

bool CVectorPath::MoveTo(const DoublePoint& point, const double*) {
  // An empty current subpath is reused, so only the last subpath can be empty.
  if (!m_current || m_current->segmentCount != 0) {
    if (!StartSubpath()) return false;
  }
  // No node is made here: the point reaches the list only as the start of the next segment, so of
  // two moves in a row the later one counts.
  m_start = point;
  m_point = point;
  return true;
}

// Takes ownership of the node. Null stands for a failed allocation in the calling method, which is
// why those methods pass their pointer on unchecked.
bool CVectorPath::AppendSegment(SegmentNode* node) {
  if (!node) return false;
  // A segment may come before any MoveTo; it then starts at m_point, initially (0, 0), and that
  // point also becomes the one ClosePath returns to.
  if (!m_current) {
    if (!StartSubpath()) {
      delete node;
      return false;
    }
    m_start = m_point;
  }
  node->start = m_point;
  node->prev = m_current->last;
  if (m_current->last) m_current->last->next = node;
  else m_current->first = node;
  m_current->last = node;
  ++m_current->segmentCount;
  m_current->flag = 1;
  m_point = node->end;
  return true;
}

bool CVectorPath::LineTo(const DoublePoint& point, const double*) {
  auto* node = new (std::nothrow) SegmentNode();
  if (node) {
    node->kind = kNodeLine;
    node->end = point;
  }
  return AppendSegment(node);
}

bool CVectorPath::QuadTo(const DoublePoint& control, const DoublePoint& end, const double*) {
  auto* node = new (std::nothrow) SegmentNode();
  if (node) {
    node->kind = kNodeQuad;
    node->point1 = control;
    node->end = end;
  }
  return AppendSegment(node);
}

bool CVectorPath::CubicTo(const DoublePoint& control1, const DoublePoint& control2,
                          const DoublePoint& end, const double*) {
  auto* node = new (std::nothrow) SegmentNode();
  if (node) {
    node->kind = kNodeCubic;
    node->point1 = control1;
    node->point2 = control2;
    node->end = end;
  }
  return AppendSegment(node);
}

bool CVectorPath::ArcTo(const DoublePoint& radii, double rotation, int largeArc, int sweep,
                        const DoublePoint& end, const double*) {
  auto* node = new (std::nothrow) SegmentNode();
  if (node) {
    node->kind = kNodeArc;
    node->point1 = radii;
    node->rotation = rotation;
    node->largeArc = largeArc;
    node->sweep = sweep;
    node->end = end;
  }
  return AppendSegment(node);
}

// Sets the flag and adds a line back to the start only when the gap reaches kGeomEpsilon on either
// axis. Start (0, 0) and current point (0, 5) give a line; equal points give none.
bool CVectorPath::ClosePath(const double* matrix) {
  if (!m_current) return false;
  m_current->closed = true;
  if (std::fabs(m_point.x - m_start.x) >= kGeomEpsilon ||
      std::fabs(m_point.y - m_start.y) >= kGeomEpsilon) {
    if (!LineTo(m_start, matrix)) return false;
  }
  m_point = m_start;
  return true;
}

// ---- Subpath queries ------------------------------------------------------------------

SubpathRecord* GetSubpath(CVectorPath* path, int index) {
  if (!path || index < 0 || index >= path->GetSubpathCount()) return nullptr;
  SubpathRecord* sub = path->GetFirstSubpath();
  while (sub && index-- > 0) sub = sub->next;
  return sub;
}

// Wider than the iterator's test: a subpath whose ends merely meet counts as closed here, yet Next
// emits a close record only for the flag.
bool IsSubpathClosed(const SubpathRecord* subpath) {
  if (!subpath) return false;
  if (subpath->closed) return true;
  if (!subpath->first) return false;
  return PointsEqual(&subpath->first->start, &subpath->last->end);
}

// ---- CPathIterator --------------------------------------------------------------------

CPathSource* CPathIterator::Create(CVectorPath* path) {
  // The scan happens once, so IsEmpty keeps this answer even if the path grows afterwards.
  auto* it = new (std::nothrow) CPathIterator(path);
  if (!it) return nullptr;
  // Emptiness is known once: read the stream through and start again.
  it->Rewind();
  const PathSegment* records;
  int count;
  while (it->Next(&records, &count)) {
    if (records[0].type >= kSegMoveTo && records[0].type <= kSegClose) it->m_empty = false;
  }
  // The scan has left the position at the end of the stream.
  it->Rewind();
  return it;
}

bool CPathIterator::Rewind() {
  m_subpath = m_path ? m_path->GetFirstSubpath() : nullptr;
  m_node = m_subpath ? m_subpath->first : nullptr;
  m_closePending = false;
  m_atSubpathStart = m_node != nullptr;
  m_index = 0;
  return true;
}

// Each call yields one of three things: a pending close, the move that opens a subpath, or the
// next node. A rectangle from CreateRectPath with sides of nonzero length reads as a move, four
// lines and a close, six records. The result points into m_record, so the next call overwrites it.
bool CPathIterator::Next(const PathSegment** records, int* count) {
  m_record = PathSegment{};
  if (m_closePending) {
    m_closePending = false;
    m_record.type = kSegClose;
    m_record.subpath = m_index;
  } else {
    if (!m_node) {
      m_subpath = m_subpath ? m_subpath->next : nullptr;
      if (m_subpath) {
        m_node = m_subpath->first;
        ++m_index;
      } else {
        m_index = -1;
      }
      // Reached with a null node when the list has run out or its last subpath is empty. Either
      // way the stream ends, and further calls return false again.
      if (!m_node) {
        *records = nullptr;
        *count = 0;
        return false;
      }
      m_atSubpathStart = true;
    }
    m_record.subpath = m_index;
    if (m_atSubpathStart) {
      m_atSubpathStart = false;
      m_record.type = kSegMoveTo;
      m_record.end = m_node->start;
    } else {
      const SegmentNode* node = m_node;
      // Noted while the last node is still at hand; the next call then emits the close under the
      // same index, before moving to another subpath.
      if (!node->next && m_subpath->closed) m_closePending = true;
      switch (node->kind) {
        case kNodeLine: m_record.type = kSegLineTo; break;
        case kNodeQuad: m_record.type = kSegQuadTo; break;
        case kNodeCubic: m_record.type = kSegCubicTo; break;
        default: m_record.type = kSegArcTo; break;
      }
      m_record.point1 = node->point1;
      m_record.point2 = node->point2;
      m_record.rotation = node->rotation;
      m_record.sweep = node->sweep;
      m_record.largeArc = node->largeArc;
      m_record.end = node->end;
      m_node = node->next;
    }
  }
  *records = &m_record;
  *count = 1;
  return true;
}

int CPathIterator::GetSubpathCount() { return m_path ? m_path->GetSubpathCount() : 0; }

// The leading :: is needed because the member of the same name hides the free function.
bool CPathIterator::IsSubpathClosed(int index) { return ::IsSubpathClosed(GetSubpath(m_path, index)); }

// ---- Factories ------------------------------------------------------------------------

CVectorPath* CreateRectPath(double left, double top, double right, double bottom) {
  CVectorPath* path = CreateVectorPath();
  if (!path) return nullptr;
  path->BeginPath();
  path->MoveTo({left, top}, nullptr);
  path->LineTo({right, top}, nullptr);
  path->LineTo({right, bottom}, nullptr);
  // The left side is not drawn here: ClosePath adds it, unless the height is below the tolerance
  // and this corner already meets the start.
  path->LineTo({left, bottom}, nullptr);
  path->ClosePath(nullptr);
  path->EndPath();
  return path;
}

CVectorPath* CreateRoundRectPath(double left, double top, double right, double bottom, double rx,
                                 double ry) {
  if (rx < 0 || ry < 0 || left > right || top > bottom) return nullptr;
  CVectorPath* path = CreateVectorPath();
  if (!path) return nullptr;
  if (std::fabs(right - left) < kGeomEpsilon || std::fabs(bottom - top) < kGeomEpsilon) return path;

  const double halfW = (right - left) * 0.5, halfH = (bottom - top) * 0.5;
  // For a 100 by 40 box with both radii 30, ry drops to 20 and rx stays 30. The vertical sides
  // then have no straight part, and the tests below against halfW and halfH skip such zero-length
  // lines.
  rx = std::min(rx, halfW);
  ry = std::min(ry, halfH);
  const bool rounded = rx > 0 && ry > 0;
  const DoublePoint radii{rx, ry};
  auto corner = [&](const DoublePoint& end) {
    if (rounded) path->ArcTo(radii, 0, 0, 1, end, nullptr);
    else path->LineTo(end, nullptr);
  };

  path->BeginPath();
  path->MoveTo({left + rx, top}, nullptr);
  if (rx < halfW) path->LineTo({right - rx, top}, nullptr);
  if (rounded) path->ArcTo(radii, 0, 0, 1, {right, top + ry}, nullptr);
  if (ry < halfH) path->LineTo({right, bottom - ry}, nullptr);
  corner({right - rx, bottom});
  if (rx < halfW) path->LineTo({left + rx, bottom}, nullptr);
  corner({left, bottom - ry});
  if (ry < halfH) path->LineTo({left, top + ry}, nullptr);
  if (rounded) path->ArcTo(radii, 0, 0, 1, {left + rx, top}, nullptr);
  // With rounded corners the last arc already ends on the start, so this sets the flag without
  // adding a line.
  path->ClosePath(nullptr);
  path->EndPath();
  return path;
}
