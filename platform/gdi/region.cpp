/*
 * Does set arithmetic on pixel areas kept as bands: runs of rows, sorted from top to bottom
 * without overlap, that share one sorted list of half-open x spans. Shapes and results are built
 * downwards through AppendBand, which joins equal neighbours. Combine splits two regions into
 * strips at their band edges and lets CombineSpans work out each strip. SpanCollector accepts
 * spans in any order and sorts them in Build. Lookups rely on the sorting, which AppendBand leaves
 * to its callers.
 */
#include "platform/gdi/region.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/gdi/wingdi.h"

namespace gk::gdi {
namespace {

int Clamp(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// The span of row j (0 <= j < height) of the ellipse filling a width x height box,
// as [x0, x1) counted from the box's left; x0 == x1 when the row is empty.
std::pair<int, int> EllipseRow(int width, int height, int j) {
  const double a = width / 2.0, b = height / 2.0;
  // Rows and columns are tested at pixel centres. In a 4 x 4 box, row 0 has dy = -1.5 and a half
  // width of about 1.32, which gives [1, 3); row 1 gives [0, 4).
  const double dy = (j + 0.5) - b;
  const double t = 1.0 - (dy / b) * (dy / b);
  if (t < 0) return {0, 0};
  // The small addition keeps a pixel whose centre lies on the edge when rounding would put it just
  // outside.
  const double half = a * std::sqrt(t) + 1e-9;
  const int x0 = static_cast<int>(std::ceil(a - half - 0.5));
  const int x1 = static_cast<int>(std::floor(a + half - 0.5)) + 1;
  return x0 < x1 ? std::make_pair(std::max(x0, 0), std::min(x1, width)) : std::make_pair(0, 0);
}

// Sorted, merged pairs of one row out of the events of two span lists.
void CombineSpans(const std::vector<int>* a, const std::vector<int>* b, Region::Op op, std::vector<int>* out) {
  static const std::vector<int> kNone;
  const std::vector<int>& sa = a ? *a : kNone;
  const std::vector<int>& sb = b ? *b : kNone;
  size_t i = 0, j = 0;
  bool inA = false, inB = false, inside = false;
  auto wanted = [op](bool x, bool y) {
    switch (op) {
      case Region::Op::kAnd: return x && y;
      case Region::Op::kOr: return x || y;
      case Region::Op::kXor: return x != y;
      case Region::Op::kDiff: return x && !y;
    }
    return false;
  };
  // Sweeps both lists from left to right; each edge flips whether x is inside that list. For
  // kDiff, {0, 10} and {4, 6} give {0, 4, 6, 10}.
  while (i < sa.size() || j < sb.size()) {
    const int xa = i < sa.size() ? sa[i] : INT_MAX;
    const int xb = j < sb.size() ? sb[j] : INT_MAX;
    const int x = std::min(xa, xb);
    // Edges at the same x in both lists are taken together, before the test, so they make no empty
    // span between them.
    if (xa == x) {
      inA = !inA;
      ++i;
    }
    if (xb == x) {
      inB = !inB;
      ++j;
    }
    const bool now = wanted(inA, inB);
    if (now != inside) {
      if (!now && !out->empty() && out->back() == x) {
        out->pop_back();  // an empty span
      } else if (now && !out->empty() && out->back() == x) {
        out->pop_back();  // touches the span before: extend it
      } else {
        out->push_back(x);
      }
      inside = now;
    }
  }
}

}  // namespace

Region::Region(const RECT& r) {
  if (r.right > r.left && r.bottom > r.top) bands_.push_back(Band{r.top, r.bottom, {r.left, r.right}});
}

// Bands must arrive in order, with top not above the last band's bottom. Joining equal neighbours
// lets shapes be added row by row and still end as few bands; Kind relies on it to know a
// rectangle. Empty spans or rows are dropped, so a stored band has at least one span.
void Region::AppendBand(int top, int bottom, std::vector<int>&& xs) {
  if (xs.empty() || bottom <= top) return;
  if (!bands_.empty() && bands_.back().bottom == top && bands_.back().xs == xs) {
    bands_.back().bottom = bottom;
    return;
  }
  bands_.push_back(Band{top, bottom, std::move(xs)});
}

Region Region::RoundRect(const RECT& box, int cornerWidth, int cornerHeight, const RECT* rows) {
  Region region;
  const int64_t w = int64_t{box.right} - box.left, h = int64_t{box.bottom} - box.top;
  if (w <= 0 || h <= 0) return region;
  const int ew = static_cast<int>(std::clamp<int64_t>(cornerWidth, 0, w));
  const int eh = static_cast<int>(std::clamp<int64_t>(cornerHeight, 0, h));
  // Corners under two pixels in either direction cut nothing off, so the box stays a plain
  // rectangle. `rows` limits the rows that are worked out, not the columns.
  if (ew < 2 || eh < 2) return rows ? Region(box).Intersect(RECT{box.left, rows->top, box.right, rows->bottom}) : Region(box);
  const int half = eh / 2;
  const int64_t first = rows ? std::max<int64_t>(0, int64_t{rows->top} - box.top) : 0;
  const int64_t last = rows ? std::min<int64_t>(h, int64_t{rows->bottom} - box.top) : h;
  for (int64_t y = first; y < last; ++y) {
    if (y >= half && y < h - half) {  // between the corners: whole rows, one band
      // The straight part is added in one step, and y is set to its last row because the loop then
      // adds one. If h and eh are both 5, row 2 falls here and gets the full width.
      const int64_t end = std::min<int64_t>(last, h - half);
      region.AppendBand(Clamp(box.top + y), Clamp(box.top + end), {box.left, box.right});
      y = end - 1;
      continue;
    }
    std::pair<int, int> cut{0, ew};  // the ellipse row: the corner cut is its outside
    if (y < half) {
      cut = EllipseRow(ew, eh, static_cast<int>(y));
    } else if (y >= h - half) {
      // Counts from the bottom of the box: with h = 20 and eh = 8, row 19 is ellipse row 7.
      cut = EllipseRow(ew, eh, static_cast<int>(y - (h - eh)));
    }
    if (cut.first >= cut.second) continue;
    // The left half of the ellipse row opens the row, the right half closes it.
    const int64_t left = box.left + cut.first;
    // With a box from 0 to 20 and an 8 x 8 corner ellipse, row 0 has the cut {2, 6}: the row runs
    // from 2 to 20 - (8 - 6) = 18.
    const int64_t right = box.right - (ew - cut.second);
    if (left < right) region.AppendBand(Clamp(box.top + y), Clamp(box.top + y + 1), {Clamp(left), Clamp(right)});
  }
  return region;
}

Region Region::Ellipse(const RECT& box, const RECT* rows) {
  const int64_t w = int64_t{box.right} - box.left, h = int64_t{box.bottom} - box.top;
  // A corner ellipse as large as the box leaves no straight edge between the corners beyond a
  // middle row when the height is odd.
  return RoundRect(box, static_cast<int>(std::clamp<int64_t>(w, 0, INT_MAX)),
                   static_cast<int>(std::clamp<int64_t>(h, 0, INT_MAX)), rows);
}

RECT Region::Box() const {
  if (bands_.empty()) return RECT{0, 0, 0, 0};
  RECT r{INT_MAX, bands_.front().top, INT_MIN, bands_.back().bottom};
  for (const Band& b : bands_) {
    // Spans are sorted, so the first and last edges of a band are its extremes.
    r.left = std::min(r.left, b.xs.front());
    r.right = std::max(r.right, b.xs.back());
  }
  return r;
}

int Region::Kind() const {
  if (bands_.empty()) return NULLREGION;
  return bands_.size() == 1 && bands_[0].xs.size() == 2 ? SIMPLEREGION : COMPLEXREGION;
}

const std::vector<int>* Region::RowSpans(int y) const {
  // Finds the first band that ends below y. It may also start below y, when y lies in a gap, hence
  // the test of top. The pointer returned goes into bands_ and does not outlast a change to them.
  auto it = std::upper_bound(bands_.begin(), bands_.end(), y, [](int v, const Band& b) { return v < b.bottom; });
  if (it == bands_.end() || it->top > y) return nullptr;
  return &it->xs;
}

bool Region::Contains(int x, int y) const {
  const std::vector<int>* xs = RowSpans(y);
  if (!xs) return false;
  auto it = std::upper_bound(xs->begin(), xs->end(), x);
  // An odd number of edges at or before x means inside: with {2, 5}, x = 2 has passed one edge and
  // x = 5 two.
  return ((it - xs->begin()) & 1) != 0;
}

bool Region::Intersects(const RECT& r) const {
  if (r.right <= r.left || r.bottom <= r.top) return false;
  for (const Band& b : bands_) {
    if (b.bottom <= r.top) continue;
    if (b.top >= r.bottom) break;
    for (size_t i = 0; i < b.xs.size(); i += 2)
      if (b.xs[i] < r.right && b.xs[i + 1] > r.left) return true;
  }
  return false;
}

void Region::Offset(int dx, int dy) {
  std::vector<Band> moved;
  moved.swap(bands_);
  for (Band& b : moved) {
    std::vector<int> xs;
    for (size_t i = 0; i < b.xs.size(); i += 2) {
      const int x0 = Clamp(int64_t{b.xs[i]} + dx), x1 = Clamp(int64_t{b.xs[i + 1]} + dx);
      // Cutting to the int range can shrink a span to nothing: [INT_MAX - 5, INT_MAX - 2) moved by
      // 10 has equal ends and is dropped.
      if (x0 < x1 && (xs.empty() || xs.back() < x0)) {
        xs.push_back(x0);
        xs.push_back(x1);
      }
    }
    AppendBand(Clamp(int64_t{b.top} + dy), Clamp(int64_t{b.bottom} + dy), std::move(xs));
  }
}

Region Region::Combine(const Region& other, Op op) const {
  Region out;
  std::vector<int> ys;
  ys.reserve(2 * (bands_.size() + other.bands_.size()));
  for (const Band& b : bands_) ys.insert(ys.end(), {b.top, b.bottom});
  for (const Band& b : other.bands_) ys.insert(ys.end(), {b.top, b.bottom});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  size_t ia = 0, ib = 0;
  // Between two neighbouring edges neither region changes, so one row stands for the strip. Bands
  // 0 to 10 and 5 to 15 give strips 0 to 5, 5 to 10 and 10 to 15. Both indices only move forward,
  // as the strips descend.
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    const int y0 = ys[k], y1 = ys[k + 1];
    while (ia < bands_.size() && bands_[ia].bottom <= y0) ++ia;
    while (ib < other.bands_.size() && other.bands_[ib].bottom <= y0) ++ib;
    const std::vector<int>* a = ia < bands_.size() && bands_[ia].top <= y0 ? &bands_[ia].xs : nullptr;
    const std::vector<int>* b =
        ib < other.bands_.size() && other.bands_[ib].top <= y0 ? &other.bands_[ib].xs : nullptr;
    // No operation wants a pixel that is in neither region.
    if (!a && !b) continue;
    std::vector<int> xs;
    CombineSpans(a, b, op, &xs);
    out.AppendBand(y0, y1, std::move(xs));
  }
  return out;
}

Region Region::Interior() const {
  // A pixel stays when its row, the row above and the row below all hold it and its
  // left and right neighbours are in its row: the row shrunk by one on each side,
  // cut by the rows above and below.
  SpanCollector rows;
  for (const Band& b : bands_) {
    for (int y = b.top; y < b.bottom; ++y) {
      // Asks the whole region, not just this band, since the row above or below may belong to
      // another band or to none.
      const std::vector<int>* above = RowSpans(y - 1);
      const std::vector<int>* below = RowSpans(y + 1);
      if (!above || !below) continue;
      std::vector<int> shrunk;
      // A span loses one pixel at each end: [3, 6) leaves [4, 5), and a width of two or less
      // leaves nothing.
      for (size_t i = 0; i < b.xs.size(); i += 2)
        if (b.xs[i + 1] - b.xs[i] > 2) shrunk.insert(shrunk.end(), {b.xs[i] + 1, b.xs[i + 1] - 1});
      std::vector<int> cut, both;
      CombineSpans(&shrunk, above, Op::kAnd, &cut);
      CombineSpans(&cut, below, Op::kAnd, &both);
      for (size_t i = 0; i < both.size(); i += 2) rows.Add(y, both[i], both[i + 1]);
    }
  }
  return rows.Build();
}

std::vector<RECT> Region::Rects() const {
  std::vector<RECT> rects;
  for (const Band& b : bands_)
    for (size_t i = 0; i < b.xs.size(); i += 2) rects.push_back(RECT{b.xs[i], b.top, b.xs[i + 1], b.bottom});
  return rects;
}

void SpanCollector::Add(int y, int x0, int x1) {
  if (x0 < x1) spans_.push_back(Span{y, x0, x1});
}

void SpanCollector::AddRect(int left, int top, int right, int bottom) {
  for (int y = top; y < bottom; ++y) Add(y, left, right);
}

Region SpanCollector::Build() {
  std::sort(spans_.begin(), spans_.end(),
            [](const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
  Region region;
  size_t i = 0;
  while (i < spans_.size()) {
    const int y = spans_[i].y;
    std::vector<int> xs;
    for (; i < spans_.size() && spans_[i].y == y; ++i) {
      // In x0 order a span can only meet the last one kept. The maximum matters when it lies
      // within that one: [0, 10) then [2, 5) stays [0, 10).
      if (!xs.empty() && spans_[i].x0 <= xs.back()) {
        xs.back() = std::max(xs.back(), spans_[i].x1);
      } else {
        xs.push_back(spans_[i].x0);
        xs.push_back(spans_[i].x1);
      }
    }
    region.AppendBand(y, y + 1, std::move(xs));
  }
  // Leaves the collector empty, so a further Build without new spans gives an empty region.
  spans_.clear();
  return region;
}

}  // namespace gk::gdi
