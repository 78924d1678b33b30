// Coverage regions: which pixels a shape covers and how much.
//
// A path is flattened and scan-converted into an edge table at n x n samples per
// pixel (n the antialiasing level); painting turns the table into spans for a sink,
// aliased by the fill rule at level 1, else antialiased by counting covered samples.
// Upright rectangles skip scan conversion and paint their fractional edges directly.
//
// Every edge table owns its rows, so drawing on several threads at once shares no
// state; the fill rule travels with the table rather than through a global.
#pragma once

#include <memory>
#include <vector>

#include "imaging/ops/SpanSink.h"
#include "imaging/ops/geometry.h"
#include "imaging/ops/pathsource.h"
#include "platform/base/wintypes.h"

constexpr int kFillNonZero = 0;
constexpr int kFillEvenOdd = 1;

constexpr int kRegionArea = 0;
constexpr int kRegionOutline = 1;
constexpr int kRegionThinArea = 2;
constexpr int kRegionHairline = 3;

struct EdgeCrossing {
  double x;  // sample units relative to the table's left
  int direction;  // 1 downwards, 0 upwards, 2 lone hairline pixel
};

class CEdgeTable {
 public:
  // rect in sample units (device pixels x level).
  CEdgeTable(const RECT& rect, int level, int fillRule);

  // Inserts the crossings of the segment a-b (sample units) inside the table's rows.
  void AddEdge(DoublePoint a, DoublePoint b);
  void InsertCrossing(int row, EdgeCrossing crossing);

  int left, top, right, bottom;
  int level;
  int fillRule;
  int mode = -1;
  int maxCrossings = 0;
  std::vector<std::vector<EdgeCrossing>> rows;  // bottom - top + 2 * level entries
};

// Paints a table: aliased for level 1, otherwise by counting covered samples.
void RenderEdgeTable(const CEdgeTable& table, CSpanSink& sink, int filterType);

class CCoverageRegion {
 public:
  virtual ~CCoverageRegion() = default;
  virtual int GetKind() const = 0;
  virtual bool Render(CSpanSink& sink, int filterType) const = 0;
  virtual bool IsSimple() const = 0;
  virtual RECT GetBounds() const = 0;
  bool ContainsPixel(int x, int y) const {
    const RECT r{x, y, x + 1, y + 1};
    return IntersectsRect(r);
  }
  virtual void Offset(int dx, int dy) = 0;
  virtual bool IntersectsRect(const RECT& rect) const = 0;
};

class CEdgeTableRegion : public CCoverageRegion {
 public:
  explicit CEdgeTableRegion(std::unique_ptr<CEdgeTable> table) : m_table(std::move(table)) {}
  int GetKind() const override { return 0; }
  bool Render(CSpanSink& sink, int filterType) const override;
  bool IsSimple() const override { return false; }
  RECT GetBounds() const override;
  void Offset(int dx, int dy) override;
  bool IntersectsRect(const RECT&) const override { return false; }
  const CEdgeTable& GetTable() const { return *m_table; }

 private:
  std::unique_ptr<CEdgeTable> m_table;
};

class CRectRegion : public CCoverageRegion {
 public:
  CRectRegion(const DoubleRect& rect, int level);
  int GetKind() const override { return 1; }
  bool Render(CSpanSink& sink, int filterType) const override;
  bool IsSimple() const override { return true; }
  RECT GetBounds() const override { return m_bounds; }
  void Offset(int dx, int dy) override;
  bool IntersectsRect(const RECT& rect) const override;

 private:
  DoubleRect m_rect;
  RECT m_bounds;
  int m_level;
};

// Builds a region of the path (mode 0/1 area, 2 thin area, 3 hairline) at the level
// with the fill rule. Null when the shape is thinner than 0.1 units, misses the clip
// (null or all zeros: none), or the path is empty. outBounds, when given, gets the
// table's rectangle in device pixels (emptied on failure).
CCoverageRegion* CreatePathRegion(CPathSource* path, int mode, int level, int fillRule,
                                  const RECT* clip, const double* matrix, RECT* outBounds);

// An upright rectangle (after the matrix) becomes a CRectRegion; anything else is
// scan-converted as a closed four-point path.
CCoverageRegion* CreateRectRegion(const DoubleRect& rect, int level, int fillRule,
                                  const RECT* clip, const double* matrix);

// Hands on the segments of `input` unchanged; releases it at the end when it owns it
// (otherwise adds its own reference). Null for a null input.
CPathSource* CreatePassThroughSource(CPathSource* input, bool owns);
