// The stroke pipeline: from a path and a stroke style to one path source yielding
// the outline to fill with the nonzero rule.
//
//   path -> CFlattenSource -> [thin stroke: the centre lines as they are]
//                          -> [CDashSource] -> CStrokeOutlineSource
//
// CStrokeOutlineSource collects each polyline of its (flattened) input, merging
// repeated points and straight runs as they arrive, and hands out the outline a
// CStroker draws around it. It reads its input twice: once when it is made, to count
// the polylines of each subpath, so that the first and last piece of an open subpath
// get the subpath's own line ends and the pieces between them the dash ends.
//
// Not here: painting the outline (coverage regions and brushes do that).
#pragma once

#include "imaging/draw/StrokeStyle.h"
#include "imaging/draw/Stroker.h"
#include "imaging/draw/PathSource.h"

constexpr int kStrokeTypeOutline = 1;
constexpr int kStrokeTypeThin2 = 2;
constexpr int kStrokeTypeThin = 3;
// The point array of a polyline grows by this many points.
constexpr int kStrokePointGrowth = 100;

// A stroke that is drawn as its centre line: no dash pattern, a pen of at most 1,
// an identity matrix (or a pen in device pixels) and antialiasing level exactly 1.
bool IsHairlineStroke(const CStrokeStyle& style, const double* matrix, int antialiasLevel);

// The outline source of path under style (type 2 or 3: the flattened centre lines).
// matrix (null = identity) measures the flatness and travels with the outline's
// records. Null when memory is exhausted; a taken-over path is then released.
CPathSource* CreateStrokeSource(CPathSource* path, int type, const CStrokeStyle& style,
                                const double* matrix, double tolerance, int antialiasLevel,
                                bool takeOver);

// Drops the closing repeats and the straight-through vertices at the seam of a
// closed polygon (equal = within 1e-6 in x and y).
void ClosePolygonPoints(DoublePoint* points, int* count);

class CStrokeOutlineSource : public CPathSourceBase {
 public:
  ~CStrokeOutlineSource() override;

  bool Rewind() override;
  bool Next(const PathSegment** records, int* count) override;
  bool IsEmpty() override { return true; }
  CSubpathInfo* GetSubpathInfo() override { return m_input->GetSubpathInfo(); }

 private:
  friend CPathSource* CreateStrokeOutlineSource(CPathSource*, const CStrokeStyle&, const double*,
                                                int, bool);
  CStrokeOutlineSource(CPathSource* input, const CStrokeStyle& style, const double* matrix,
                       int antialiasLevel, bool takeOver);
  bool Init();

  // 1 a record, 0 the end of the input, -1 a failure of the input.
  int ReadRecord(PathSegment* out);
  bool AddPoint(const DoublePoint& point, int subpath, bool closed);
  // Makes the stroker of the collected points; false when memory is exhausted.
  bool StrokePolyline(bool closed);
  // The counter slot of a subpath, growing both arrays; null when that fails.
  int* CounterOf(int subpath);
  void ReleaseStroker();

  CPathSource* m_input;
  CStroker* m_stroker = nullptr;
  double m_matrixCopy[9];
  const double* m_matrix = nullptr;
  const PathSegment* m_batch = nullptr;
  int m_left = 0;
  DoublePoint* m_points = nullptr;
  int m_capacity = 0;
  int m_count = 0;
  int m_polySubpath = 0;
  bool m_polyClosed = false;
  DoublePoint m_movePoint{0, 0};
  int m_moveSubpath = 0;
  bool m_movePending = false;
  CStrokeStyle m_style;
  int m_lastSubpath = -1;
  bool m_lastClosed = false;
  bool m_ended = false;
  int* m_counters = nullptr;  // polylines stroked so far, per subpath
  int* m_totals = nullptr;    // polylines of the counting pass, per subpath
  int m_counterSize = 0;
};

// Made by CreateStrokeSource; exposed for callers that flatten themselves.
CPathSource* CreateStrokeOutlineSource(CPathSource* input, const CStrokeStyle& style,
                                       const double* matrix, int antialiasLevel, bool takeOver);
