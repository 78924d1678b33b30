/*
 * Works out which pixels a shape covers and hands them to a sink as spans. A path is flattened
 * into figures and scaled by the level to sample units, and its edges leave crossings in the
 * sample rows of a table; rendering later walks these by the fill rule and relies on their order
 * by x. Crossings are measured from the table's left edge. Rows outside the table are cut off when
 * an edge is added, columns only when painting. A rectangle that is upright after the matrix needs
 * no table and gets its coverage from the pixel fractions at its sides.
 */
#include "imaging/ops/CoverageRegion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "imaging/ops/affinematrix.h"
#include "imaging/ops/flattensource.h"

namespace {

// Works almost as a floor: 2.3 gives 2 and -0.3 gives -1. Subtracting exactly 0.5 would make whole
// numbers ties, which rint sends to the even side, so 3.0 would land on 2 instead of 3.
int PixelOf(double x) { return int(std::rint(x - 0.49999)); }

// The covered intervals of one row of crossings, by the fill rule. `start` maps a
// crossing to the first covered column, `end` the closing crossing to the column
// after the last (exclusive); each interval starts no further left than the
// previous one's end.
template <class StartFn, class EndFn, class Emit>
void WalkIntervals(const std::vector<EdgeCrossing>& row, int fillRule, StartFn start, EndFn end,
                   Emit emit) {
  const size_t count = row.size();
  if (count < 2) return;
  int prevEnd = INT32_MIN;
  // Takes the sorted crossings in pairs; a last one without a partner is ignored.
  if (count == 2 || fillRule != kFillNonZero) {
    for (size_t i = 0; i + 1 < count; i += 2) {
      // Raising the start to prevEnd keeps a column from being emitted twice, which would count a
      // sample double in FillBox. There, pairs 1.2 to 3.6 and 3.7 to 5.0 give columns 1 to 3, then
      // column 4 alone, since the second start moves from 3 to 4.
      const int a = std::max(start(row[i].x), prevEnd);
      const int b = end(row[i + 1].x);
      if (b > a) emit(a, b);
      prevEnd = std::max(prevEnd, b);
    }
    return;
  }
  int sum = 0;
  int open = 0;
  for (size_t i = 0; i < count; ++i) {
    const int before = sum;
    // An interval lasts while the sum is not zero. Directions 1, 1, 0, 0 give sums 1, 2, 1, 0 and
    // thus one interval from the first to the fourth crossing, where pairing would leave a gap in
    // the middle.
    sum += row[i].direction == 1 ? 1 : (row[i].direction == 0 ? -1 : 0);
    if (before == 0 && sum != 0) {
      open = std::max(start(row[i].x), prevEnd);
    } else if (before != 0 && sum == 0) {
      const int b = end(row[i].x);
      if (b > open) emit(open, b);
      prevEnd = std::max(prevEnd, b);
    }
  }
}

void FillAliased(const CEdgeTable& t, CSpanSink& sink) {
  const int width = t.right - t.left;
  const int rowCount = int(t.rows.size());
  for (int r = 0; r < rowCount; ++r) {
    const auto& row = t.rows[size_t(r)];
    if (row.size() < 2) continue;
    const bool two = row.size() == 2;
    // Two crossings paint both end pixels; pairs stop before the second crossing's
    // pixel; nonzero spans include the closing pixel.
    auto start = [](double x) { return PixelOf(x); };
    // Crossings at 2.3 and 5.6 paint pixels 2 to 5 with this end, but only 2 to 4 with the
    // exclusive one.
    auto endIncl = [](double x) { return PixelOf(x) + 1; };
    auto endExcl = [](double x) { return PixelOf(x); };
    auto emit = [&](int a, int b) {
      // Edges are not clipped sideways, so crossings can lie left or right of the table.
      a = std::clamp(a, 0, width);
      b = std::clamp(b, 0, width);
      if (b > a) sink.FillSpan(t.left + a, t.top + r, 255, b - a);
    };
    if (two || t.fillRule == kFillNonZero)
      WalkIntervals(row, two ? kFillEvenOdd : t.fillRule, start, endIncl, emit);
    else
      WalkIntervals(row, t.fillRule, start, endExcl, emit);
  }
}

void FillBox(const CEdgeTable& t, CSpanSink& sink) {
  const int n = t.level;
  const int width = t.right - t.left;  // sample columns
  if (width <= 0) return;
  const int pixelWidth = (width + n - 1) / n;
  // Weight of one sample in 1/256 steps of coverage; 65280 is 255 * 256.
  const int u = 65280 / (n * n);
  std::vector<int> counts(size_t(pixelWidth) * size_t(n), 0);
  std::vector<BYTE> coverage(static_cast<size_t>(pixelWidth));
  const int rowCount = int(t.rows.size());
  // Whole pixel rows only: the table always holds a multiple of n rows plus slack,
  // and no sample row beyond it is read.
  for (int base = 0; base + n <= rowCount; base += n) {
    // These starting values mean that nothing is covered yet; a pixel row that leaves them so is
    // skipped.
    int first = width, last = -1;
    for (int s = 0; s < n; ++s) {
      WalkIntervals(
          t.rows[size_t(base + s)], t.fillRule, [](double x) { return PixelOf(x); },
          [](double x) { return int(std::rint(x)); },
          [&](int a, int b) {
            a = std::clamp(a, 0, width);
            b = std::clamp(b, 0, width);
            for (int c = a; c < b; ++c) ++counts[size_t(c)];
            if (b > a) {
              first = std::min(first, a);
              last = std::max(last, b - 1);
            }
          });
    }
    if (last < first) continue;
    const int p0 = first / n, p1 = last / n;
    for (int p = p0; p <= p1; ++p) {
      int k = 0;
      for (int c = p * n; c < p * n + n && c < width; ++c) {
        k += counts[size_t(c)];
        // Cleared while summing, so the next pixel row starts from zero. The pixels from p0 to p1
        // contain every column counted in this one.
        counts[size_t(c)] = 0;
      }
      // The remainder of the division is added back so that a full pixel reaches 255. At level 3,
      // u is 7253 and nine samples make 65277, which alone would shift down to 254; the missing 3
      // completes it.
      coverage[size_t(p - p0)] = BYTE(std::clamp((k * u + 65280 - u * n * n) >> 8, 0, 255));
    }
    sink.FillSpanCoverage(t.left / n + p0, t.top / n + base / n, coverage.data(), p1 - p0 + 1);
  }
}

RECT RoundOutward(const DoubleRect& r) {
  return RECT{LONG(std::floor(r.left)), LONG(std::floor(r.top)), LONG(std::ceil(r.right)),
              LONG(std::ceil(r.bottom))};
}

bool Intersect(RECT* out, const RECT& a, const RECT& b) {
  out->left = std::max(a.left, b.left);
  out->top = std::max(a.top, b.top);
  out->right = std::min(a.right, b.right);
  out->bottom = std::min(a.bottom, b.bottom);
  return out->left < out->right && out->top < out->bottom;
}

bool ClipIsNone(const RECT* clip) {
  return !clip || (clip->left == 0 && clip->top == 0 && clip->right == 0 && clip->bottom == 0);
}

// The flattened figures of a path, in device coordinates.
bool CollectLines(CPathSource* path, const double* matrix, int level,
                  std::vector<std::vector<DoublePoint>>* figures) {
  // The tolerance shrinks with the level, 0.0625 at level 4, so that it stays a quarter of a
  // sample.
  CPathSource* flat = CreateFlattenSource(path, 0.25 / level, matrix, false);
  if (!flat) return false;
  bool ok = flat->Rewind();
  const PathSegment* records = nullptr;
  int count = 0;
  DoublePoint start{0, 0};
  while (ok && flat->Next(&records, &count)) {
    for (int i = 0; i < count; ++i) {
      const PathSegment& s = records[i];
      DoublePoint p = s.end;
      if (matrix) TransformPoint(matrix, &p);
      if (s.type == kSegMoveTo) {
        figures->push_back({p});
        // Kept after the transform, because a close record appends this point as it stands to form
        // the last edge.
        start = p;
      } else if (s.type == kSegClose) {
        if (!figures->empty()) figures->back().push_back(start);
      } else {
        // A line with no move before it starts a figure at the initial point (0, 0).
        if (figures->empty()) figures->push_back({start});
        figures->back().push_back(p);
      }
    }
  }
  ReleasePathSource(flat);
  return ok;
}

}  // namespace

CEdgeTable::CEdgeTable(const RECT& rect, int lvl, int rule)
    : left(rect.left), top(rect.top), right(rect.right), bottom(rect.bottom),
      level(std::max(1, lvl)), fillRule(rule) {
  // Two pixel rows of slack follow the real ones: 40 sample rows at level 4 make 48 entries.
  rows.resize(size_t(int64_t(bottom) - top + 2 * int64_t(level)));
}

void CEdgeTable::InsertCrossing(int row, EdgeCrossing c) {
  if (row < 0 || size_t(row) >= rows.size()) return;
  auto& r = rows[size_t(row)];
  if (r.size() % 4 == 0) r.reserve(r.size() + 4);
  // Keeps the row sorted by x at all times, which WalkIntervals depends on.
  auto at = std::lower_bound(r.begin(), r.end(), c.x,
                             [](const EdgeCrossing& e, double x) { return e.x < x; });
  r.insert(at, c);
  maxCrossings = std::max(maxCrossings, int(r.size()));
}

// Points the edge downwards and remembers its original direction for the nonzero rule, then adds
// one crossing for each sample row it passes.
void CEdgeTable::AddEdge(DoublePoint a, DoublePoint b) {
  int direction = 1;
  if (b.y < a.y) {
    std::swap(a, b);
    direction = 0;
  }
  // Clip to the table's band of rows.
  const double y0 = top, y1 = bottom;
  if (b.y < y0 || a.y > y1) return;
  auto at = [&](double y) {
    return b.y == a.y ? a.x : a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
  };
  if (a.y < y0) a = DoublePoint{at(y0), y0};
  if (b.y > y1) b = DoublePoint{at(y1), y1};
  // The last row is left out, so a vertex shared by two edges is not counted twice: y from 1.2 to
  // 4.7 fills rows 1 to 4, and an edge going on from 4.7 to 8 fills rows 5 to 7. Edges that round
  // to a single row leave no crossing.
  const int r0 = int(std::rint(a.y)) - top;
  const int r1 = int(std::rint(b.y)) - top;
  if (r0 == r1) return;
  const double x0 = a.x - left;
  // An edge from (0, 0) to (8, 4) moves 2 per row and crosses at 0, 2, 4 and 6. Almost vertical
  // edges keep a constant x.
  const double step = std::fabs(b.x - a.x) >= 1e-6 ? (b.x - a.x) / (r1 - r0) : 0.0;
  for (int r = r0; r < r1; ++r) InsertCrossing(r, EdgeCrossing{x0 + step * (r - r0), direction});
}

void RenderEdgeTable(const CEdgeTable& table, CSpanSink& sink, int /*filterType*/) {
  if (table.mode == kRegionThinArea || table.level == 1)
    FillAliased(table, sink);
  else
    FillBox(table, sink);
}

bool CEdgeTableRegion::Render(CSpanSink& sink, int filterType) const {
  RenderEdgeTable(*m_table, sink, filterType);
  return true;
}

RECT CEdgeTableRegion::GetBounds() const {
  const int n = m_table->level;
  auto div = [n](int v) { return LONG(std::lround(double(v) / n)); };
  return RECT{div(m_table->left), div(m_table->top), div(m_table->right), div(m_table->bottom)};
}

// The shift is in pixels and the table in samples, hence the factor. The crossings stay as they
// are because they are relative to left and top, and both remain multiples of the level, as
// FillBox needs when it divides them.
void CEdgeTableRegion::Offset(int dx, int dy) {
  m_table->left += dx * m_table->level;
  m_table->right += dx * m_table->level;
  m_table->top += dy * m_table->level;
  m_table->bottom += dy * m_table->level;
}

CRectRegion::CRectRegion(const DoubleRect& rect, int level)
    : m_rect(rect), m_bounds(RoundOutward(rect)), m_level(level) {}

// Both rectangles must move together: Render uses the exact one, the bounds and hit tests the
// rounded one. Whole-pixel shifts leave the fractions at the sides unchanged.
void CRectRegion::Offset(int dx, int dy) {
  m_rect.left += dx;
  m_rect.right += dx;
  m_rect.top += dy;
  m_rect.bottom += dy;
  m_bounds.left += dx;
  m_bounds.right += dx;
  m_bounds.top += dy;
  m_bounds.bottom += dy;
}

// Tests against the outward-rounded bounds, so a pixel that is only partly covered counts as hit.
bool CRectRegion::IntersectsRect(const RECT& rect) const {
  RECT out;
  return Intersect(&out, m_bounds, rect);
}

namespace {
struct AxisCell {
  int pixel;
  double fraction;
};

// The pixels an interval touches with the fraction of each it covers.
std::vector<AxisCell> AxisCells(double v0, double v1) {
  std::vector<AxisCell> cells;
  if (!(v1 > v0)) return cells;
  const double f0 = std::floor(v0);
  // Both ends lie in the same pixel, so 2.3 to 2.7 gives 0.4 of pixel 2; the general path would
  // count the two sides separately.
  if (f0 == std::floor(v1) && v0 != f0) {
    cells.push_back({int(f0), v1 - v0});
    return cells;
  }
  int whole = int(std::ceil(v0));
  if (v0 != f0) {
    const double fl = 1.0 - (v0 - f0);
    // A first pixel that is full but for a rounding error joins the whole ones.
    if (fl >= 1.0 - 1e-6)
      whole = int(f0);
    else
      cells.push_back({int(f0), fl});
  }
  const int end = int(std::floor(v1));
  for (int p = whole; p < end; ++p) cells.push_back({p, 1.0});
  const double fr = v1 - end;
  if (fr >= 1e-6) cells.push_back({end, fr});
  return cells;
}
}  // namespace

bool CRectRegion::Render(CSpanSink& sink, int) const {
  const auto cols = AxisCells(m_rect.left, m_rect.right);
  const auto rowCells = AxisCells(m_rect.top, m_rect.bottom);
  for (const AxisCell& row : rowCells) {
    // Runs of equal coverage: left partial pixel, full pixels, right partial pixel.
    size_t i = 0;
    while (i < cols.size()) {
      // Coverage is the product of both fractions: 0.75 of a column and 0.5 of a row give 95.6,
      // rounded to 96.
      const BYTE c = BYTE(std::rint(cols[i].fraction * row.fraction * 255.0));
      size_t j = i + 1;
      while (j < cols.size() && BYTE(std::rint(cols[j].fraction * row.fraction * 255.0)) == c) ++j;
      if (c) sink.FillSpan(cols[i].pixel, row.pixel, c, int(j - i));
      i = j;
    }
  }
  return true;
}

CCoverageRegion* CreatePathRegion(CPathSource* path, int mode, int level, int fillRule,
                                  const RECT* clip, const double* matrix, RECT* outBounds) {
  if (outBounds) *outBounds = RECT{0, 0, 0, 0};
  if (!path || mode == kRegionHairline) return nullptr;
  level = std::clamp(level, 1, 64);
  std::vector<std::vector<DoublePoint>> figures;
  try {
    if (!CollectLines(path, matrix, level, &figures)) return nullptr;
    bool any = false;
    DoubleRect b{0, 0, 0, 0};
    for (const auto& f : figures)
      for (const DoublePoint& p : f) {
        // Must come before the conversions to int below, which have no defined result for NaN or
        // infinity.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return nullptr;
        if (!any) b = DoubleRect{p.x, p.y, p.x, p.y};
        b.left = std::min(b.left, p.x);
        b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x);
        b.bottom = std::max(b.bottom, p.y);
        any = true;
      }
    if (!any) return nullptr;
    // The aliased fill paints the closing pixel too, so the box needs room for it: a right side at
    // 5.0 becomes 6, which keeps column 5 inside the table.
    if (level == 1) {
      b.right = std::rint(b.right + 0.5001);
      b.bottom = std::rint(b.bottom + 0.5001);
    }
    if (std::min(b.right - b.left, b.bottom - b.top) / 2 < 0.05) return nullptr;
    // Keep sample coordinates inside int range.
    const double limit = double(INT32_MAX / 2) / level;
    if (b.left < -limit || b.top < -limit || b.right > limit || b.bottom > limit) return nullptr;
    RECT rect = RoundOutward(b);
    if (!ClipIsNone(clip)) {
      RECT c = *clip;
      RECT widened{c.left, c.top, c.right + 1, c.bottom + 1};
      if (!Intersect(&rect, rect, widened)) return nullptr;
    }
    if (rect.left >= rect.right || rect.top >= rect.bottom) return nullptr;
    const RECT samples{rect.left * level, rect.top * level, rect.right * level,
                       rect.bottom * level};
    auto table = std::make_unique<CEdgeTable>(samples, level, fillRule);
    table->mode = mode;
    // Each pair of neighbouring points is an edge, so a figure of one point adds none. Edges
    // beside the clipped table are added as well, since their crossings still count for the fill
    // rule inside it.
    for (const auto& f : figures)
      for (size_t i = 1; i < f.size(); ++i)
        table->AddEdge(DoublePoint{f[i - 1].x * level, f[i - 1].y * level},
                       DoublePoint{f[i].x * level, f[i].y * level});
    if (outBounds) *outBounds = rect;
    return new CEdgeTableRegion(std::move(table));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {
class CPointsSource : public CPathSourceBase {
 public:
  explicit CPointsSource(const DoublePoint* p) {
    for (int i = 0; i < 5; ++i) {
      PathSegment s{};
      s.type = i == 0 ? kSegMoveTo : (i == 4 ? kSegClose : kSegLineTo);
      // The close record wraps round to the first corner.
      s.end = p[i % 4];
      m_records[i] = s;
    }
  }
  bool Rewind() override {
    m_done = false;
    return true;
  }
  bool Next(const PathSegment** records, int* count) override {
    if (m_done) {
      *records = nullptr;
      *count = 0;
      return false;
    }
    // All five records go out in one batch, and further calls return false until Rewind.
    m_done = true;
    *records = m_records;
    *count = 5;
    return true;
  }
  bool IsEmpty() override { return false; }

 private:
  PathSegment m_records[5];
  bool m_done = false;
};

class CPassThroughSource : public CPathSourceBase {
 public:
  CPassThroughSource(CPathSource* input, bool owns) : m_input(AcquirePathSource(input, owns)) {}
  ~CPassThroughSource() override { ReleasePathSource(m_input); }
  bool Rewind() override { return m_input->Rewind(); }
  bool Next(const PathSegment** records, int* count) override {
    return m_input->Next(records, count);
  }
  bool IsEmpty() override { return m_input->IsEmpty(); }
  CSubpathInfo* GetSubpathInfo() override { return m_input->GetSubpathInfo(); }

 private:
  CPathSource* m_input;
};
}  // namespace

CCoverageRegion* CreateRectRegion(const DoubleRect& rect, int level, int fillRule,
                                  const RECT* clip, const double* matrix) {
  DoublePoint p[4] = {{rect.left, rect.top}, {rect.right, rect.top},
                      {rect.right, rect.bottom}, {rect.left, rect.bottom}};
  // Only the copy is transformed, for the test below. The path route gets the corners in p,
  // because CreatePathRegion applies the matrix itself.
  DoublePoint m[4] = {p[0], p[1], p[2], p[3]};
  if (matrix) TransformPoints(matrix, m, 4);
  const double e = 1e-6;
  // Top and bottom must be level, the sides vertical, and the corners still in their order, so a
  // rectangle that is mirrored, turned by 90 degrees or empty goes through the path instead.
  if (std::fabs(m[0].y - m[1].y) < e && std::fabs(m[2].y - m[3].y) < e &&
      std::fabs(m[0].x - m[3].x) < e && std::fabs(m[1].x - m[2].x) < e && m[0].x < m[1].x - e &&
      m[0].y < m[3].y - e) {
    return new (std::nothrow) CRectRegion(DoubleRect{m[0].x, m[0].y, m[1].x, m[3].y}, level);
  }
  CPointsSource* source = new (std::nothrow) CPointsSource(p);
  if (!source) return nullptr;
  CCoverageRegion* region = CreatePathRegion(source, kRegionArea, level, fillRule, clip, matrix, nullptr);
  // The region holds only crossings computed from the source, so the source can go now.
  ReleasePathSource(source);
  return region;
}

CPathSource* CreatePassThroughSource(CPathSource* input, bool owns) {
  if (!input) return nullptr;
  CPassThroughSource* s = new (std::nothrow) CPassThroughSource(input, owns);
  // Ownership passes even when the allocation fails, so the caller must not release an owned input
  // after a null result.
  if (!s && owns) ReleasePathSource(input);
  return s;
}
