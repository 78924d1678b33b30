#include "imaging/draw/HairlineFill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

struct Pixel {
  int64_t x, y;
  bool operator==(const Pixel& o) const { return x == o.x && y == o.y; }
};

// How far outside the table a walk may stray; pixels there are never recorded.
constexpr double kWalkMargin = 2.0;

int64_t PixelOf(double v) { return int64_t(std::rint(v - 0.49999)); }

// Parametric range [t0, t1] of a + t (b - a) with lo <= coordinate <= hi.
bool ClipRange(double a, double b, double lo, double hi, double* t0, double* t1) {
  const double d = b - a;
  if (d == 0) return a >= lo && a <= hi;
  double u0 = (lo - a) / d, u1 = (hi - a) / d;
  if (u0 > u1) std::swap(u0, u1);
  *t0 = std::max(*t0, u0);
  *t1 = std::min(*t1, u1);
  return *t0 <= *t1;
}

DoublePoint Lerp(DoublePoint a, DoublePoint b, double t) {
  return DoublePoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Start, intermediate and end pixels of a-b.
template <class Plot>
void WalkPixels(DoublePoint a, DoublePoint b, Plot plot) {
  const Pixel p0{PixelOf(a.x), PixelOf(a.y)};
  if (std::fabs(b.x - a.x) < 1e-6 && std::fabs(b.y - a.y) < 1e-6) {
    plot(p0);
    return;
  }
  const Pixel p1{PixelOf(b.x), PixelOf(b.y)};
  const int64_t dx = p1.x - p0.x, dy = p1.y - p0.y;
  const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
  if (steps == 0) {
    plot(p0);
    return;
  }
  for (int64_t i = 0; i <= steps; ++i) {
    const double t = double(i) / double(steps);
    plot(Pixel{p0.x + int64_t(std::floor(double(dx) * t + 0.5)),
               p0.y + int64_t(std::floor(double(dy) * t + 0.5))});
  }
}

class CThinWalker {
 public:
  explicit CThinWalker(CEdgeTable* table)
      : m_table(table),
        m_width(double(table->right - table->left)),
        m_height(double(table->bottom - table->top)) {}

  void Figure(const std::vector<DoublePoint>& points) {
    m_chain.clear();
    if (points.empty()) return;
    for (size_t i = 1; i < points.size(); ++i) Segment(Local(points[i - 1]), Local(points[i]));
    if (m_table->mode == kRegionThinArea) RecordOutline();
  }

 private:
  DoublePoint Local(DoublePoint p) const { return DoublePoint{p.x - m_table->left, p.y - m_table->top}; }

  void Segment(DoublePoint a, DoublePoint b) {
    double t0 = 0, t1 = 1;
    const double lo = -kWalkMargin;
    if (!ClipRange(a.y, b.y, lo, m_height + kWalkMargin, &t0, &t1)) return;
    if (m_table->mode == kRegionHairline) {
      // Pixels outside the table are never drawn.
      if (!ClipRange(a.x, b.x, lo, m_width + kWalkMargin, &t0, &t1)) return;
      WalkPixels(Lerp(a, b, t0), Lerp(a, b, t1), [this](Pixel p) { PlotLone(p); });
      return;
    }
    // Thin area: the parts left and right of the table only matter for the rows
    // they pass, so they are walked as vertical lines along the margins.
    DoublePoint c = Lerp(a, b, t0), d = Lerp(a, b, t1);
    const double hi = m_width + kWalkMargin;
    std::vector<double> cuts{0.0, 1.0};
    if (d.x != c.x)
      for (double edge : {lo, hi}) {
        const double t = (edge - c.x) / (d.x - c.x);
        if (t > 0 && t < 1) cuts.push_back(t);
      }
    std::sort(cuts.begin(), cuts.end());
    for (size_t i = 1; i < cuts.size(); ++i) {
      DoublePoint p = Lerp(c, d, cuts[i - 1]), q = Lerp(c, d, cuts[i]);
      p.x = std::clamp(p.x, lo, hi);
      q.x = std::clamp(q.x, lo, hi);
      WalkPixels(p, q, [this](Pixel px) {
        if (m_chain.empty() || !(m_chain.back() == px)) m_chain.push_back(px);
      });
    }
  }

  bool InTable(const Pixel& p) const {
    return p.x >= 0 && p.x < int64_t(m_width) && p.y >= 0 && p.y < int64_t(m_height);
  }

  void PlotLone(Pixel p) {
    if (!InTable(p)) return;
    const auto& row = m_table->rows[size_t(p.y)];
    const double x = double(p.x);
    auto at = std::lower_bound(row.begin(), row.end(), x - 1e-6,
                               [](const EdgeCrossing& e, double v) { return e.x < v; });
    if (at != row.end() && std::fabs(at->x - x) < 1e-6) return;  // each pixel once
    m_table->InsertCrossing(int(p.y), EdgeCrossing{double(p.x), 2});
  }

  struct Run {
    Pixel first, last;
    int64_t minX, maxX;
  };

  // A crossing standing for all pixels of the run, so that the fill includes them.
  void Record(const Run& run, int direction) {
    if (run.first.y < 0 || run.first.y >= int64_t(m_height)) return;
    m_table->InsertCrossing(int(run.first.y),
                            EdgeCrossing{double(run.minX), direction, double(run.maxX)});
  }

  // Each run of pixels in one row records a crossing with the direction it was
  // entered in, and, where the outline turns back vertically, one more with the
  // direction it is left in. A figure ending where it began is taken round the seam,
  // so its first row is entered from its last; an open figure's first run, whose
  // entry is unknown, records nothing.
  void RecordOutline() {
    std::vector<Run> runs;
    bool closed = m_chain.size() > 1 && m_chain.front() == m_chain.back();
    if (closed) m_chain.pop_back();
    for (const Pixel& p : m_chain) {
      if (!runs.empty() && runs.back().last.y == p.y) {
        Run& run = runs.back();
        run.last = p;
        run.minX = std::min(run.minX, p.x);
        run.maxX = std::max(run.maxX, p.x);
      } else {
        runs.push_back(Run{p, p, p.x, p.x});
      }
    }
    if (closed && runs.size() > 1 && runs.front().first.y == runs.back().last.y) {
      Run& seam = runs.front();
      seam.first = runs.back().first;
      seam.minX = std::min(seam.minX, runs.back().minX);
      seam.maxX = std::max(seam.maxX, runs.back().maxX);
      runs.pop_back();
    }
    const size_t n = runs.size();
    if (n < 2) return;
    auto dir = [&](size_t from, size_t to) { return runs[to].first.y > runs[from].last.y ? 1 : 0; };
    for (size_t i = 0; i < n; ++i) {
      const bool hasIn = closed || i > 0;
      const bool hasOut = closed || i + 1 < n;
      const int in = hasIn ? dir((i + n - 1) % n, i) : -1;
      const int out = hasOut ? dir(i, (i + 1) % n) : -1;
      if (hasIn) Record(runs[i], in);
      if (hasIn && hasOut && in != out) Record(runs[i], out);
    }
  }

  CEdgeTable* m_table;
  double m_width, m_height;
  std::vector<Pixel> m_chain;
};

}  // namespace

void WalkThinFigures(CEdgeTable* table, const std::vector<std::vector<DoublePoint>>& figures) {
  CThinWalker walker(table);
  for (const auto& f : figures) walker.Figure(f);
}

void FillHairline(const CEdgeTable& t, CSpanSink& sink) {
  const int width = t.right - t.left;
  for (int r = 0; r < t.rowCount; ++r) {
    const auto& row = t.rows[size_t(r)];
    int runStart = 0, runEnd = 0;  // pending run of lone pixels [runStart, runEnd)
    auto flush = [&] {
      if (runEnd > runStart) sink.FillSpan(t.left + runStart, t.top + r, 255, runEnd - runStart);
      runStart = runEnd = 0;
    };
    auto paint = [&](int a, int b) {  // [a, b) clipped to the table
      a = std::max(a, 0);
      b = std::min(b, width);
      if (b <= a) return;
      if (runEnd > runStart && a <= runEnd) {
        runEnd = std::max(runEnd, b);
        return;
      }
      flush();
      runStart = a;
      runEnd = b;
    };
    int sum = 0, open = 0;
    for (const EdgeCrossing& e : row) {
      const int px = int(std::rint(e.x - 0.49999));
      if (e.direction == 2) {
        if (sum == 0) paint(px, px + 1);  // inside a span it is painted with the span
        continue;
      }
      const int before = sum;
      sum += e.direction == 0 ? 1 : -1;
      if (before == 0) open = px;
      if (sum == 0) paint(std::max(open, runEnd), px + 1);
    }
    flush();
  }
}
