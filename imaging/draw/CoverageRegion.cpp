/*
 * Turns paths and rectangles into regions that paint byte coverage as horizontal spans. A path is
 * flattened to lines in device coordinates, scaled by the antialias level into sample coordinates
 * and entered in a CEdgeTable, which holds the crossings of a sample row sorted by x. Rendering
 * pairs the crossings by the fill rule, counts or weighs the covered samples of a pixel and sends
 * the result to a CSpanSink. A rectangle still upright after its matrix skips the table and gets
 * its coverage from exact areas. The table's left and top must stay multiples of its level,
 * because the fillers divide by it to return to pixels.
 */
#include "imaging/draw/CoverageRegion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "platform/afx/errorresult.h"
#include "imaging/core/RasterImage.h"
#include "imaging/draw/HairlineFill.h"
#include "imaging/draw/SpanRecorder.h"
#include "imaging/filters/AffineMatrix.h"
#include "imaging/draw/Flatten.h"
#include "imaging/draw/FlattenSource.h"

namespace {

// Nearly a floor: 2.3 gives rint(1.80001) = 2 and 3.0 gives rint(2.50001) = 3, but 2.999995 also
// gives 3. A crossing that rounding error left a hair short of a column still counts as that
// column.
int PixelOf(double x) { return int(std::rint(x - 0.49999)); }

// The covered intervals of one row of crossings, by the fill rule. `start` maps a
// crossing to the first covered column, `end` the closing crossing to the column
// after the last (exclusive); each interval starts no further left than the
// previous one's end.
template <class StartFn, class EndFn, class Emit>
void WalkIntervals(const std::vector<EdgeCrossing>& row, int fillRule, StartFn start, EndFn end,
                   Emit emit) {
  // The row must be sorted by x, as InsertCrossing leaves it. A lone crossing encloses nothing,
  // and with an odd count the pair loop ignores the last one.
  const size_t count = row.size();
  if (count < 2) return;
  int prevEnd = INT32_MIN;
  // Two crossings form a pair whatever their directions, so the winding sum matters only from
  // three crossings on.
  if (count == 2 || fillRule != kFillNonZero) {
    for (size_t i = 0; i + 1 < count; i += 2) {
      // Keeps a pixel shared by two neighbours from being painted twice. With the inclusive ends
      // of FillAliased, 0.2..2.6 ends at 3, and an interval from 2.7 would start at 2 but is moved
      // to 3.
      const int a = std::max(start(row[i]), prevEnd);
      const int b = end(row[i + 1]);
      if (b > a) emit(a, b);
      prevEnd = std::max(prevEnd, b);
    }
    return;
  }
  // Direction 1 adds one, 0 takes one off. An interval runs from the crossing where the sum leaves
  // 0 to the one where it returns, so directions 1, 1, 0, 0 give one interval from the first to
  // the fourth. One that is still open at the end of the row is not emitted.
  int sum = 0;
  int open = 0;
  for (size_t i = 0; i < count; ++i) {
    const int before = sum;
    sum += row[i].direction == 1 ? 1 : (row[i].direction == 0 ? -1 : 0);
    if (before == 0 && sum != 0) {
      open = std::max(start(row[i]), prevEnd);
    } else if (before != 0 && sum == 0) {
      const int b = end(row[i]);
      if (b > open) emit(open, b);
      prevEnd = std::max(prevEnd, b);
    }
  }
}

// Paints whole pixels at 255. Table coordinates serve directly as pixels, which holds because
// RenderEdgeTable comes here for level 1 or the thin mode, and BuildPathRegion gives that mode
// level 1.
void FillAliased(const CEdgeTable& t, CSpanSink& sink) {
  const bool thin = t.mode == kRegionThinArea;
  const int width = t.right - t.left;
  const int rowCount = t.rowCount;
  for (int r = 0; r < rowCount; ++r) {
    const auto& row = t.rows[size_t(r)];
    if (row.size() < 2) continue;
    const bool two = row.size() == 2;
    // Two crossings paint both end pixels; pairs stop before the second crossing's
    // pixel; nonzero spans include the closing pixel. A thin outline's crossings
    // stand for runs of outline pixels, all of which are painted.
    auto start = [](const EdgeCrossing& e) { return PixelOf(e.x); };
    // For crossings at 1.2 and 3.0 the inclusive end is 3 + 1 = 4 and paints pixels 1 to 3; the
    // exclusive end below is 3 and paints 1 and 2.
    auto endIncl = [thin](const EdgeCrossing& e) { return PixelOf(thin ? e.right : e.x) + 1; };
    auto endExcl = [](const EdgeCrossing& e) { return PixelOf(e.x); };
    auto emit = [&](int a, int b) {
      // AddEdge clips edges in y only, so crossings can lie left of 0 or right of the width until
      // they are clamped here.
      a = std::clamp(a, 0, width);
      b = std::clamp(b, 0, width);
      if (b > a) sink.FillSpan(t.left + a, t.top + r, 255, b - a);
    };
    if (two || thin || t.fillRule == kFillNonZero)
      WalkIntervals(row, two ? kFillEvenOdd : t.fillRule, start, endIncl, emit);
    else
      WalkIntervals(row, t.fillRule, start, endExcl, emit);
  }
}

// Box filter: counts how many of the n sample rows of a pixel row cover each sample column, then
// adds up n columns per pixel. At n = 4, 8 covered samples of 16 give 8 * 4080 >> 8 = 127.
void FillBox(const CEdgeTable& t, CSpanSink& sink) {
  const int n = t.level;
  const int width = t.right - t.left;  // sample columns
  if (width <= 0) return;
  const int pixelWidth = (width + n - 1) / n;
  // 65280 is 255 * 256, so the later shift by 8 yields a byte. What the division drops is added
  // back there: at n = 3, u is 7253 and 9 * 7253 is 65277, and the missing 3 bring a full pixel to
  // 255.
  const int u = 65280 / (n * n);
  std::vector<int> counts(size_t(pixelWidth) * size_t(n), 0);
  std::vector<BYTE> coverage(static_cast<size_t>(pixelWidth));
  const int rowCount = t.rowCount;
  // Whole pixel rows only: the table always holds a multiple of n rows plus slack,
  // and no sample row beyond it is read.
  for (int base = 0; base + n <= rowCount; base += n) {
    // The range is in sample columns and starts out empty, so last < first afterwards means that
    // no sample was covered.
    int first = width, last = -1;
    for (int s = 0; s < n; ++s) {
      WalkIntervals(
          t.rows[size_t(base + s)], t.fillRule, [](const EdgeCrossing& e) { return PixelOf(e.x); },
          [](const EdgeCrossing& e) { return int(std::rint(e.x)); },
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
        // Clearing while reading readies the counts for the next pixel row; the columns touched
        // all lie within pixels p0 to p1.
        counts[size_t(c)] = 0;
      }
      coverage[size_t(p - p0)] = BYTE(std::clamp((k * u + 65280 - u * n * n) >> 8, 0, 255));
    }
    sink.FillSpanCoverage(t.left / n + p0, t.top / n + base / n, coverage.data(), p1 - p0 + 1);
  }
}

// The covered sample columns of one sample row, each interval [a, b) clipped to
// 0..width; pairs start at rint(x - pairBias), nonzero intervals at rint(x - windBias).
template <class Emit>
void CoveredSamples(const EdgeRow& row, int fillRule, int width, double pairBias, double windBias,
                    Emit emit) {
  // This must match the test in WalkIntervals, or the bias would belong to the other kind of
  // interval.
  const bool pairs = row.size() == 2 || fillRule != kFillNonZero;
  const double bias = pairs ? pairBias : windBias;
  WalkIntervals(
      row, fillRule, [bias](const EdgeCrossing& e) { return int(std::rint(e.x - bias)); },
      [](const EdgeCrossing& e) { return int(std::rint(e.x)); },
      [&](int a, int b) {
        a = std::clamp(a, 0, width);
        b = std::clamp(b, 0, width);
        if (b > a) emit(a, b);
      });
}

// Runs of equal non-zero coverage of pixels [p0, p1], through FillSpan.
void EmitRuns(CSpanSink& sink, int x0, int y, const uint32_t* sums, int p0, int p1) {
  int p = p0;
  while (p <= p1) {
    // Runs compare the final byte and not the sum: 25700 and 25800 both give 100 and share one
    // span.
    const BYTE c = BYTE(std::min<uint32_t>(sums[p] >> 8, 255));
    int q = p + 1;
    while (q <= p1 && BYTE(std::min<uint32_t>(sums[q] >> 8, 255)) == c) ++q;
    if (c) sink.FillSpan(x0 + p, y, c, q - p);
    p = q;
  }
}

// Weighted sample filter: every covered sample adds its weight (16-bit, n x n weights
// summing to 65535) to its pixel; the coverage is the sum's high byte.
void FillKernel(const CEdgeTable& t, CSpanSink& sink, const std::vector<int>& weights) {
  const int n = t.level;
  const int width = t.right - t.left;
  if (width <= 0) return;
  const int pixelWidth = (width + n - 1) / n;
  std::vector<uint32_t> sums(size_t(pixelWidth), 0);
  for (int base = 0; base + n <= t.rowCount; base += n) {
    int first = pixelWidth, last = -1;
    for (int s = 0; s < n; ++s) {
      // A sample's weight depends on its place within the pixel. At n = 4, sample column 6 of row
      // s adds w[2] to pixel 1.
      const int* w = &weights[size_t(s) * size_t(n)];
      CoveredSamples(t.rows[size_t(base + s)], t.fillRule, width, 0.49, 0.5, [&](int a, int b) {
        for (int c = a; c < b; ++c) sums[size_t(c / n)] += uint32_t(w[c % n]);
        first = std::min(first, a / n);
        last = std::max(last, (b - 1) / n);
      });
    }
    if (last < first) continue;
    EmitRuns(sink, t.left / n, t.top / n + base / n, sums.data(), first, last);
    // Only the touched pixels need clearing before the sums are used for the next pixel row.
    std::fill(sums.begin() + first, sums.begin() + last + 1, 0u);
  }
}

// The tent over two pixels at four samples a pixel: a sample at row u, column s of
// its pixel gives K[u][s] to its pixel, K[u][4 - s] to the one on the right, K[4 - u][s]
// to the one below and K[4 - u][4 - s] below right. A fully covered area gets 65512.
constexpr int kFixedKernelLevel = 4;
// The sample at u = 1, s = 1 gives 2529 to its own pixel, K[1][3] = 819 to the right, K[3][1] =
// 819 below and K[3][3] = 0 below right. The zeros in row and column 4 mean that s = 0 spills
// nothing to the right and u = 0 nothing downwards.
constexpr uint32_t kFixedKernel[5][5] = {{3912, 2934, 1956, 978, 0},
                                         {2934, 2529, 1725, 819, 0},
                                         {1956, 1725, 1145, 385, 0},
                                         {978, 819, 385, 0, 0},
                                         {0, 0, 0, 0, 0}};

// Keeps two rows of sums: `current` for the pixel row being finished and `below` for what its
// samples spill into the next. Each has its own range of touched pixels, so untouched ones are
// neither emitted nor cleared.
void FillFixedKernel(const CEdgeTable& t, CSpanSink& sink) {
  const int n = kFixedKernelLevel;
  const int width = t.right - t.left;
  if (width <= 0) return;
  const int pixelWidth = (width + n - 1) / n + 1;  // one more for the spill to the right
  std::vector<uint32_t> current(size_t(pixelWidth), 0), below(size_t(pixelWidth), 0);
  std::vector<BYTE> coverage(static_cast<size_t>(pixelWidth));
  int curFirst = pixelWidth, curLast = -1, belowFirst = pixelWidth, belowLast = -1;
  const int x0 = t.left / n;
  auto emit = [&](int y) {
    if (curLast < curFirst) return;
    for (int p = curFirst; p <= curLast; ++p) {
      coverage[size_t(p - curFirst)] = BYTE(std::min<uint32_t>(current[size_t(p)] >> 8, 255));
      // The swap after emitting turns this array into the next `below`, which has to start at
      // zero.
      current[size_t(p)] = 0;
    }
    sink.FillSpanCoverage(x0 + curFirst, y, coverage.data(), curLast - curFirst + 1);
  };
  int pixelRow = 0;
  for (int base = 0; base + n <= t.rowCount; base += n, ++pixelRow) {
    for (int u = 0; u < n; ++u) {
      CoveredSamples(t.rows[size_t(base + u)], t.fillRule, width, 0.49999, 0.49999,
                     [&](int a, int b) {
                       for (int c = a; c < b; ++c) {
                         const int p = c / n, s = c % n;
                         current[size_t(p)] += kFixedKernel[u][s];
                         current[size_t(p) + 1] += kFixedKernel[u][4 - s];
                         below[size_t(p)] += kFixedKernel[4 - u][s];
                         below[size_t(p) + 1] += kFixedKernel[4 - u][4 - s];
                       }
                       curFirst = std::min(curFirst, a / n);
                       // The extra 1 takes in the right-hand neighbour, which has a slot even for
                       // the last column because pixelWidth is one larger.
                       curLast = std::max(curLast, (b - 1) / n + 1);
                       belowFirst = std::min(belowFirst, a / n);
                       belowLast = std::max(belowLast, (b - 1) / n + 1);
                     });
    }
    emit(t.top / n + pixelRow);
    // Has to follow the emit: the spill becomes the start of the next row's sums. Its range moves
    // along with it, so it is emitted even if the next row has no covered samples.
    current.swap(below);
    curFirst = belowFirst;
    curLast = belowLast;
    belowFirst = pixelWidth;
    belowLast = -1;
  }
  emit(t.top / n + pixelRow);  // what spilled below the last row
}

RECT RoundOutward(const DoubleRect& r) {
  return RECT{LONG(std::floor(r.left)), LONG(std::floor(r.top)), LONG(std::ceil(r.right)),
              LONG(std::ceil(r.bottom))};
}

// Rectangles that merely touch count as disjoint, and `out` is written even when the result is
// false. `out` may be one of the inputs, since each field is computed only from its own
// counterparts.
bool Intersect(RECT* out, const RECT& a, const RECT& b) {
  out->left = std::max(a.left, b.left);
  out->top = std::max(a.top, b.top);
  out->right = std::min(a.right, b.right);
  out->bottom = std::min(a.bottom, b.bottom);
  return out->left < out->right && out->top < out->bottom;
}

// An all-zero rectangle means no clip here, whereas PaintCoverage takes only null that way.
bool ClipIsNone(const RECT* clip) {
  return !clip || (clip->left == 0 && clip->top == 0 && clip->right == 0 && clip->bottom == 0);
}

// The flattened figures of a path, in device coordinates.
bool CollectLines(CPathSource* path, const double* matrix, double tolerance,
                  std::vector<std::vector<DoublePoint>>* figures) {
  CPathSource* flat = CreateFlattenSource(path, tolerance, matrix, false);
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
        start = p;
      } else if (s.type == kSegClose) {
        // Repeating the figure's first point gives the edge loop in BuildPathRegion its closing
        // edge. A line after the close continues from that point in the same figure.
        if (!figures->empty()) figures->back().push_back(start);
      } else {
        // With no figure yet, `start` still has its initial value, so a line without a move before
        // it begins at 0, 0.
        if (figures->empty()) figures->push_back({start});
        figures->back().push_back(p);
      }
    }
  }
  ReleasePathSource(flat);
  return ok;
}

}  // namespace

CEdgeTable::CEdgeTable(const RECT& rect, int lvl, int rule, bool useCache)
    : left(rect.left), top(rect.top), right(rect.right), bottom(rect.bottom),
      level(std::max(1, lvl)), fillRule(rule) {
  // Two spare pixel rows' worth of sample rows follow the rectangle: 8 pixels at level 4 give 32 +
  // 8 = 40 rows. The sum is done in 64 bits so that distant edges cannot overflow it.
  const int64_t count = std::max<int64_t>(0, int64_t(bottom) - top + 2 * int64_t(level));
  rowCount = int(count);
  if (useCache && TakeEdgeTableCache(&rows, rowCount))
    cached = true;
  else
    rows.resize(size_t(count));
}

CEdgeTable::~CEdgeTable() {
  // Only rows that came from the cache are handed back; others are freed with the vector.
  if (cached) ReturnEdgeTableCache(&rows);
}

// Rows outside the table are silently dropped. Inserting in x order is what lets WalkIntervals
// pair neighbours without sorting.
void CEdgeTable::InsertCrossing(int row, EdgeCrossing c) {
  if (row < 0 || row >= rowCount) return;
  auto& r = rows[size_t(row)];
  // Room is reserved a block at a time, starting with the empty row.
  if (r.size() % kCrossingBlock == 0) r.reserve(r.size() + kCrossingBlock);
  // After a single crossing of equal x, before the first of equal x among more.
  auto at = r.size() == 1 ? (c.x < r[0].x ? r.begin() : r.end())
                          : std::lower_bound(r.begin(), r.end(), c.x,
                                             [](const EdgeCrossing& e, double x) { return e.x < x; });
  r.insert(at, c);
  maxCrossings = std::max(maxCrossings, int(r.size()));
}

// Enters one crossing per sample row the edge spans. Edges are handled top to bottom, and
// `direction` remembers the original sense for the nonzero rule: 1 down, 0 up.
void CEdgeTable::AddEdge(DoublePoint a, DoublePoint b) {
  int direction = 1;
  if (b.y < a.y) {
    std::swap(a, b);
    direction = 0;
  }
  // Clip to the table's band of rows.
  const double y0 = top, y1 = bottom;
  if (b.y < y0 || a.y > y1) return;
  // Reads a and b by reference, so the second clip works on the already shortened edge, which lies
  // on the same line.
  auto at = [&](double y) {
    return b.y == a.y ? a.x : a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
  };
  if (a.y < y0) a = DoublePoint{at(y0), y0};
  if (b.y > y1) b = DoublePoint{at(y1), y1};
  // The edge covers rows r0 to r1 - 1. With top 0, y from 0.3 to 3.6 fills rows 0 to 3, and an
  // edge going on from 3.6 starts at row 4, so the shared point is not counted twice. An edge
  // whose ends round to the same row adds nothing.
  const int r0 = int(std::rint(a.y)) - top;
  const int r1 = int(std::rint(b.y)) - top;
  if (r0 == r1) return;
  const double x0 = a.x - left;
  // The x distance is spread evenly over the rows, beginning at the upper end itself: from x 2 to
  // 6 over four rows the crossings are 2, 3, 4 and 5, less the table's left.
  const double step = std::fabs(b.x - a.x) >= 1e-6 ? (b.x - a.x) / (r1 - r0) : 0.0;
  for (int r = r0; r < r1; ++r) InsertCrossing(r, EdgeCrossing{x0 + step * (r - r0), direction});
}

bool ComputeKernelWeights(int filterType, int n, std::vector<int>* out) {
  // `out` is left untouched when the arguments are refused.
  if ((filterType != kFilterGaussian && filterType != kFilterCone) || n < 1 || n > 64) return false;
  std::vector<double> w(size_t(n) * size_t(n));
  // The pixel's centre in sample units, 1.5 at n = 4, so samples mirrored about it get the same
  // weight before the remainder is added.
  const double c = (n - 1) / 2.0;
  double sum = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double di = i - c, dj = j - c;
      double v;
      if (filterType == kFilterGaussian)
        v = std::exp(-0.5 * ((di / n) * (di / n) + (dj / n) * (dj / n)));
      else
        v = std::max(0.0, 1.0 - std::sqrt(di * di + dj * dj) / n);
      w[size_t(i * n + j)] = v;
      sum += v;
    }
  std::vector<int> ints(w.size());
  int total = 0;
  for (size_t k = 0; k < w.size(); ++k) {
    // At n = 2 each weight is a quarter of 65535, cut to 16383. They total 65532, and the missing
    // 3 make the entry at index 2 16386, so a fully covered pixel reaches 65535 >> 8 = 255.
    ints[k] = int(65535.0 * (sum > 0 ? w[k] / sum : w[k]));
    total += ints[k];
  }
  // What truncation lost goes to the centre, so the weights sum to 65535.
  ints[size_t(n * n / 2)] += 65535 - total;
  out->swap(ints);
  return true;
}

// The mode and level are tested before the filter, so hairline, thin and level 1 tables give the
// same result for any filterType.
void RenderEdgeTable(const CEdgeTable& table, CSpanSink& sink, int filterType) {
  if (table.mode == kRegionHairline) {
    FillHairline(table, sink);
  } else if (table.mode == kRegionThinArea || table.level == 1) {
    FillAliased(table, sink);
  } else if (filterType == kFilterFixedKernel) {
    // The tent is laid out for four samples a pixel; other levels count their
    // samples as the box filter does.
    if (table.level == kFixedKernelLevel)
      FillFixedKernel(table, sink);
    else
      FillBox(table, sink);
  } else if (filterType == kFilterGaussian || filterType == kFilterCone) {
    std::vector<int> weights;
    try {
      // Weights exist only up to level 64. BuildPathRegion stays within that, but a table made
      // elsewhere may not, and is then counted by the box filter.
      if (!ComputeKernelWeights(filterType, table.level, &weights)) return FillBox(table, sink);
    } catch (const std::bad_alloc&) {
      return;
    }
    FillKernel(table, sink, weights);
  } else {
    FillBox(table, sink);
  }
}

// Spans already sent stay in the sink when memory runs out and the result is false.
bool CEdgeTableRegion::Render(CSpanSink& sink, int filterType) const {
  try {
    RenderEdgeTable(*m_table, sink, filterType);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

CCoverageRegion* CEdgeTableRegion::Convert(int filterType) const {
  RECT rect = GetBounds();
  // The tent reaches one pixel right of and below the table.
  if (filterType == kFilterFixedKernel && m_table->level == kFixedKernelLevel &&
      m_table->mode != kRegionHairline && m_table->mode != kRegionThinArea) {
    ++rect.right;
    ++rect.bottom;
  }
  CSpanRecorder recorder(rect);
  if (!Render(recorder, filterType)) {
    // Finish hands over the recorded region, so after a failed render it is still called and its
    // partial result deleted.
    delete recorder.Finish();
    return nullptr;
  }
  return recorder.Finish();
}

RECT CEdgeTableRegion::GetBounds() const {
  const int n = m_table->level;
  // Exact for the left and top, which are multiples of the level; rounding only matters for edges
  // that are not.
  auto div = [n](int v) { return LONG(std::lround(double(v) / n)); };
  return RECT{div(m_table->left), div(m_table->top), div(m_table->right), div(m_table->bottom)};
}

// Crossings are stored relative to the left edge and rows relative to the top, so moving the
// rectangle moves everything. Scaling by the level keeps the edges on pixel boundaries.
void CEdgeTableRegion::Offset(int dx, int dy) {
  m_table->left += dx * m_table->level;
  m_table->right += dx * m_table->level;
  m_table->top += dy * m_table->level;
  m_table->bottom += dy * m_table->level;
}

// Keeps the exact edges for computing coverage and the outward-rounded pixels for bounds tests;
// Offset moves both by the same whole pixels so that they stay in step.
CRectRegion::CRectRegion(const DoubleRect& rect, int level)
    : m_rect(rect), m_bounds(RoundOutward(rect)), m_level(level) {}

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

// Works on the rounded bounds, so a partly covered pixel counts: a rectangle from 1.2 to 2.5 takes
// up columns 1 and 2.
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
  // Written as a negation so that a NaN edge also gives no cells.
  if (!(v1 > v0)) return cells;
  const double f0 = std::floor(v0);
  // Both ends lie in one pixel. If v0 is whole, as in 2 to 2.5, the general path below gives the
  // same kind of result, {2, 0.5}.
  if (f0 == std::floor(v1) && v0 != f0) {
    cells.push_back({int(f0), v1 - v0});
    return cells;
  }
  int whole = int(std::ceil(v0));
  if (v0 != f0) {
    const double fl = 1.0 - (v0 - f0);
    // A start within 1e-6 of the pixel's edge makes that pixel a full one, which lets it join the
    // full run.
    if (fl >= 1.0 - 1e-6)
      whole = int(f0);
    else
      cells.push_back({int(f0), fl});
  }
  const int end = int(std::floor(v1));
  // The cells come out as consecutive pixels: 1.25 to 3.5 gives {1, 0.75}, {2, 1.0} and {3, 0.5}.
  for (int p = whole; p < end; ++p) cells.push_back({p, 1.0});
  const double fr = v1 - end;
  if (fr >= 1e-6) cells.push_back({end, fr});
  return cells;
}
}  // namespace

// Coverage is the product of the column and row fractions, so the filter type plays no part.
bool CRectRegion::Render(CSpanSink& sink, int) const {
  const auto cols = AxisCells(m_rect.left, m_rect.right);
  const auto rowCells = AxisCells(m_rect.top, m_rect.bottom);
  for (const AxisCell& row : rowCells) {
    // Runs of equal coverage: left partial pixel, full pixels, right partial pixel.
    size_t i = 0;
    while (i < cols.size()) {
      // A column fraction of 0.75 and a row fraction of 0.5 give 95.625, rounded to 96. A run's
      // length can be taken from the indices because AxisCells leaves no gaps.
      const BYTE c = BYTE(std::rint(cols[i].fraction * row.fraction * 255.0));
      size_t j = i + 1;
      while (j < cols.size() && BYTE(std::rint(cols[j].fraction * row.fraction * 255.0)) == c) ++j;
      if (c) sink.FillSpan(cols[i].pixel, row.pixel, c, int(j - i));
      i = j;
    }
  }
  return true;
}

namespace {

CCoverageRegion* BuildPathRegion(CPathSource* path, int mode, int givenLevel, int fillRule,
                                 const RECT* clip, const double* matrix, RECT* outBounds,
                                 bool useCache) {
  // Cleared first and set only on success, so a null result goes with empty bounds.
  if (outBounds) *outBounds = RECT{0, 0, 0, 0};
  if (!path) return nullptr;
  if (mode < kRegionArea || mode > kRegionHairline) mode = kRegionArea;
  const bool thin = mode == kRegionThinArea || mode == kRegionHairline;
  // The thin modes step whole pixels: sampling them finer would only enlarge them.
  const int level = thin ? 1 : std::clamp(givenLevel, 1, 64);
  // Finer sampling shows smaller errors, so the tolerance shrinks with the level. The given level
  // is used even for the thin modes, which sample at 1.
  const double tolerance = GetFlatteningTolerance() / std::clamp(givenLevel, 1, 64);
  std::vector<std::vector<DoublePoint>> figures;
  try {
    if (!CollectLines(path, matrix, tolerance, &figures)) return nullptr;
    bool any = false;
    DoubleRect b{0, 0, 0, 0};
    for (const auto& f : figures)
      for (const DoublePoint& p : f) {
        // NaN and infinity have to be stopped before the bounds and crossings are converted to
        // int.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return nullptr;
        if (!any) b = DoubleRect{p.x, p.y, p.x, p.y};
        b.left = std::min(b.left, p.x);
        b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x);
        b.bottom = std::max(b.bottom, p.y);
        any = true;
      }
    if (!any) return nullptr;
    if (level == 1) {
      // At level 1 the closing pixel can be painted too, so an edge exactly on 5 moves to
      // rint(5.5001) = 6.
      b.right = std::rint(b.right + 0.5001);
      b.bottom = std::rint(b.bottom + 0.5001);
    }
    // Refuses shapes less than 0.1 wide or high. The level 1 widening comes first, so a flat line
    // at y = 5 has height 1 there and passes, while at level 4 it has height 0 and gives null.
    if (std::min(b.right - b.left, b.bottom - b.top) / 2 < 0.05) return nullptr;
    // Keep sample coordinates inside int range.
    const double limit = double(INT32_MAX / 2) / level;
    if (b.left < -limit || b.top < -limit || b.right > limit || b.bottom > limit) return nullptr;
    RECT rect = RoundOutward(b);
    if (!ClipIsNone(clip)) {
      RECT c = *clip;
      // Keeps one more column and row than the clip: a clip from 0 to 10 leaves pixels 0 to 10.
      // The bounds reported to the caller include them.
      RECT widened{c.left, c.top, c.right + 1, c.bottom + 1};
      if (!Intersect(&rect, rect, widened)) return nullptr;
    }
    if (rect.left >= rect.right || rect.top >= rect.bottom) return nullptr;
    // Checked in 64 bits before anything is allocated. The 2 stands for the spare rows that the
    // CEdgeTable constructor adds.
    if ((int64_t(rect.bottom) - rect.top + 2) * level > kMaxEdgeTableRows ||
        (int64_t(rect.right) - rect.left) * level > kMaxEdgeTableColumns)
      return nullptr;
    // Multiplying whole pixels by the level is what makes the edges divide evenly in the fillers
    // and GetBounds.
    const RECT samples{rect.left * level, rect.top * level, rect.right * level,
                       rect.bottom * level};
    auto table = std::make_unique<CEdgeTable>(samples, level, fillRule, useCache);
    // RenderEdgeTable picks its filler by this mode.
    table->mode = mode;
    if (thin) {
      WalkThinFigures(table.get(), figures);
    } else {
      // A figure with a single point adds no edge.
      for (const auto& f : figures)
        for (size_t i = 1; i < f.size(); ++i)
          table->AddEdge(DoublePoint{f[i - 1].x * level, f[i - 1].y * level},
                         DoublePoint{f[i].x * level, f[i].y * level});
    }
    auto* region = new CEdgeTableRegion(std::move(table));
    if (outBounds) *outBounds = rect;
    return region;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

CCoverageRegion* CreatePathRegion(CPathSource* path, int mode, int level, int fillRule,
                                  const RECT* clip, const double* matrix, RECT* outBounds,
                                  bool useCache) {
  return BuildPathRegion(path, mode, level, fillRule, clip, matrix, outBounds, useCache);
}

CCoverageRegion* CreatePathRegion(CPathSource* path, int mode, const CFlattenSettings* settings,
                                  const RECT* clip, const double* matrix, RECT* outBounds,
                                  bool useCache) {
  // Null settings stand for a default-constructed CFlattenSettings.
  const CFlattenSettings defaults;
  const CFlattenSettings& s = settings ? *settings : defaults;
  return BuildPathRegion(path, mode, s.antialiasLevel, s.fillRule, clip, matrix, outBounds,
                         useCache);
}

namespace {
// Presents four corners as a closed figure: a move, three lines and a close that ends on the first
// corner. The corners are copied, so the caller's array need not outlive the constructor.
class CPointsSource : public CPathSourceBase {
 public:
  explicit CPointsSource(const DoublePoint* p) {
    for (int i = 0; i < 5; ++i) {
      PathSegment s{};
      s.type = i == 0 ? kSegMoveTo : (i == 4 ? kSegClose : kSegLineTo);
      s.end = p[i % 4];
      m_records[i] = s;
    }
  }
  bool Rewind() override {
    m_done = false;
    return true;
  }
  // Delivers all five records in one batch, then reports the end until Rewind. The pointer leads
  // into this object and is good only while it lives.
  bool Next(const PathSegment** records, int* count) override {
    if (m_done) {
      *records = nullptr;
      *count = 0;
      return false;
    }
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
  // The destructor releases the acquired source whichever value `owns` has.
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
                                  const RECT* clip, const double* matrix, bool useCache) {
  DoublePoint p[4] = {{rect.left, rect.top}, {rect.right, rect.top},
                      {rect.right, rect.bottom}, {rect.left, rect.bottom}};
  DoublePoint m[4] = {p[0], p[1], p[2], p[3]};
  // Only the copy is transformed; the original corners are still needed for the path below.
  if (matrix) TransformPoints(matrix, m, 4);
  const double e = 1e-6;
  // Holds if the corners keep their order and the sides stay level and upright within 1e-6. A
  // quarter turn or a mirror image fails and takes the path route.
  if (std::fabs(m[0].y - m[1].y) < e && std::fabs(m[2].y - m[3].y) < e &&
      std::fabs(m[0].x - m[3].x) < e && std::fabs(m[1].x - m[2].x) < e && m[0].x < m[1].x - e &&
      m[0].y < m[3].y - e) {
    // On this route the clip and fill rule are not used, and the region covers the whole
    // rectangle.
    return new (std::nothrow) CRectRegion(DoubleRect{m[0].x, m[0].y, m[1].x, m[3].y}, level);
  }
  // Gets the untransformed corners, because CollectLines applies the matrix itself and would
  // otherwise apply it twice.
  CPointsSource* source = new (std::nothrow) CPointsSource(p);
  if (!source) return nullptr;
  CCoverageRegion* region =
      BuildPathRegion(source, kRegionArea, level, fillRule, clip, matrix, nullptr, useCache);
  // The region keeps only its edge table, so the source can go now.
  ReleasePathSource(source);
  return region;
}

CCoverageRegion* CreateRectRegion(const DoubleRect& rect, const CFlattenSettings* settings,
                                  const RECT* clip, const double* matrix, bool useCache) {
  const CFlattenSettings defaults;
  const CFlattenSettings& s = settings ? *settings : defaults;
  return CreateRectRegion(rect, s.antialiasLevel, s.fillRule, clip, matrix, useCache);
}

void PaintCoverage(CSpanSink& sink, CRasterImage& coverage, int x, int y, const RECT* clip) {
  if (!coverage.IsValid() || coverage.GetPixelFormat().GetId() != PF_GREY8) return;
  // Tested in 64 bits so that the right and bottom edges computed next cannot overflow.
  if (int64_t(x) + coverage.GetWidth() > INT32_MAX || int64_t(y) + coverage.GetHeight() > INT32_MAX)
    return;
  RECT area{x, y, x + coverage.GetWidth(), y + coverage.GetHeight()};
  if (area.right <= area.left || area.bottom <= area.top) return;
  if (clip && !Intersect(&area, area, *clip)) return;
  const int count = area.right - area.left;
  for (int row = area.top; row < area.bottom; ++row) {
    BYTE* bytes = nullptr;
    const int iy = row - y;
    // Asks only for the visible part: with x = 10 and a clip starting at 13, it begins at image
    // column 3. A row that cannot be read is skipped and the rest are still painted.
    if (coverage.AccessRow(&bytes, iy, area.left - x, count).GetCode() != ME_SUCCESS || !bytes)
      continue;
    sink.FillSpanCoverage(area.left, row, bytes, count);
    coverage.ReleaseRow(iy);
  }
}

CPathSource* CreatePassThroughSource(CPathSource* input, bool owns) {
  if (!input) return nullptr;
  CPassThroughSource* s = new (std::nothrow) CPassThroughSource(input, owns);
  // An owned input is released even when the wrapper cannot be allocated, so the caller gives it
  // up either way.
  if (!s && owns) ReleasePathSource(input);
  return s;
}
