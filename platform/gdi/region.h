// Pixel sets as y-bands of x-spans: the geometry behind regions, clipping and the
// coverage of every shape.
//
// A Region is a list of bands sorted from the top; each band covers the rows
// [top, bottom) and holds sorted x-spans [x0, x1) that neither overlap nor touch.
// Bands do not overlap; two bands that touch always differ in their spans (equal
// neighbours are merged), so two equal pixel sets have equal band lists and
// EqualRgn is a plain comparison. Coordinates stay within int; a region moved past
// the int range is cut at the ends of it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/base/wintypes.h"

namespace gk::gdi {

class Region {
 public:
  struct Band {
    int top = 0;
    int bottom = 0;
    std::vector<int> xs;  // x0, x1, x0, x1, ... (pairs)
    bool operator==(const Band&) const = default;
  };
  enum class Op { kAnd, kOr, kXor, kDiff };

  Region() = default;
  explicit Region(const RECT& rect);  // empty rectangles give the empty region

  // The pixels of an ellipse filling the box: pixel centres inside the ellipse
  // touching the box's four sides. RoundRect cuts the corners of the box by
  // quarters of a cornerWidth x cornerHeight ellipse.
  // With `rows`, only the rows of the box inside rows.top .. rows.bottom are made
  // (drawing makes only what can be seen of a huge shape).
  static Region Ellipse(const RECT& box, const RECT* rows = nullptr);
  static Region RoundRect(const RECT& box, int cornerWidth, int cornerHeight, const RECT* rows = nullptr);

  bool Empty() const { return bands_.empty(); }
  RECT Box() const;
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int Kind() const;
  bool Contains(int x, int y) const;
  bool Intersects(const RECT& rect) const;
  // The spans of row y (empty when the row holds no pixel).
  const std::vector<int>* RowSpans(int y) const;

  void Offset(int dx, int dy);
  Region Combine(const Region& other, Op op) const;
  Region Intersect(const RECT& rect) const { return Combine(Region(rect), Op::kAnd); }
  // The pixels of this region whose four neighbours are all in it.
  Region Interior() const;

  std::vector<RECT> Rects() const;
  const std::vector<Band>& Bands() const { return bands_; }
  bool operator==(const Region& other) const { return bands_ == other.bands_; }

 private:
  friend class SpanCollector;
  void AppendBand(int top, int bottom, std::vector<int>&& xs);
  std::vector<Band> bands_;
};

// Gathers spans row by row in any order, overlapping or not, and makes the region
// of their union.
class SpanCollector {
 public:
  void Add(int y, int x0, int x1);  // [x0, x1) of row y; empty spans are ignored
  void AddRect(int left, int top, int right, int bottom);
  Region Build();

 private:
  struct Span {
    int y, x0, x1;
  };
  std::vector<Span> spans_;
};

}  // namespace gk::gdi
