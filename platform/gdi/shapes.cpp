/*
 * Draws lines, polygons, boxes, ellipses and arcs by turning them into pixel regions in bitmap
 * coordinates and painting those regions with the context's pen, brush and raster operation. Lines
 * and polygon outlines run through Stroke into a shared Coverage, while boxes and arcs run through
 * BoundedShape into ShapeParts. Collecting the pieces first means that pixels where strokes cross
 * are painted once, which matters for operations such as XOR. Work is bounded by the clip's box,
 * so huge shapes stay affordable. Some calls offer themselves to the printer recorder first and
 * stop when it accepts.
 */
#include "platform/gdi/shapes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/printdc.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/syscolor.h"

using namespace gk::gdi;

namespace {

// A position on the continuous plane: pixel (x, y) covers one unit square and has its centre at (x
// + 0.5, y + 0.5).
struct DPoint {
  double x, y;
};
// A whole pixel; 64 bits hold mapped coordinates that have left the int range.
struct IPoint {
  int64_t x, y;
};
using Contour = std::vector<DPoint>;

// Half the int range on either side lets two clamped edges be subtracted in int: INT_MAX / 2 -
// INT_MIN / 2 is exactly INT_MAX.
int ClampInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN / 2, INT_MAX / 2)); }

// Rows and columns where shapes are worth making: the clip's box grown by a margin.
RECT Limit(const Canvas& canvas, int margin) {
  RECT r = canvas.clip.Box();
  return RECT{r.left - margin, r.top - margin, r.right + margin, r.bottom + margin};
}

// Pixels whose centres lie inside the contours (nonzero or even-odd rule), rows cut to limit.
void ScanContours(const std::vector<Contour>& contours, bool winding, const RECT& limit, SpanCollector* out) {
  double ymin = INFINITY, ymax = -INFINITY;
  for (const Contour& c : contours)
    for (const DPoint& p : c) {
      ymin = std::min(ymin, p.y);
      ymax = std::max(ymax, p.y);
    }
  // No points leave the infinities in place, and a flat outline has equal ends; both enclose no
  // pixel.
  if (!(ymin < ymax)) return;
  const int64_t y0 = std::max<int64_t>(static_cast<int64_t>(std::floor(ymin)), limit.top);
  const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(std::ceil(ymax)), limit.bottom);
  struct Crossing {
    double x;
    int dir;
  };
  std::vector<Crossing> xs;
  for (int64_t y = y0; y < y1; ++y) {
    // Each row is sampled once, along the line through its pixel centres.
    const double sy = static_cast<double>(y) + 0.5;
    xs.clear();
    for (const Contour& c : contours) {
      for (size_t i = 0; i < c.size(); ++i) {
        const DPoint& a = c[i];
        // The last point is joined to the first, so contours need not repeat their starting point.
        const DPoint& b = c[(i + 1) % c.size()];
        if (a.y == b.y) continue;
        const bool down = b.y > a.y;
        const double lo = down ? a.y : b.y, hi = down ? b.y : a.y;
        // The lower end counts and the upper one does not, so a vertex lying exactly on the line
        // is crossed once when the outline passes through it, and twice or not at all when it is a
        // tip. Without this, crossings would not pair up and a span could leak along the row.
        if (sy < lo || sy >= hi) continue;
        xs.push_back(Crossing{a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y), down ? 1 : -1});
      }
    }
    std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    int count = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      // For two nested squares drawn in the same direction the winding count runs 1, 2, 1, 0 and
      // the inner square is filled; by the even-odd rule the stretch between the second and third
      // crossing is left out.
      count += winding ? xs[i].dir : 1;
      const bool inside = winding ? count != 0 : (count & 1) != 0;
      if (!inside) continue;
      // Cutting a little outside the limit keeps the casts to int in range; spans may therefore
      // stick out of the limit by a pixel.
      const double left = std::max<double>(xs[i].x, limit.left - 1.0);
      const double right = std::min<double>(xs[i + 1].x, limit.right + 1.0);
      if (left >= right) continue;
      // ceil(x - 0.5) is the first pixel whose centre is at or right of x. Crossings at 2.5 and
      // 5.5 give [2, 5), so the centre on the left edge belongs and the one on the right edge does
      // not; shapes sharing an edge do not both claim its pixels.
      out->Add(static_cast<int>(y), static_cast<int>(std::ceil(left - 0.5)), static_cast<int>(std::ceil(right - 0.5)));
    }
  }
}

// Dash patterns of cosmetic pens, in pixels: on, off, on, ...
std::vector<int> DashPattern(const Pen& pen) {
  // An empty list means a solid line: Dasher then has total 0 and reports each pixel as on.
  switch (pen.style) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    case PS_ALTERNATE: return {1, 1};
    case PS_USERSTYLE: {
      std::vector<int> p;
      // The cap makes the DWORD fit an int.
      for (DWORD v : pen.user) p.push_back(static_cast<int>(std::min<DWORD>(v, 0xFFFF)));
      int64_t total = 0;
      for (int v : p) total += v;
      if (p.size() % 2) p.insert(p.end(), p.begin(), p.end());  // odd lists repeat with on and off swapped
      // Lengths that are all zero would never advance, so such a pen draws solid.
      return total > 0 ? p : std::vector<int>{};
    }
    default: return {};
  }
}

// Dash patterns of geometric pens: the cosmetic ones in units of the pen's width,
// user styles in pixels; empty for solid pens.
std::vector<double> GeometricPattern(const Pen& pen) {
  const double w = pen.width;
  switch (pen.style) {
    case PS_DASH: return {3 * w, w};
    case PS_DOT: return {w, w};
    case PS_DASHDOT: return {3 * w, 2 * w, w, 2 * w};
    case PS_DASHDOTDOT: return {3 * w, w, w, w, w, w};
    case PS_USERSTYLE: {
      std::vector<double> p;
      double total = 0;
      for (DWORD v : pen.user) {
        p.push_back(std::min<DWORD>(v, 0xFFFF));
        total += p.back();
      }
      if (p.size() % 2) p.insert(p.end(), p.begin(), p.end());
      // As above, zero lengths become solid; here the period is also a divisor in Stroke.
      return total > 0 ? p : std::vector<double>{};
    }
    // PS_ALTERNATE ends here too, so a wide pen of that style draws solid.
    default: return {};
  }
}

// Tells which pixels of a line are drawn and which are gaps. `phase` carries the position from one
// segment to the next, so the pattern runs on around corners.
struct Dasher {
  std::vector<int> pattern;
  int64_t total = 0;
  int64_t phase = 0;  // pixels drawn so far in this call
  explicit Dasher(std::vector<int> p) : pattern(std::move(p)) {
    for (int v : pattern) total += v;
  }
  bool On(int64_t k) const {
    if (total == 0) return true;
    // With {9, 6, 3, 6} the total is 24; pixel 40 becomes 16, less 9 and 6 leaves 1, which falls
    // in the third entry. Even entries are drawn, so the pixel is on.
    int64_t pos = (phase + k) % total;
    for (size_t i = 0; i < pattern.size(); ++i) {
      if (pos < pattern[i]) return (i & 1) == 0;
      pos -= pattern[i];
    }
    return true;
  }
};

// Pixels of dashes and of the gaps between them, kept apart because gaps take the background
// colour, and that only in OPAQUE mode.
struct Coverage {
  SpanCollector on, off;
};

// A one-pixel line from a to b, b itself left out unless `last`.
void CosmeticSegment(IPoint a, IPoint b, bool last, Dasher* dash, const RECT& limit, Coverage* out) {
  // Steps one pixel at a time along the longer axis and rounds the position on the shorter one, so
  // the line has no holes and no doubled steps.
  const int64_t dx = b.x - a.x, dy = b.y - a.y;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const bool xMajor = adx >= ady;
  const int64_t major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
  const int64_t n = major + (last ? 1 : 0);
  if (n == 0) return;
  // The steps that can reach the limit.
  double t0 = 0, t1 = 1;
  // Narrows [t0, t1], the part of the line from 0 at a to 1 at b, to where one coordinate is
  // inside the limit. A line parallel to that edge pair either passes unchanged or is dropped by
  // t1 = -1.
  auto cut = [&](int64_t p, int64_t d, int64_t lo, int64_t hi) {
    if (d == 0) {
      if (p < lo || p >= hi) t1 = -1;
      return;
    }
    double ta = static_cast<double>(lo - p) / d, tb = static_cast<double>(hi - p) / d;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
  };
  cut(a.x, dx, limit.left, limit.right);
  cut(a.y, dy, limit.top, limit.bottom);
  if (t1 >= t0 && major > 0) {
    // The extra steps at both ends absorb rounding; the exact test is made per pixel below. k
    // still counts from a, so clipping changes neither the slope's rounding nor the dash position.
    const int64_t k0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(t0 * major)) - 2);
    const int64_t k1 = std::min<int64_t>(n, static_cast<int64_t>(std::ceil(t1 * major)) + 3);
    const int64_t sMajor = (xMajor ? dx : dy) < 0 ? -1 : 1, sMinor = (xMajor ? dy : dx) < 0 ? -1 : 1;
    for (int64_t k = k0; k < k1; ++k) {
      // This is k * minor / major rounded to the nearest, halves up. With major 5 and minor 2 the
      // steps 0 to 4 give 0, 0, 1, 1, 2. The product is taken in 128 bits because both factors may
      // be large.
      const int64_t m = static_cast<int64_t>((static_cast<__int128>(2 * k) * minor + major) / (2 * major));
      const int64_t x = xMajor ? a.x + sMajor * k : a.x + sMinor * m;
      const int64_t y = xMajor ? a.y + sMinor * m : a.y + sMajor * k;
      if (x < limit.left || x >= limit.right || y < limit.top || y >= limit.bottom) continue;
      (dash->On(k) ? out->on : out->off).Add(static_cast<int>(y), static_cast<int>(x), static_cast<int>(x) + 1);
    }
  } else if (major == 0 && a.x >= limit.left && a.x < limit.right && a.y >= limit.top && a.y < limit.bottom) {
    (dash->On(0) ? out->on : out->off).Add(static_cast<int>(a.y), static_cast<int>(a.x), static_cast<int>(a.x) + 1);
  }
  // The full length is added even when part or all of the segment was clipped away, so that later
  // dashes stay where they would be without a clip.
  dash->phase += major;
}

// Fills the pixels whose centres are at most `radius` from c, both ends of a row included. A
// radius of 1.5 around (5.5, 5.5) gives columns 4 to 6 on rows 4 to 6, a 3 x 3 block.
void Disc(DPoint c, double radius, const RECT& limit, SpanCollector* out) {
  const int64_t y0 = std::max<int64_t>(static_cast<int64_t>(std::floor(c.y - radius)), limit.top);
  const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(std::ceil(c.y + radius)) + 1, limit.bottom);
  for (int64_t y = y0; y < y1; ++y) {
    const double dy = static_cast<double>(y) + 0.5 - c.y;
    const double t = radius * radius - dy * dy;
    if (t < 0) continue;
    const double h = std::sqrt(t);
    out->Add(static_cast<int>(y), static_cast<int>(std::ceil(c.x - h - 0.5)), static_cast<int>(std::floor(c.x + h - 0.5)) + 1);
  }
}

// A geometric pen's stroke along the points (bitmap coordinates of pixels).
void WideStroke(const std::vector<DPoint>& centres, bool closed, const Pen& pen, const RECT& limit, SpanCollector* out) {
  const double r = pen.width / 2.0;
  std::vector<DPoint> p;
  // Repeated points are dropped because unit() divides by the distance between neighbours.
  for (const DPoint& d : centres)
    if (p.empty() || d.x != p.back().x || d.y != p.back().y) p.push_back(d);
  // A closed outline wraps to its first point by index, so a repeated closing point would be a
  // segment of no length.
  if (closed && p.size() > 1 && p.front().x == p.back().x && p.front().y == p.back().y) p.pop_back();
  if (p.empty()) return;
  // A stroke without length has no direction: round caps leave a disc, square ones an upright box,
  // flat ones nothing.
  if (p.size() == 1) {
    if (pen.endCap == PS_ENDCAP_ROUND) Disc(p[0], r, limit, out);
    if (pen.endCap == PS_ENDCAP_SQUARE) {
      ScanContours({{{p[0].x - r, p[0].y - r}, {p[0].x + r, p[0].y - r}, {p[0].x + r, p[0].y + r},
                     {p[0].x - r, p[0].y + r}}},
                   false, limit, out);
    }
    return;
  }
  const size_t segments = closed ? p.size() : p.size() - 1;
  auto unit = [&](size_t i) {
    const DPoint a = p[i], b = p[(i + 1) % p.size()];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    return DPoint{(b.x - a.x) / len, (b.y - a.y) / len};
  };
  for (size_t i = 0; i < segments; ++i) {
    DPoint a = p[i], b = p[(i + 1) % p.size()];
    const DPoint u = unit(i);
    // Square caps lengthen the first and last segments by half the width. A lone segment is both,
    // so it grows at both ends.
    if (!closed && pen.endCap == PS_ENDCAP_SQUARE) {
      if (i == 0) a = DPoint{a.x - u.x * r, a.y - u.y * r};
      if (i + 1 == segments) b = DPoint{b.x + u.x * r, b.y + u.y * r};
    }
    // n is at right angles to the segment and half the pen's width long, so adding and subtracting
    // it gives the four corners of the stroke's rectangle.
    const DPoint n{-u.y * r, u.x * r};
    ScanContours({{{a.x + n.x, a.y + n.y}, {b.x + n.x, b.y + n.y}, {b.x - n.x, b.y - n.y}, {a.x - n.x, a.y - n.y}}},
                 true, limit, out);
  }
  // Joins at inner corners (every corner of a closed outline), caps at the ends.
  for (size_t i = 0; i < p.size(); ++i) {
    const bool end = !closed && (i == 0 || i + 1 == p.size());
    if (end) {
      if (pen.endCap == PS_ENDCAP_ROUND) Disc(p[i], r, limit, out);
      continue;
    }
    if (pen.join == PS_JOIN_ROUND) {
      Disc(p[i], r, limit, out);
      continue;
    }
    const DPoint u1 = unit((i + p.size() - 1) % p.size()), u2 = unit(i);
    const DPoint n1{-u1.y * r, u1.x * r}, n2{-u2.y * r, u2.x * r};
    const DPoint v = p[i];
    // The sign of the cross product tells the turning direction. Going right and then down, u1 =
    // (1, 0) and u2 = (0, 1) give 1; n1 points down into the bend, so s = -1 flips it to the outer
    // side where the wedge is missing.
    const double turn = u1.x * u2.y - u1.y * u2.x;
    const double s = turn > 0 ? -1 : 1;  // the outer side of the corner
    const DPoint a{v.x + s * n1.x, v.y + s * n1.y}, b{v.x + s * n2.x, v.y + s * n2.y};
    const double cosine = (n1.x * n2.x + n1.y * n2.y) / (r * r);
    Contour join{v, a, b};
    // The tip lies r * sqrt(2 / (1 + cosine)) from the corner, so a ratio below 10 means 1 +
    // cosine above 0.02. At a right angle cosine is 0 and the tip is about 1.41 r away. Sharper
    // corners keep the plain triangle, as bevel joins do.
    if (pen.join == PS_JOIN_MITER && 1 + cosine > 2.0 / 100.0) {  // the miter limit 10
      const double f = 1.0 / (1 + cosine);
      join = {v, a, {v.x + s * (n1.x + n2.x) * f, v.y + s * (n1.y + n2.y) * f}, b};
    }
    ScanContours({join}, true, limit, out);
  }
}

// The pen's pixels along the points; gaps of dashes in `out->off`.
void Stroke(const Canvas& canvas, const Pen& pen, const std::vector<IPoint>& pts, bool closed, Dasher* dash,
            Coverage* out) {
  if (pen.style == PS_NULL || pts.empty()) return;
  // The limit bounds the pixels made, not the points: a line with both ends outside still shows
  // where it crosses.
  const RECT limit = Limit(canvas, pen.width + 2);
  if (pen.geometric && pen.width > 1) {
    std::vector<DPoint> centres;
    for (const IPoint& q : pts) centres.push_back(DPoint{static_cast<double>(q.x) + 0.5, static_cast<double>(q.y) + 0.5});
    // The closing segment is made explicit for the dash walk below, which goes from point to point
    // without wrapping; WideStroke removes the repeated point again for solid pens.
    if (closed && !centres.empty()) centres.push_back(centres.front());
    const std::vector<double> pattern = GeometricPattern(pen);
    if (pattern.empty()) {
      WideStroke(centres, closed, pen, limit, &out->on);
      return;
    }
    // Each dash is a stroke of its own, with the pen's caps.
    double period = 0;
    for (double v : pattern) period += v;
    size_t index = 0;
    // `left` is what remains of the current pattern entry, `index` tells which entry it is, and
    // `dash` gathers the points since that entry began, so a dash going around a corner gets a
    // join there. This local `dash` hides the Dasher: geometric patterns start afresh on each
    // polyline.
    double left = pattern[0];
    std::vector<DPoint> dash{centres.front()};
    for (size_t i = 0; i + 1 < centres.size(); ++i) {
      const DPoint a = centres[i], b = centres[i + 1];
      const double len = std::hypot(b.x - a.x, b.y - a.y);
      // Where the segment can be seen (the limit grown by the pen), as lengths along it.
      double t0 = 0, t1 = len;
      auto cut = [&](double p, double d, double lo, double hi) {
        if (d == 0) {
          if (p < lo || p > hi) t1 = -1;
          return;
        }
        double ta = (lo - p) / d * len, tb = (hi - p) / d * len;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
      };
      const double m = pen.width;
      cut(a.x, b.x - a.x, limit.left - m, limit.right + m);
      cut(a.y, b.y - a.y, limit.top - m, limit.bottom + m);
      // A segment out of sight is treated as seen only at its far end, so the walk jumps over
      // nearly all of it.
      if (t1 < t0) t0 = t1 = len;
      double at = 0;
      // Whole periods before and after the seen part change nothing.
      auto skip = [&](double upTo) {
        // Jumping by whole periods leaves index and left valid. With period 16, left 12 and a
        // target 100 units ahead, floor(88 / 16) = 5 periods move the walk to 80, still short of
        // the target.
        const double n = std::floor((upTo - at - left) / period);
        if (n > 0) {
          at += n * period;
          dash = {DPoint{a.x + (b.x - a.x) * at / len, a.y + (b.y - a.y) * at / len}};
        }
      };
      skip(t0);
      // Goes on while the current entry ends inside this segment; each end finishes a dash or a
      // gap and starts the next entry there.
      while (len - at > left) {
        if (at > t1 + period) skip(len);
        at += left;
        const DPoint cut{a.x + (b.x - a.x) * at / len, a.y + (b.y - a.y) * at / len};
        if (index % 2 == 0) {
          dash.push_back(cut);
          WideStroke(dash, false, pen, limit, &out->on);
        }
        dash = {cut};
        index = (index + 1) % pattern.size();
        left = pattern[index];
      }
      // What the segment used up is taken off the entry, and the rest passes to the next segment.
      // With {12, 4} and a length of 20, one dash and one gap end at 16, and the new dash enters
      // the next segment with 8 left.
      left -= len - at;
      dash.push_back(b);
    }
    // The line ended within an entry; if that was a dash, its shorter piece is still drawn.
    if (index % 2 == 0 && dash.size() > 1) WideStroke(dash, false, pen, limit, &out->on);
    return;
  }
  if (pts.size() == 1) return;
  // Each segment leaves its last pixel to the next one, so corners are not counted twice in the
  // dash pattern. The end of an open line stays undrawn; a closed one comes back to a pixel
  // already made.
  for (size_t i = 0; i + 1 < pts.size(); ++i) CosmeticSegment(pts[i], pts[i + 1], false, dash, limit, out);
  if (closed) CosmeticSegment(pts.back(), pts.front(), false, dash, limit, out);
}

COLORREF PenColour(const Canvas& canvas, const Pen& pen) {
  return pen.dcPen ? canvas.state.dcPenColor : pen.colour;
}

void PaintCoverage(const Canvas& canvas, Coverage& c) {
  const Pen& pen = *canvas.state.pen;
  const BYTE code = Rop2Code(canvas.state.rop2);
  // Build unites the spans, so a pixel covered by several segments gets the raster operation once;
  // under XOR a second pass would erase it.
  PaintRegion(canvas, c.on.Build(), SolidPaint(PenColour(canvas, pen)), code);
  Region gaps = c.off.Build();
  if (canvas.state.bkMode == OPAQUE) PaintRegion(canvas, gaps, SolidPaint(canvas.state.bkColor), code);
}

std::vector<IPoint> ToBitmap(const Canvas& canvas, const POINT* points, size_t count) {
  std::vector<IPoint> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.push_back(IPoint{canvas.X(points[i].x), canvas.Y(points[i].y)});
  return out;
}

// True only when a pen and a brush are both selected, so callers may dereference either without a
// test.
bool Begin(HDC dc, Canvas* canvas) {
  if (!CanvasOf(dc, canvas)) return false;
  return canvas->state.pen && canvas->state.brush;
}

BOOL DrawLines(HDC dc, const POINT* points, const DWORD* counts, DWORD polylines) {
  // The recorder is asked before the canvas; when it takes the lines, no pixel is painted here.
  if (RecordPrinterLines(dc, points, counts, polylines)) return TRUE;
  Canvas canvas;
  if (!Begin(dc, &canvas)) return FALSE;
  // One Dasher serves all polylines of the call, so a cosmetic pattern runs on from one to the
  // next.
  Dasher dash(DashPattern(*canvas.state.pen));
  Coverage cover;
  size_t at = 0;
  for (DWORD i = 0; i < polylines; ++i) {
    Stroke(canvas, *canvas.state.pen, ToBitmap(canvas, points + at, counts[i]), false, &dash, &cover);
    at += counts[i];
  }
  PaintCoverage(canvas, cover);
  return TRUE;
}

// The pieces of a bounded shape: the pen's frame, the dash gaps and the inside.
struct ShapeParts {
  Region frame, gaps, fill;
};

// A box of bitmap coordinates from logical edges, ordered.
RECT BoxOf(const Canvas& canvas, int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return RECT{ClampInt(canvas.X(left)), ClampInt(canvas.Y(top)), ClampInt(canvas.X(right)), ClampInt(canvas.Y(bottom))};
}

RECT Inflate(const RECT& r, int by) { return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// Outline pixels in order around the centre, dashed by the pattern.
void DashOutline(const Region& outline, const Dasher& dash, ShapeParts* parts) {
  // A solid pen needs no ordering of its pixels, so the outline is taken as it is.
  if (dash.total == 0) {
    parts->frame = outline;
    return;
  }
  const RECT b = outline.Box();
  const double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
  struct Pixel {
    double angle;
    int x, y;
  };
  std::vector<Pixel> pixels;
  for (const RECT& r : outline.Rects())
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        // y is negated because rows grow downwards: angles then run counterclockwise on screen
        // from the right-hand side. The pixel straight below the centre gives -pi/2, which becomes
        // 3pi/2 when moved into [0, 2pi).
        double a = std::atan2(-(y + 0.5 - cy), x + 0.5 - cx);
        if (a < 0) a += 2 * std::numbers::pi;
        pixels.push_back(Pixel{a, x, y});
      }
  std::sort(pixels.begin(), pixels.end(), [](const Pixel& p, const Pixel& q) { return p.angle < q.angle; });
  SpanCollector on, off;
  // After sorting, a pixel's place in the list serves as its distance along the outline, and each
  // counts as one step of the pattern.
  for (size_t i = 0; i < pixels.size(); ++i)
    (dash.On(static_cast<int64_t>(i)) ? on : off).Add(pixels[i].y, pixels[i].x, pixels[i].x + 1);
  parts->frame = on.Build();
  parts->gaps = off.Build();
}

// Frame and inside of an ellipse-cornered box: corners 0 x 0 make a rectangle,
// corners as large as the box an ellipse.
using BoxShape = Region (*)(const RECT& box, int cw, int ch, const RECT* rows);

Region RectShape(const RECT& box, int, int, const RECT* rows) {
  return rows ? Region(box).Intersect(*rows) : Region(box);
}
Region RoundShape(const RECT& box, int cw, int ch, const RECT* rows) { return Region::RoundRect(box, cw, ch, rows); }

// Splits a box shape into the pen's frame and the inside. cw and ch are corner diameters; for an
// ellipse they are ignored and the box's own size is used, and 0 x 0 without `ellipse` means
// square corners.
ShapeParts BoundedShape(const Canvas& canvas, RECT box, int cw, int ch, bool ellipse) {
  ShapeParts parts;
  const Pen& pen = *canvas.state.pen;
  const RECT limit = Limit(canvas, pen.width + 4);
  auto shape = [&](const RECT& b, int grow) {
    // Moving an edge out by `grow` adds that much to the corner's radius, twice it to the
    // diameter, so the outer and inner curves stay parallel.
    const int w = ellipse ? b.right - b.left : cw + 2 * grow;
    const int h = ellipse ? b.bottom - b.top : ch + 2 * grow;
    // Only what lies near the clip is made (a huge shape's rows are cut as well).
    return (cw == 0 && ch == 0 && !ellipse) ? RectShape(b, 0, 0, &limit)
                                             : RoundShape(b, std::max(w, 0), std::max(h, 0), &limit).Intersect(limit);
  };
  // Without a pen the shape loses its last column and row: a box from 0 to 10 fills pixels 0 to 8.
  if (pen.style == PS_NULL) {
    parts.fill = shape(RECT{box.left, box.top, box.right - 1, box.bottom - 1}, 0);
    return parts;
  }
  const int w = pen.geometric ? pen.width : 1;
  if (w == 1) {
    const Region outer = shape(box, 0);
    // For a one-pixel pen the frame is what Interior drops: the pixels with at least one of their
    // four neighbours outside.
    parts.fill = outer.Interior();
    Dasher dash(DashPattern(pen));
    if (!ellipse && cw == 0 && ch == 0 && dash.total != 0) {
      // Dashes of a rectangle follow its outline from the top-left corner clockwise.
      Coverage c;
      const std::vector<IPoint> corners{{box.left, box.top}, {box.right - 1, box.top}, {box.right - 1, box.bottom - 1},
                                        {box.left, box.bottom - 1}};
      for (size_t i = 0; i < 4; ++i) CosmeticSegment(corners[i], corners[(i + 1) % 4], false, &dash, limit, &c);
      parts.frame = c.on.Build();
      // In a box one pixel wide or tall, opposite sides run over the same pixels; where a dash
      // meets a gap, the dash wins.
      parts.gaps = c.off.Build().Combine(parts.frame, Region::Op::kDiff);
      return parts;
    }
    DashOutline(outer.Combine(parts.fill, Region::Op::kDiff), dash, &parts);
    return parts;
  }
  const bool inside = pen.style == PS_INSIDEFRAME;
  // Both parts add up to w. A width of 3 grows by 1 and shrinks by 2, covering pixels -1, 0 and 1
  // around a left edge at 0; a width of 4 splits into 2 and 2. PS_INSIDEFRAME takes the whole
  // width from the inside.
  const int grow = inside ? 0 : w / 2;
  const int shrink = inside ? w : (w - 1) / 2 + 1;
  const Region outer = shape(Inflate(box, grow), grow);
  const Region inner = shape(Inflate(box, -shrink), -shrink);
  parts.frame = outer.Combine(inner, Region::Op::kDiff);
  parts.fill = inner;
  return parts;
}

// Callers keep fill and frame disjoint, so the raster operation does not hit a pixel first with
// the brush and then with the pen.
void PaintShape(const Canvas& canvas, const ShapeParts& parts, bool filled) {
  const BYTE code = Rop2Code(canvas.state.rop2);
  if (filled) PaintRegion(canvas, parts.fill, BrushPaint(canvas, canvas.state.brush.get()), code);
  PaintRegion(canvas, parts.frame, SolidPaint(PenColour(canvas, *canvas.state.pen)), code);
  if (canvas.state.bkMode == OPAQUE) PaintRegion(canvas, parts.gaps, SolidPaint(canvas.state.bkColor), code);
}

// Arcs: which pixels of a shape lie in the angle range.
struct ArcRange {
  double cx, cy, start, sweep;  // radians, counterclockwise on screen
  bool Contains(double x, double y) const {
    // The angle is measured from the start and brought into one turn. With start 3pi/2 and sweep
    // pi, a point at pi/4 gives -5pi/4, then 3pi/4, and is inside. The small tolerance on the
    // return keeps points at the very end of the sweep.
    double a = std::atan2(-(y - cy), x - cx) - start;
    while (a < 0) a += 2 * std::numbers::pi;
    while (a >= 2 * std::numbers::pi) a -= 2 * std::numbers::pi;
    return a <= sweep + 1e-9;
  }
  // The point where a ray from the centre meets the ellipse. Half a pixel is taken off the
  // half-axes so that the result lies on the centres of the outermost pixels: in a box from 0 to
  // 10, angle 0 gives x = 9.5, which is pixel 9. A box one pixel thin gives the centre.
  DPoint At(double angle, const RECT& box) const {
    const double a = (box.right - box.left) / 2.0 - 0.5, b = (box.bottom - box.top) / 2.0 - 0.5;
    const double c = std::cos(angle), s = std::sin(angle);
    const double t = (a <= 0 || b <= 0) ? 0 : 1.0 / std::sqrt((c / a) * (c / a) + (s / b) * (s / b));
    return DPoint{cx + t * c, cy - t * s};
  }
};

// Tests pixels one by one at their centres, so its cost grows with the area; the regions passed in
// were already cut to the clip's surroundings.
Region Filter(const Region& r, const std::function<bool(double, double)>& keep) {
  SpanCollector out;
  for (const RECT& rect : r.Rects())
    for (int y = rect.top; y < rect.bottom; ++y)
      for (int x = rect.left; x < rect.right; ++x)
        if (keep(x + 0.5, y + 0.5)) out.Add(y, x, x + 1);
  return out.Build();
}

enum class ArcKind { kArc, kPie, kChord };

BOOL DrawArc(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye, ArcKind kind) {
  Canvas canvas;
  if (!Begin(dc, &canvas)) return FALSE;
  const RECT box = BoxOf(canvas, left, top, right, bottom);
  if (box.right - box.left < 1 || box.bottom - box.top < 1) return TRUE;
  ArcRange range;
  range.cx = (box.left + box.right) / 2.0;
  range.cy = (box.top + box.bottom) / 2.0;
  // The start and end points need not lie on the ellipse, since only their direction from the
  // centre is used.
  double a0 = std::atan2(-(canvas.Y(ys) - range.cy), canvas.X(xs) - range.cx);
  double a1 = std::atan2(-(canvas.Y(ye) - range.cy), canvas.X(xe) - range.cx);
  // Running clockwise from start to end covers the same pixels as running counterclockwise from
  // end to start.
  if (canvas.state.arcDirection == AD_CLOCKWISE) std::swap(a0, a1);
  range.start = a0;
  // A sweep of zero or less gets a full turn added, so equal directions draw the whole ellipse,
  // and going from pi/2 to 0 sweeps 3pi/2.
  range.sweep = a1 - a0;
  while (range.sweep <= 0) range.sweep += 2 * std::numbers::pi;
  ShapeParts parts = BoundedShape(canvas, box, 0, 0, true);
  auto inArc = [&](double x, double y) { return range.Contains(x, y); };
  parts.frame = Filter(parts.frame, inArc);
  parts.gaps = Filter(parts.gaps, inArc);
  const DPoint ps = range.At(a0, box), pe = range.At(a0 + range.sweep, box);
  const IPoint is{static_cast<int64_t>(std::floor(ps.x)), static_cast<int64_t>(std::floor(ps.y))};
  const IPoint ie{static_cast<int64_t>(std::floor(pe.x)), static_cast<int64_t>(std::floor(pe.y))};
  Coverage lines;
  Dasher dash(DashPattern(*canvas.state.pen));
  if (kind == ArcKind::kPie) {
    const IPoint centre{static_cast<int64_t>(std::floor(range.cx - 0.5 + 0.5)), static_cast<int64_t>(std::floor(range.cy))};
    parts.fill = Filter(parts.fill, inArc);
    // One stroke goes from the arc's end through the centre to its start, so a wide pen joins the
    // two radii at the centre.
    Stroke(canvas, *canvas.state.pen, {ie, centre, is}, false, &dash, &lines);
  } else if (kind == ArcKind::kChord) {
    // The side of the chord the arc's middle lies on.
    const DPoint mid = range.At(a0 + range.sweep / 2, box);
    // The sign tells on which side of the line from ps to pe a point lies. The arc's middle fixes
    // the wanted sign, which also works for sweeps over half a turn; points exactly on the chord
    // are kept.
    auto side = [&](double x, double y) { return (pe.x - ps.x) * (y - ps.y) - (pe.y - ps.y) * (x - ps.x); };
    const double want = side(mid.x, mid.y);
    parts.fill = Filter(parts.fill, [&](double x, double y) {
      const double s = side(x, y);
      return (want >= 0) ? s >= 0 : s <= 0;
    });
    Stroke(canvas, *canvas.state.pen, {ie, is}, false, &dash, &lines);
  }
  // The lines end on the arc's start, which the arc may leave to its neighbour pixel.
  if (kind != ArcKind::kArc && !(canvas.state.pen->geometric && canvas.state.pen->width > 1) &&
      canvas.state.pen->style != PS_NULL)
    lines.on.Add(ClampInt(is.y), ClampInt(is.x), ClampInt(is.x) + 1);
  parts.frame = parts.frame.Combine(lines.on.Build(), Region::Op::kOr);
  if (kind == ArcKind::kArc) {
    parts.fill = Region();
  } else {
    // The straight lines were added to the frame and cross the inside, so their pixels are taken
    // out of the fill.
    parts.fill = parts.fill.Combine(parts.frame, Region::Op::kDiff);
  }
  PaintShape(canvas, parts, kind != ArcKind::kArc);
  return TRUE;
}

std::shared_ptr<Brush> BrushOrSysColour(HBRUSH brush) {
  // (HBRUSH)(COLOR_xxx + 1) names a system colour's brush.
  const auto value = reinterpret_cast<ULONG_PTR>(brush);
  // Zero is outside the range, so a null handle goes to the ordinary lookup and not to a colour.
  if (value >= 1 && value <= static_cast<ULONG_PTR>(kSysColorCount))
    return LookupAs<Brush>(GetSysColorBrush(static_cast<int>(value - 1)));
  return LookupAs<Brush>(brush);
}

// Paints a logical rectangle (or its one-pixel frame) with a brush by PATCOPY.
int BrushRect(HDC dc, const RECT* rect, HBRUSH handle, bool frameOnly) {
  if (rect && !frameOnly && RecordPrinterFill(dc, *rect, handle)) return 1;
  Canvas canvas;
  if (!rect || !CanvasOf(dc, &canvas)) return 0;
  auto brush = BrushOrSysColour(handle);
  if (!brush) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  RECT box = ToBitmapRect(canvas, *rect);
  Region area(box);
  // Taking away the box shrunk by one leaves its border: 36 pixels of a 10 x 10 box, and all four
  // of a 2 x 2 box, whose inside is empty.
  if (frameOnly) area = area.Combine(Region(Inflate(box, -1)), Region::Op::kDiff);
  PaintRegion(canvas, area, BrushPaint(canvas, brush.get()), 0xF0);
  return 1;
}

}  // namespace

namespace gk::gdi {

Region PolygonPixels(const POINT* points, int count, int64_t dx, int64_t dy, bool winding, const RECT* limit) {
  SpanCollector out;
  // Fewer than three points enclose no area.
  if (!points || count < 3) return Region();
  Contour c;
  for (int i = 0; i < count; ++i)
    c.push_back(DPoint{static_cast<double>(points[i].x + dx), static_cast<double>(points[i].y + dy)});
  // Without a limit the work is still bounded to half the int range, so the arithmetic on rows and
  // columns cannot overflow.
  RECT all{INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2};
  ScanContours({c}, winding, limit ? *limit : all, &out);
  return out.Build();
}

}  // namespace gk::gdi

BOOL LineTo(HDC dc, int x, int y) {
  POINT from;
  if (!GetCurrentPositionEx(dc, &from)) return FALSE;
  const POINT line[2] = {from, {x, y}};
  const DWORD count = 2;
  if (!DrawLines(dc, line, &count, 1)) return FALSE;
  // The position moves only after drawing has succeeded. The pixel at (x, y) is left undrawn, and
  // a following LineTo starts with it.
  return MoveToEx(dc, x, y, nullptr);
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  if (!points || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD n = static_cast<DWORD>(count);
  return DrawLines(dc, points, &n, 1);
}

BOOL PolylineTo(HDC dc, const POINT* points, DWORD count) {
  if (!points || count == 0) return FALSE;
  POINT from;
  if (!GetCurrentPositionEx(dc, &from)) return FALSE;
  // The current position goes in front, so a single given point is enough to make a line.
  std::vector<POINT> all{from};
  all.insert(all.end(), points, points + count);
  const DWORD n = count + 1;
  if (!DrawLines(dc, all.data(), &n, 1)) return FALSE;
  return MoveToEx(dc, points[count - 1].x, points[count - 1].y, nullptr);
}

BOOL PolyPolyline(HDC dc, const POINT* points, const DWORD* counts, DWORD polylines) {
  if (!points || !counts) return FALSE;
  // The counts are checked before drawing, so a bad one leaves the bitmap untouched.
  for (DWORD i = 0; i < polylines; ++i)
    if (counts[i] < 2) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  return DrawLines(dc, points, counts, polylines);
}

BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons) {
  if (!points || !counts || polygons < 1) return FALSE;
  Canvas canvas;
  if (!Begin(dc, &canvas)) return FALSE;
  std::vector<Contour> contours;
  size_t at = 0;
  for (int i = 0; i < polygons; ++i) {
    // Two points are accepted: they fill nothing, but their outline is still stroked. A failure
    // here comes before the first painting.
    if (counts[i] < 2) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    Contour c;
    for (int k = 0; k < counts[i]; ++k) {
      const POINT& p = points[at + k];
      c.push_back(DPoint{static_cast<double>(canvas.X(p.x)), static_cast<double>(canvas.Y(p.y))});
    }
    contours.push_back(std::move(c));
    at += counts[i];
  }
  SpanCollector inside;
  // The polygons are scanned together, so where they overlap the fill mode decides across them,
  // and one inside another can form a hole.
  ScanContours(contours, canvas.state.polyFillMode == WINDING, Limit(canvas, 2), &inside);
  PaintRegion(canvas, inside.Build(), BrushPaint(canvas, canvas.state.brush.get()), Rop2Code(canvas.state.rop2));
  Dasher dash(DashPattern(*canvas.state.pen));
  Coverage outline;
  at = 0;
  for (int i = 0; i < polygons; ++i) {
    // Closing adds the segment back to the first point; the shared Dasher and Coverage continue
    // from polygon to polygon.
    Stroke(canvas, *canvas.state.pen, ToBitmap(canvas, points + at, counts[i]), true, &dash, &outline);
    at += counts[i];
  }
  PaintCoverage(canvas, outline);
  return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) { return PolyPolygon(dc, points, &count, 1); }

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  if (RecordPrinterShape(dc, false, left, top, right, bottom)) return TRUE;
  Canvas canvas;
  if (!Begin(dc, &canvas)) return FALSE;
  const RECT box = BoxOf(canvas, left, top, right, bottom);
  // A box without pixels is no failure: there is simply nothing to draw.
  if (box.right <= box.left || box.bottom <= box.top) return TRUE;
  PaintShape(canvas, BoundedShape(canvas, box, 0, 0, false), true);
  return TRUE;
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
  Canvas canvas;
  if (!Begin(dc, &canvas)) return FALSE;
  const RECT box = BoxOf(canvas, left, top, right, bottom);
  if (box.right <= box.left || box.bottom <= box.top) return TRUE;
  const int cw = std::min(std::abs(cornerWidth), box.right - box.left);
  const int ch = std::min(std::abs(cornerHeight), box.bottom - box.top);
  // Corners are raised to at least 1 because BoundedShape reads 0 x 0 as a request for a plain
  // rectangle.
  PaintShape(canvas, BoundedShape(canvas, box, std::max(cw, 1), std::max(ch, 1), false), true);
  return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  if (RecordPrinterShape(dc, true, left, top, right, bottom)) return TRUE;
  Canvas canvas;
  if (!Begin(dc, &canvas)) return FALSE;
  const RECT box = BoxOf(canvas, left, top, right, bottom);
  if (box.right <= box.left || box.bottom <= box.top) return TRUE;
  PaintShape(canvas, BoundedShape(canvas, box, 0, 0, true), true);
  return TRUE;
}

BOOL Arc(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return DrawArc(dc, l, t, r, b, xs, ys, xe, ye, ArcKind::kArc);
}
BOOL Pie(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return DrawArc(dc, l, t, r, b, xs, ys, xe, ye, ArcKind::kPie);
}
BOOL Chord(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return DrawArc(dc, l, t, r, b, xs, ys, xe, ye, ArcKind::kChord);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) { return BrushRect(dc, rect, brush, false); }
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) { return BrushRect(dc, rect, brush, true); }

BOOL InvertRect(HDC dc, const RECT* rect) {
  Canvas canvas;
  if (!rect || !CanvasOf(dc, &canvas)) return FALSE;
  // 0x55 inverts the destination and ignores the paint, so inverting the same rectangle twice
  // restores it.
  PaintRegion(canvas, Region(ToBitmapRect(canvas, *rect)), SolidPaint(0), 0x55);
  return TRUE;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  Canvas canvas;
  if (!CanvasOf(dc, &canvas)) return CLR_INVALID;
  const int64_t bx = canvas.X(x), by = canvas.Y(y);
  // The mapped position is 64 bits wide and must be checked before the casts, which could
  // otherwise wrap round to a pixel inside the clip.
  if (bx < INT_MIN || bx > INT_MAX || by < INT_MIN || by > INT_MAX) return CLR_INVALID;
  if (!canvas.clip.Contains(static_cast<int>(bx), static_cast<int>(by))) return CLR_INVALID;
  DWORD word;
  DecodePixels(canvas.bitmap->layout, canvas.bitmap->Row(static_cast<int>(by)), static_cast<int>(bx), 1, &word);
  return ToColorRef(word & 0xFFFFFF);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  if (RecordPrinterPixel(dc, x, y, colour)) return colour;
  Canvas canvas;
  if (!CanvasOf(dc, &canvas)) return CLR_INVALID;
  const int64_t bx = canvas.X(x), by = canvas.Y(y);
  // INT_MAX itself is refused here, unlike in GetPixel, because the one-pixel rectangle below
  // needs px + 1 and py + 1.
  if (bx < INT_MIN || bx >= INT_MAX || by < INT_MIN || by >= INT_MAX) return CLR_INVALID;
  const int px = static_cast<int>(bx), py = static_cast<int>(by);
  if (!canvas.clip.Contains(px, py)) return CLR_INVALID;
  PaintRegion(canvas, Region(RECT{px, py, px + 1, py + 1}), SolidPaint(colour), 0xF0);
  DWORD word;
  // The pixel is read back because the bitmap's layout may not hold the exact colour asked for;
  // the caller learns what was stored.
  DecodePixels(canvas.bitmap->layout, canvas.bitmap->Row(py), px, 1, &word);
  return ToColorRef(word & 0xFFFFFF);
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour) { return SetPixel(dc, x, y, colour) != CLR_INVALID; }
