// Coverage regions: which pixels a shape covers and how much.
//
// A path is flattened and scan-converted into an edge table at n x n samples per
// pixel (n the antialiasing level); painting turns the table into spans for a sink,
// aliased by the fill rule at level 1, else antialiased through a sample filter
// (box, a fixed tent kernel, Gaussian or cone weights). One-pixel-wide shapes (the
// thin modes) are walked pixel by pixel instead (HairlineFill.h). Upright rectangles
// skip scan conversion and paint their fractional edges directly.
//
// The fill rule travels with the table rather than through a global, and the shared
// edge-table rows (EdgeTableCache.h) are lent under a lock, so two threads may draw
// at once. Regions are reference counted with plain integers and belong to one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/draw/EdgeTableCache.h"
#include "imaging/draw/SpanSink.h"
#include "imaging/draw/FlattenSettings.h"
#include "imaging/filters/Geometry.h"
#include "imaging/draw/PathSource.h"
#include "platform/base/wintypes.h"

class CRasterImage;

constexpr int kFillNonZero = 0;
constexpr int kFillEvenOdd = 1;

constexpr int kRegionArea = 0;
constexpr int kRegionOutline = 1;
constexpr int kRegionThinArea = 2;
constexpr int kRegionHairline = 3;

// Filter types of antialiased painting; any other value paints as the box filter.
constexpr int kFilterBox = 0;
constexpr int kFilterFixedKernel = 1;  // a tent over two pixels, made for level 4
constexpr int kFilterGaussian = 4;
constexpr int kFilterCone = 5;

// Shapes needing more sample rows or columns than these are not scan-converted
// (no region): they only arise from paths far outside any picture without a clip.
constexpr int64_t kMaxEdgeTableRows = int64_t(1) << 22;
constexpr int64_t kMaxEdgeTableColumns = int64_t(1) << 24;

class CEdgeTable {
 public:
  // rect in sample units (device pixels x level). With useCache the table borrows
  // the shared rows when it fits in them and they are free.
  CEdgeTable(const RECT& rect, int level, int fillRule, bool useCache = false);
  ~CEdgeTable();
  CEdgeTable(const CEdgeTable&) = delete;
  CEdgeTable& operator=(const CEdgeTable&) = delete;

  // Inserts the crossings of the segment a-b (sample units) inside the table's rows.
  void AddEdge(DoublePoint a, DoublePoint b);
  void InsertCrossing(int row, EdgeCrossing crossing);

  int left, top, right, bottom;
  int level;
  int fillRule;
  int mode = -1;
  int maxCrossings = 0;
  int rowCount;  // rows in use: bottom - top + 2 * level
  bool cached = false;  // the rows are the shared ones
  std::vector<EdgeRow> rows;  // at least rowCount entries
};

// Paints a table: mode 3 as hairline pixels, mode 2 or level 1 aliased, otherwise
// through the filter type (kFilter*).
void RenderEdgeTable(const CEdgeTable& table, CSpanSink& sink, int filterType);

// The n x n weights (row by row) of the Gaussian or cone filter as 16-bit integers
// summing to 65535; false (out untouched) for another filter type or n outside 1..64.
bool ComputeKernelWeights(int filterType, int n, std::vector<int>* out);

class CCoverageRegion {
 public:
  virtual ~CCoverageRegion() = default;
  virtual int GetKind() const = 0;
  virtual bool Render(CSpanSink& sink, int filterType) const = 0;
  virtual bool IsSimple() const = 0;
  // The region as spans painted with the filter type (a new region with one
  // reference), or null when the region cannot be or need not be converted.
  virtual CCoverageRegion* Convert(int filterType) const = 0;
  virtual RECT GetBounds() const = 0;
  bool ContainsPixel(int x, int y) const {
    const RECT r{x, y, x + 1, y + 1};
    return IntersectsRect(r);
  }
  virtual void Offset(int dx, int dy) = 0;
  virtual bool IntersectsRect(const RECT& rect) const = 0;

  // Created with one reference; the Release that drops the last one deletes.
  void AddRef() { ++m_refCount; }
  int Release() {
    const int left = --m_refCount;
    if (left == 0) delete this;
    return left;
  }
  int GetRefCount() const { return m_refCount; }

 private:
  int m_refCount = 1;
};

// Both accept null.
inline void ReleaseRegion(CCoverageRegion* region) {
  if (region) region->Release();
}

class CEdgeTableRegion : public CCoverageRegion {
 public:
  explicit CEdgeTableRegion(std::unique_ptr<CEdgeTable> table) : m_table(std::move(table)) {}
  int GetKind() const override { return 0; }
  bool Render(CSpanSink& sink, int filterType) const override;
  bool IsSimple() const override { return false; }
  CCoverageRegion* Convert(int filterType) const override;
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
  CCoverageRegion* Convert(int) const override { return nullptr; }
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
// table's rectangle in device pixels (emptied on failure). The thin modes walk
// whole pixels and are always built at level 1. With useCache the region borrows
// the shared edge-table rows while it lives (for regions painted and released at
// once); regions kept for later should not.
CCoverageRegion* CreatePathRegion(CPathSource* path, int mode, int level, int fillRule,
                                  const RECT* clip, const double* matrix, RECT* outBounds,
                                  bool useCache = false);
// The same with the level and fill rule of the settings (null: the defaults).
CCoverageRegion* CreatePathRegion(CPathSource* path, int mode, const CFlattenSettings* settings,
                                  const RECT* clip, const double* matrix, RECT* outBounds,
                                  bool useCache);

// An upright rectangle (after the matrix) becomes a CRectRegion; anything else is
// scan-converted as a closed four-point path.
CCoverageRegion* CreateRectRegion(const DoubleRect& rect, int level, int fillRule,
                                  const RECT* clip, const double* matrix, bool useCache = false);
CCoverageRegion* CreateRectRegion(const DoubleRect& rect, const CFlattenSettings* settings,
                                  const RECT* clip, const double* matrix, bool useCache);

// Paints an 8-bit grey coverage picture placed with its top left at (x, y), clipped
// to clip (null: none), one FillSpanCoverage per row. Pictures of other formats paint
// nothing. Rows taken through a row cache are handed back.
void PaintCoverage(CSpanSink& sink, CRasterImage& coverage, int x, int y, const RECT* clip);

// Hands on the segments of `input` unchanged; releases it at the end when it owns it
// (otherwise adds its own reference). Null for a null input.
CPathSource* CreatePassThroughSource(CPathSource* input, bool owns);
