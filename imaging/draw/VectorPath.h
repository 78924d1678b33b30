// CVectorPath: a reference-counted shape that stores the builder calls it receives,
// as subpaths of segment nodes; CPathIterator reads it back as a path source.
//
// A path only grows. Nodes and subpaths are separate heap blocks in linked lists and
// never move. The matrix arguments of the builder calls are ignored: the path stores
// what it receives.
//
// The iterator's stream: for each subpath a move to its first start, one record per
// node, and for a closed subpath a close record after the last node (the closing
// line that ClosePath added comes before it as an ordinary line).
#pragma once

#include <cstdint>

#include "imaging/draw/PathBuilder.h"
#include "imaging/draw/PathSource.h"

// Node kinds.
constexpr int kNodeLine = 0;
constexpr int kNodeQuad = 1;
constexpr int kNodeCubic = 2;
constexpr int kNodeArc = 3;

struct SegmentNode {
  DoublePoint point1{};  // control point, first control point or arc radii
  DoublePoint point2{};  // second control point
  double rotation = 0;   // arc: x-axis rotation in degrees
  int32_t sweep = 0;     // arc flags
  int32_t largeArc = 0;
  DoublePoint start{};   // the path's current point when the node was made
  DoublePoint end{};
  int kind = kNodeLine;
  SegmentNode* prev = nullptr;
  SegmentNode* next = nullptr;
};

struct SubpathRecord {
  SegmentNode* first = nullptr;
  SegmentNode* last = nullptr;
  SubpathRecord* prev = nullptr;
  SubpathRecord* next = nullptr;
  int index = 0;
  unsigned char flag = 1;
  int segmentCount = 0;
  bool closed = false;
};

class CVectorPath : public CPathBuilder {
 public:
  void AddRef() { ++m_refCount; }
  void Release();
  CPathBuilder* GetBuilder() { return this; }

  bool MoveTo(const DoublePoint& point, const double* matrix) override;
  bool LineTo(const DoublePoint& point, const double* matrix) override;
  bool QuadTo(const DoublePoint& control, const DoublePoint& end, const double* matrix) override;
  bool CubicTo(const DoublePoint& control1, const DoublePoint& control2, const DoublePoint& end,
               const double* matrix) override;
  bool ArcTo(const DoublePoint& radii, double rotation, int largeArc, int sweep,
             const DoublePoint& end, const double* matrix) override;
  bool ClosePath(const double* matrix) override;

  int GetSubpathCount() const { return m_subpathCount; }
  SubpathRecord* GetFirstSubpath() const { return m_first; }

 private:
  friend CVectorPath* CreateVectorPath();
  CVectorPath() = default;
  ~CVectorPath() override;
  CVectorPath(const CVectorPath&) = delete;
  CVectorPath& operator=(const CVectorPath&) = delete;

  bool StartSubpath();
  // Appends node (filled in but for start and links) to the current subpath.
  bool AppendSegment(SegmentNode* node);

  int m_refCount = 1;
  int m_subpathCount = 0;
  SubpathRecord* m_current = nullptr;
  SubpathRecord* m_first = nullptr;
  SubpathRecord* m_last = nullptr;
  DoublePoint m_start{0, 0};
  DoublePoint m_point{0, 0};
};

// A new, empty path with one reference, or null when memory is exhausted.
CVectorPath* CreateVectorPath();

// Holds one reference to a path.
class CVectorPathRef {
 public:
  CVectorPathRef() = default;
  explicit CVectorPathRef(CVectorPath* path) : m_path(path) {
    if (m_path) m_path->AddRef();
  }
  CVectorPathRef(const CVectorPathRef& other) : CVectorPathRef(other.m_path) {}
  CVectorPathRef& operator=(const CVectorPathRef& other) {
    if (other.m_path) other.m_path->AddRef();
    if (m_path) m_path->Release();
    m_path = other.m_path;
    return *this;
  }
  ~CVectorPathRef() {
    if (m_path) m_path->Release();
  }
  CVectorPath* Get() const { return m_path; }
  CVectorPath* operator->() const { return m_path; }

 private:
  CVectorPath* m_path = nullptr;
};

// Null when index is negative or not below the count.
SubpathRecord* GetSubpath(CVectorPath* path, int index);
// The closed flag, or a subpath whose last end meets its first start within 1e-6.
bool IsSubpathClosed(const SubpathRecord* subpath);

// Reads a CVectorPath one record per call. It holds a plain pointer: the path must
// outlive the iterator.
class CPathIterator : public CPathSourceBase, private CSubpathInfo {
 public:
  // Null when memory is exhausted. A null path reads as an empty stream.
  static CPathSource* Create(CVectorPath* path);

  bool Rewind() override;
  bool Next(const PathSegment** records, int* count) override;
  bool IsEmpty() override { return m_empty; }
  CSubpathInfo* GetSubpathInfo() override { return this; }

 private:
  explicit CPathIterator(CVectorPath* path) : m_path(path) {}

  int GetSubpathCount() override;
  bool IsSubpathClosed(int index) override;
  bool IsSubpathExcluded(int) override { return false; }

  CVectorPath* m_path;
  SubpathRecord* m_subpath = nullptr;
  SegmentNode* m_node = nullptr;
  bool m_closePending = false;
  bool m_atSubpathStart = false;
  int m_index = 0;
  bool m_empty = true;
  PathSegment m_record{};
};

// Rectangle outline: top-left, top-right, bottom-right, bottom-left, closed.
CVectorPath* CreateRectPath(double left, double top, double right, double bottom);
// Null for a negative radius or inverted sides; an empty path for a side shorter
// than 1e-6. Radii are clamped to half the sides; the outline runs clockwise on a
// y-down surface with quarter arcs (sweep 1) at the corners.
CVectorPath* CreateRoundRectPath(double left, double top, double right, double bottom, double rx,
                                 double ry);
