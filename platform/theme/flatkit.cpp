/*
 * Paints solid fills, outlines, lines and small glyphs on a GDI context with pens and brushes that
 * live only for the call. Shapes with an outline go through PenBrush, whose scope decides how long
 * its pen and brush stay selected. Triangle and CheckMark are built from LineColour strokes, while
 * Chevron sets single pixels and selects nothing. Mix touches no context and only computes a
 * colour.
 */
#include "platform/theme/flatkit.h"

#include <algorithm>

#include "platform/gdi/dcstate.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"

namespace gk::theme {

namespace {

// Selects a solid pen and brush (or the null ones) and takes them back at the end.
struct PenBrush {
  HDC dc;
  // These belong to the context: they are put back at the end and not deleted here.
  HGDIOBJ oldPen, oldBrush;
  // Created and owned here; null means that the stock null object is selected instead, and there
  // is nothing to delete.
  HPEN pen;
  HBRUSH brush;
  PenBrush(HDC d, COLORREF border, bool hasBorder, COLORREF fill, bool hasFill, int width = 1) : dc(d) {
    pen = hasBorder ? CreatePen(PS_SOLID, width, border) : nullptr;
    brush = hasFill ? CreateSolidBrush(fill) : nullptr;
    // The null pen or brush is selected explicitly, because otherwise the shape would be drawn
    // with whatever the caller had selected.
    oldPen = SelectObject(dc, pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(NULL_PEN));
    oldBrush = SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
  }
  ~PenBrush() {
    // The old objects go back first, since GDI does not delete a pen or brush properly while a
    // context still has it selected.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    if (pen) DeleteObject(pen);
    if (brush) DeleteObject(brush);
  }
};

}  // namespace

// FillRect leaves out the right and bottom edges, so {0, 0, 10, 10} fills pixels 0 to 9.
void FillColour(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void FrameColour(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FrameRect(dc, &r, b);
  DeleteObject(b);
}

void RoundBox(HDC dc, const RECT& r, int radius, COLORREF fill, COLORREF border) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  PenBrush pb(dc, border, true, fill, true);
  // RoundRect takes the full width and height of the corner ellipse, hence the doubling: radius 3
  // passes 6.
  if (radius <= 0) Rectangle(dc, r.left, r.top, r.right, r.bottom);
  else RoundRect(dc, r.left, r.top, r.right, r.bottom, 2 * radius, 2 * radius);
}

void RoundFrame(HDC dc, const RECT& r, int radius, COLORREF border) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  PenBrush pb(dc, border, true, 0, false);
  if (radius <= 0) Rectangle(dc, r.left, r.top, r.right, r.bottom);
  else RoundRect(dc, r.left, r.top, r.right, r.bottom, 2 * radius, 2 * radius);
}

void Disc(HDC dc, const RECT& r, COLORREF fill, COLORREF border) {
  PenBrush pb(dc, border, true, fill, true);
  Ellipse(dc, r.left, r.top, r.right, r.bottom);
}

// LineTo does not paint its end point, so a caller that wants the last pixel passes an end one
// step further.
void LineColour(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour, int width) {
  PenBrush pb(dc, colour, true, 0, false, width);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

void Triangle(HDC dc, const RECT& r, Direction d, int size, COLORREF colour) {
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // Size 7 gives 4 rows with half 3, 2, 1, 0, that is widths of 7, 5, 3 and 1. Size 8 gives the
  // same rows, so an even size draws as the odd one below it.
  const int h = (size + 1) / 2;  // height of the triangle
  // Rows (or columns) of shrinking length, the widest at the base.
  for (int i = 0; i < h; ++i) {
    const int half = (size - 1) / 2 - i;
    if (half < 0) break;
    switch (d) {
      // With h = 4 the rows run from cy - 2 (base) to cy + 1 (tip); the + 1 on the end makes up
      // for the pixel LineTo omits.
      case Direction::kDown: LineColour(dc, cx - half, cy - h / 2 + i, cx + half + 1, cy - h / 2 + i, colour); break;
      case Direction::kUp: LineColour(dc, cx - half, cy + h / 2 - i, cx + half + 1, cy + h / 2 - i, colour); break;
      case Direction::kRight: LineColour(dc, cx - h / 2 + i, cy - half, cx - h / 2 + i, cy + half + 1, colour); break;
      case Direction::kLeft: LineColour(dc, cx + h / 2 - i, cy - half, cx + h / 2 - i, cy + half + 1, colour); break;
    }
  }
}

void Chevron(HDC dc, const RECT& r, Direction d, int size, COLORREF colour) {
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const int half = size / 2;
  // Along the axis the chevron is half / 2 + 2 pixels deep; i steps away from the tip.
  const int tip = (half + 2) / 2;
  // Size 8 gives half 4 and tip 3: columns cx - 4 to cx + 4, and for kDown rows from cy + 3 at the
  // tip up to cy - 2.
  for (int i = 0; i <= half; ++i) {
    for (int k = 0; k < 2; ++k) {
      const int back = i + k;  // distance from the tip towards the open side
      switch (d) {
        case Direction::kDown:
          SetPixelV(dc, cx - i, cy + tip - back, colour);
          SetPixelV(dc, cx + i, cy + tip - back, colour);
          break;
        case Direction::kUp:
          SetPixelV(dc, cx - i, cy - tip + back, colour);
          SetPixelV(dc, cx + i, cy - tip + back, colour);
          break;
        case Direction::kRight:
          SetPixelV(dc, cx + tip - back, cy - i, colour);
          SetPixelV(dc, cx + tip - back, cy + i, colour);
          break;
        case Direction::kLeft:
          SetPixelV(dc, cx - tip + back, cy - i, colour);
          SetPixelV(dc, cx - tip + back, cy + i, colour);
          break;
      }
    }
  }
}

void CheckMark(HDC dc, const RECT& r, COLORREF colour) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int s = std::min(w, h);
  // The mark is laid out in the largest centred square: a 20 by 10 rectangle gives s = 10 and
  // starts 5 pixels in from the left.
  const int x = r.left + (w - s) / 2, y = r.top + (h - s) / 2;
  // Short stroke down to the bottom point, long stroke up to the right.
  const POINT a{x + s * 2 / 10, y + s * 5 / 10}, b{x + s * 4 / 10, y + s * 7 / 10}, c{x + s * 8 / 10, y + s * 3 / 10};
  // The second pass repeats both strokes one pixel lower, which makes them 2 pixels thick. The
  // long stroke aims one step beyond c so that c itself is painted.
  for (int k = 0; k < 2; ++k) {
    LineColour(dc, a.x, a.y + k, b.x, b.y + k, colour);
    LineColour(dc, b.x, b.y + k, c.x + 1, c.y - 1 + k, colour);
  }
}

// Takes p percent of b, with p from 0 (all a) to 100 (all b); the 50 rounds to nearest. Channels 0
// and 255 at 50 percent give 12800 / 100 = 128.
COLORREF Mix(COLORREF a, COLORREF b, int p) {
  auto ch = [p](int x, int y) { return static_cast<BYTE>((x * (100 - p) + y * p + 50) / 100); };
  return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)), ch(GetBValue(a), GetBValue(b)));
}

}  // namespace gk::theme
