// CStroker: the outline of one stroked polyline, as a path source.
//
// An open polyline gives one closed contour: the start line end, the joins along one
// side walking forward, the end line end, the joins along the other side walking
// back, then a close. A closed polyline gives two contours running in opposite
// directions (outer without a close record, inner closed), so the nonzero fill
// covers the band between them.
//
// Geometry is in the polyline's own coordinates with H = half the pen width. The
// side normal of a unit direction d is n(d) = (d.y, -d.x); walking forward the
// outline runs at +H n. A line end uses a frame whose x axis points out of the line
// and whose y axis is x turned a quarter (x, y) -> (-y, x); local units are H.
//
// The stroker writes each piece (one join or line end, at most 11 records) into its
// own 20-record buffer and hands it out as one batch. It reads the caller's points
// without copying them: they must outlive it.
#pragma once

#include "imaging/draw/StrokeStyle.h"
#include "imaging/draw/PathBuilder.h"
#include "imaging/draw/PathSource.h"
#include "imaging/draw/SegmentBuffer.h"

constexpr int kStrokerBufferRecords = 20;
// Room for the points of any join or line end.
constexpr int kStrokerScratchPoints = 32;

class CStroker : public CPathSourceBase, private CSubpathInfo {
 public:
  bool Rewind() override;
  bool Next(const PathSegment** records, int* count) override;
  bool IsEmpty() override { return true; }
  CSubpathInfo* GetSubpathInfo() override { return this; }

 private:
  friend CStroker* CreateStroker(const DoublePoint*, int, int, bool, const CStrokeStyle*, int,
                                 int, const double*);
  CStroker() = default;

  int GetSubpathCount() override { return 1; }
  bool IsSubpathClosed(int) override { return m_closed; }
  bool IsSubpathExcluded(int) override { return false; }

  // One piece each; false when the walk is over.
  bool NextOpen();
  bool NextClosed();
  void EmitJoinAt(int vertex, int side, bool firstIsLine);
  double HalfWidth() const;

  int m_subpath = 0;
  bool m_closed = false;
  const CStrokeStyle* m_style = nullptr;
  double m_matrixCopy[9];
  const double* m_matrix = nullptr;
  const DoublePoint* m_points = nullptr;
  int m_count = 0;
  int m_position = 0;
  int m_direction = 1;
  bool m_contourOpen = false;    // a contour has had its first point
  DoublePoint m_savedFirst{0, 0};  // first point of the outer contour
  DoublePoint m_scratch[kStrokerScratchPoints];
  CSegmentBuffer m_buffer;
  int m_startEntry = kEndSubpathStart;
  int m_endEntry = kEndSubpathEnd;
};

// The stroker of count points; closed selects the two-contour form. style must
// outlive it; matrix (null = identity) is copied and only passed to the builder
// calls. Entries outside 0..3 count as 0 (start) and 1 (end). Null when memory is
// exhausted or style is null.
CStroker* CreateStroker(const DoublePoint* points, int count, int subpath, bool closed,
                        const CStrokeStyle* style, int startEntry, int endEntry,
                        const double* matrix);

// Join points at vertex of points[0..count) on side (+1 forward, -1 backward).
// Neighbours wrap around. *outCount 0 means no join (a neighbour within 1e-6, or an
// unknown join kind). Miter: 1 point (the tip) or 2 (the offset points); round: 4
// (offset point, vertex, radii (H, H), offset point); bevel: 2. out must hold 4.
void ComputeJoin(DoublePoint* out, int* outCount, int side, double halfWidth,
                 const CStrokeStyle& style, const DoublePoint* points, int vertex, int count);
bool EmitJoin(CPathBuilder* builder, const DoublePoint* points, int count,
              const CStrokeStyle& style, bool firstIsLine, const double* matrix);

// Line-end points at the first (vertex 0) or last (vertex count - 1) point, using
// lineEnds[entry]; any other vertex gives *outCount 0. out must hold
// kStrokerScratchPoints. Arc radii are stored as a point of their own.
void ComputeLineEnd(DoublePoint* out, int* outCount, double halfWidth, const CStrokeStyle& style,
                    int entry, const DoublePoint* points, int vertex, int count);
bool EmitLineEnd(CPathBuilder* builder, const DoublePoint* points, int count,
                 const CStrokeStyle& style, int entry, bool firstIsLine, const double* matrix);

double PointDistance(const DoublePoint& a, const DoublePoint& b);
double VectorLength(const DoublePoint& v);
// The point at distance from `from` towards `to` (from itself when they coincide).
DoublePoint PointTowards(const DoublePoint& from, const DoublePoint& to, double distance);
// origin + offset turned by angle (radians).
DoublePoint RotateOffset(const DoublePoint& origin, const DoublePoint& offset, double angle);
// Bezier handles rounding the corner p between a and b: both on the line through p
// parallel to the chord of the quarter points, at their mean distance from p.
void RoundCorner(DoublePoint* handleIn, DoublePoint* handleOut, const DoublePoint& a,
                 const DoublePoint& p, const DoublePoint& b);
