// CPoint, CSize and CRect: the plain POINT, SIZE and RECT with their methods.
// CRect follows the rectangle rules of platform/base/rect.h: left and top inside,
// right and bottom outside. Widths, heights and centres are computed in 64 bits, so
// extreme coordinates wrap instead of overflowing.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/base/rect.h"
#include "platform/base/wintypes.h"

// Adds no data to SIZE, so the two convert freely; the non-explicit constructors let a plain SIZE
// or POINT stand wherever a CSize is expected.
class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int cx, int cy) : SIZE{cx, cy} {}
  CSize(SIZE s) : SIZE(s) {}
  // Takes x as the width and y as the height, the counterpart of CPoint's constructor from a SIZE.
  CSize(POINT p) : SIZE{p.x, p.y} {}

  bool operator==(SIZE o) const { return cx == o.cx && cy == o.cy; }
  bool operator!=(SIZE o) const { return !(*this == o); }
  void operator+=(SIZE o) { cx += o.cx; cy += o.cy; }
  void operator-=(SIZE o) { cx -= o.cx; cy -= o.cy; }
  CSize operator+(SIZE o) const { return CSize(cx + o.cx, cy + o.cy); }
  CSize operator-(SIZE o) const { return CSize(cx - o.cx, cy - o.cy); }
  CSize operator-() const { return CSize(-cx, -cy); }
};

// The operand's type picks the result: subtracting a SIZE moves the point and gives a CPoint,
// while subtracting a POINT gives the distance as a CSize.
class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x, int y) : POINT{x, y} {}
  CPoint(POINT p) : POINT(p) {}
  CPoint(SIZE s) : POINT{s.cx, s.cy} {}

  void Offset(int dx, int dy) { x += dx; y += dy; }
  void Offset(POINT p) { Offset(p.x, p.y); }
  void Offset(SIZE s) { Offset(s.cx, s.cy); }

  bool operator==(POINT o) const { return x == o.x && y == o.y; }
  bool operator!=(POINT o) const { return !(*this == o); }
  void operator+=(SIZE s) { Offset(s); }
  // Subtraction goes through Offset with both parts negated, so moving a point has one
  // implementation.
  void operator-=(SIZE s) { Offset(-s.cx, -s.cy); }
  void operator+=(POINT p) { Offset(p); }
  void operator-=(POINT p) { Offset(-p.x, -p.y); }
  CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
  CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
  CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
  // The difference of two points is a size.
  CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
  CPoint operator-() const { return CPoint(-x, -y); }
};

// Holds nothing beyond the four RECT edges, which is why `this` can go straight to the global
// rectangle functions. The edges may be in the wrong order: no constructor sorts them, and
// NormalizeRect does so only on request.
class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& rc) : RECT(rc) {}
  // A null pointer gives the all-zero rectangle.
  CRect(LPCRECT rc) : RECT(rc ? *rc : RECT{0, 0, 0, 0}) {}
  // The size is added to the corner: (10, 20) with 30 by 40 gives right 40 and bottom 60.
  CRect(POINT topLeft, SIZE size) : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
  CRect(POINT topLeft, POINT bottomRight) : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

  // Negative when right lies left of left. From -2000000000 to 2000000000 the difference is
  // 4000000000, which the cast wraps to -294967296.
  int Width() const { return static_cast<int>(int64_t{right} - left); }
  int Height() const { return static_cast<int>(int64_t{bottom} - top); }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  CPoint CenterPoint() const {
    // The division drops the fraction towards zero: edges 3 and 8 give 5, edges -3 and 0 give -1.
    return CPoint(static_cast<int>((int64_t{left} + right) / 2), static_cast<int>((int64_t{top} + bottom) / 2));
  }

  // These conversions let a CRect be passed directly where a function takes a rectangle pointer.
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }

  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  // Stricter than IsRectEmpty: {5, 5, 5, 9} has no width and is empty, but it is not null.
  BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
  BOOL EqualRect(LPCRECT rc) const { return ::EqualRect(this, rc); }

  void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
  void SetRect(POINT topLeft, POINT bottomRight) { SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y); }
  void SetRectEmpty() { ::SetRectEmpty(this); }
  void CopyRect(LPCRECT rc) { ::CopyRect(this, rc); }

  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
  void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
  void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
  void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
  // Here `rc` is four separate amounts, one for each edge, not an area; it must not be null.
  void InflateRect(LPCRECT rc) { InflateRect(rc->left, rc->top, rc->right, rc->bottom); }
  // Positive amounts move every edge outwards: {10, 10, 20, 20} with 1, 2, 3, 4 becomes {9, 8, 23,
  // 24}.
  void InflateRect(int l, int t, int r, int b) {
    left -= l;
    top -= t;
    right += r;
    bottom += b;
  }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  void DeflateRect(SIZE s) { DeflateRect(s.cx, s.cy); }
  void DeflateRect(LPCRECT rc) { DeflateRect(rc->left, rc->top, rc->right, rc->bottom); }
  // Deflating is inflating by the negated amounts, so both share one rule for the signs.
  void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }

  // Overwrites this rectangle with the overlap of `a` and `b`; without one it becomes empty and
  // the answer is FALSE.
  BOOL IntersectRect(LPCRECT a, LPCRECT b) { return ::IntersectRect(this, a, b); }
  // An empty source is left out of the union, so it does not stretch the result towards its
  // position.
  BOOL UnionRect(LPCRECT a, LPCRECT b) { return ::UnionRect(this, a, b); }
  // Swaps the edges where right < left or bottom < top.
  void NormalizeRect() {
    // The axes are handled separately: {20, 5, 10, 9} becomes {10, 5, 20, 9}.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
  }

  bool operator==(const RECT& rc) const { return ::EqualRect(this, &rc) != FALSE; }
  bool operator!=(const RECT& rc) const { return !(*this == rc); }
  void operator+=(POINT p) { OffsetRect(p); }
  void operator+=(SIZE s) { OffsetRect(s); }
  // Unlike the POINT and SIZE forms, which move the rectangle, a rectangle operand grows it edge
  // by edge.
  void operator+=(LPCRECT rc) { InflateRect(rc); }
  void operator-=(POINT p) { OffsetRect(-p.x, -p.y); }
  void operator-=(SIZE s) { OffsetRect(-s.cx, -s.cy); }
  void operator-=(LPCRECT rc) { DeflateRect(rc); }
  // This rectangle is both source and destination of the call.
  void operator&=(const RECT& rc) { IntersectRect(this, &rc); }
  void operator|=(const RECT& rc) { UnionRect(this, &rc); }
  // The binary forms work on a copy and leave both operands unchanged.
  CRect operator+(POINT p) const { CRect r(*this); r += p; return r; }
  CRect operator-(POINT p) const { CRect r(*this); r -= p; return r; }
  CRect operator+(SIZE s) const { CRect r(*this); r += s; return r; }
  CRect operator-(SIZE s) const { CRect r(*this); r -= s; return r; }
  CRect operator&(const RECT& rc) const { CRect r; r.IntersectRect(this, &rc); return r; }
  CRect operator|(const RECT& rc) const { CRect r; r.UnionRect(this, &rc); return r; }
};
