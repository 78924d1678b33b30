/*
 * Draws edges, focus rectangles and frame controls into the bitmap behind a device context. The
 * public functions get a Canvas from CanvasOf and convert the caller's rectangle to bitmap
 * coordinates, in which the helpers work; ToLogical converts back where the rectangle is to be
 * adjusted. Helpers build regions and paint them through Fill, so a later fill covers an earlier
 * one and their order decides what is seen. Edge and ButtonFace shrink the box they are given to
 * the area inside the border, where their callers then place fills and glyphs.
 */
#include "platform/gdi/edges.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/syscolor.h"

using namespace gk::gdi;

namespace {

// 0xF0 is PATCOPY: the colour replaces what is there, whatever it was.
void Fill(const Canvas& canvas, const Region& r, COLORREF colour) { PaintRegion(canvas, r, SolidPaint(colour), 0xF0); }

void FillBox(const Canvas& canvas, int l, int t, int r, int b, COLORREF colour) {
  Fill(canvas, Region(RECT{l, t, r, b}), colour);
}

struct BorderColours {
  int topLeft, bottomRight;  // system colour indices
};

// One border of one-pixel lines on the chosen sides of box (bitmap coordinates).
void Border(const Canvas& canvas, const RECT& box, UINT flags, COLORREF tl, COLORREF br) {
  const int l = box.left, t = box.top, r = box.right, b = box.bottom;
  if (r <= l || b <= t) return;
  // Top and left stop a pixel short where they meet a right or bottom line, so the top right and
  // bottom left corners take br. In a box from 0 to 10 the top line covers 0 to 8.
  if (flags & BF_TOP) FillBox(canvas, l, t, (flags & BF_RIGHT) ? r - 1 : r, t + 1, tl);
  if (flags & BF_LEFT) FillBox(canvas, l, t, l + 1, (flags & BF_BOTTOM) ? b - 1 : b, tl);
  if (flags & BF_BOTTOM) FillBox(canvas, l, b - 1, r, b, br);
  if (flags & BF_RIGHT) FillBox(canvas, r - 1, t, r, b, br);
}

// Moves in only the sides that carry a line, so the inner border and the middle reach the very
// edge on sides left out.
RECT Shrink(const RECT& box, UINT flags) {
  RECT r = box;
  if (flags & BF_LEFT) ++r.left;
  if (flags & BF_TOP) ++r.top;
  if (flags & BF_RIGHT) --r.right;
  if (flags & BF_BOTTOM) --r.bottom;
  return r;
}

// A diagonal line of one pixel per row from one corner of box towards the opposite one.
void Diagonal(const Canvas& canvas, const RECT& box, UINT flags, COLORREF colour) {
  const int w = box.right - box.left, h = box.bottom - box.top;
  const int n = std::min(w, h);
  SpanCollector line;
  const bool endTop = (flags & BF_TOP) != 0, endRight = (flags & BF_RIGHT) != 0;
  for (int i = 0; i < n; ++i) {
    const int x = endRight == endTop ? box.left + i : box.right - 1 - i;
    const int y = endTop ? box.bottom - 1 - i : box.top + i;
    line.Add(y, x, x + 1);
  }
  Fill(canvas, line.Build(), colour);
}

// Glyphs: '#' marks a pixel.
using Glyph = std::vector<std::string>;
const Glyph kCheck = {"......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#...."};
const Glyph kBullet = {".##.", "####", "####", ".##."};
const Glyph kHelp = {".####.", "##..##", "....##", "...##.", "..##..", "......", "..##.."};

void PaintGlyph(const Canvas& canvas, const Glyph& g, int x, int y, int scale, COLORREF colour) {
  SpanCollector pixels;
  for (size_t row = 0; row < g.size(); ++row)
    for (size_t col = 0; col < g[row].size(); ++col)
      if (g[row][col] == '#')
        pixels.AddRect(x + static_cast<int>(col) * scale, y + static_cast<int>(row) * scale,
                       x + static_cast<int>(col + 1) * scale, y + static_cast<int>(row + 1) * scale);
  Fill(canvas, pixels.Build(), colour);
}

void CentredGlyph(const Canvas& canvas, const Glyph& g, const RECT& box, COLORREF colour, int shift = 0) {
  // The width is read from the first row, so the rows of a glyph must be equally long.
  const int gw = static_cast<int>(g[0].size()), gh = static_cast<int>(g.size());
  // The + 2 keeps one glyph pixel free on each side. A box of 20 by 20 gives the 7 by 7 check a
  // scale of 20 / 9 = 2, so 14 pixels with 3 around them. A box too small still gets scale 1, and
  // the glyph may stick out.
  const int scale = std::max(1, std::min((box.right - box.left) / (gw + 2), (box.bottom - box.top) / (gh + 2)));
  const int x = box.left + (box.right - box.left - gw * scale) / 2 + shift;
  const int y = box.top + (box.bottom - box.top - gh * scale) / 2 + shift;
  PaintGlyph(canvas, g, x, y, scale, colour);
}

// A triangle pointing up, down, left or right, n rows deep, centred in box.
Region Arrow(const RECT& box, int direction, int n) {
  SpanCollector a;
  const int cx = box.left + (box.right - box.left) / 2, cy = box.top + (box.bottom - box.top) / 2;
  // Row 0 is the widest and row n - 1 the tip: n = 4 gives 7, 5, 3 and 1 pixels. Up and left place
  // the rows in reverse, which turns the tip round.
  for (int i = 0; i < n; ++i) {
    const int half = n - 1 - i;  // row i of an arrow pointing down is 2 (n - i) - 1 wide
    switch (direction) {
      case 0: a.Add(cy - n / 2 + (n - 1 - i), cx - half, cx + half + 1); break;  // up
      case 1: a.Add(cy - n / 2 + i, cx - half, cx + half + 1); break;            // down
      case 2: a.AddRect(cx - n / 2 + (n - 1 - i), cy - half, cx - n / 2 + (n - i), cy + half + 1); break;  // left
      default: a.AddRect(cx - n / 2 + i, cy - half, cx - n / 2 + i + 1, cy + half + 1); break;            // right
    }
  }
  return a.Build();
}

// The colours are settled in steps where the later one wins: edge style, soft, flat, mono. The
// outer border is painted and *box shrunk before the inner one, which therefore lies within it.
void Edge(const Canvas& canvas, RECT* box, UINT edge, UINT flags) {
  const UINT sides = flags & BF_RECT;
  const bool mono = (flags & BF_MONO) != 0, flat = (flags & BF_FLAT) != 0;
  const UINT outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
  BorderColours o{0, 0}, in{0, 0};
  if (outer & BDR_RAISEDOUTER) o = {COLOR_3DLIGHT, COLOR_3DDKSHADOW};
  if (outer & BDR_SUNKENOUTER) o = {COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT};
  if (inner & BDR_RAISEDINNER) in = {COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW};
  if (inner & BDR_SUNKENINNER) in = {COLOR_3DDKSHADOW, COLOR_3DLIGHT};
  // Soft swaps the top left colours when both borders are raised or both sunken: EDGE_RAISED then
  // has COLOR_BTNHIGHLIGHT outside and COLOR_3DLIGHT inside. Mixed pairs, such as etched edges,
  // keep theirs.
  if ((flags & BF_SOFT) && outer && inner && ((outer & BDR_RAISEDOUTER) != 0) == ((inner & BDR_RAISEDINNER) != 0))
    std::swap(o.topLeft, in.topLeft);
  if (flat) {
    o = {COLOR_BTNSHADOW, COLOR_BTNSHADOW};
    in = {COLOR_BTNFACE, COLOR_BTNFACE};
  }
  if (mono) {
    o = {COLOR_WINDOWFRAME, COLOR_WINDOWFRAME};
    in = {COLOR_WINDOW, COLOR_WINDOW};
  }
  if (flags & BF_DIAGONAL) {
    if (outer) Diagonal(canvas, *box, flags, GetSysColor(o.bottomRight));
    return;
  }
  if (outer) {
    Border(canvas, *box, sides, GetSysColor(o.topLeft), GetSysColor(o.bottomRight));
    *box = Shrink(*box, sides);
  }
  if (inner) {
    Border(canvas, *box, sides, GetSysColor(in.topLeft), GetSysColor(in.bottomRight));
    *box = Shrink(*box, sides);
  }
  if ((flags & BF_MIDDLE) && box->right > box->left && box->bottom > box->top)
    Fill(canvas, Region(*box), GetSysColor(mono ? COLOR_WINDOW : COLOR_BTNFACE));
}

RECT ToLogical(const Canvas& canvas, const RECT& r) {
  const int dx = static_cast<int>(canvas.X(0)), dy = static_cast<int>(canvas.Y(0));
  return RECT{r.left - dx, r.top - dy, r.right - dx, r.bottom - dy};
}

// Ring halves of a radio button: pixels above the rising diagonal through the
// centre take the top-left colour.
void RadioRing(const Canvas& canvas, const Region& ring, const RECT& box, COLORREF tl, COLORREF br) {
  // c is the sum of the centre's x and y, and the 1 in x + y + 1 comes from the two half pixels to
  // a pixel's own centre. For a box from 0 to 12 c is 12: pixel (5, 5) gives 11 and is top, (5, 6)
  // gives 12 and is bottom.
  const double c = (box.left + box.right + box.top + box.bottom) / 2.0;
  SpanCollector top, bottom;
  for (const RECT& r : ring.Rects())
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) (x + y + 1 < c ? top : bottom).Add(y, x, x + 1);
  Fill(canvas, top.Build(), tl);
  Fill(canvas, bottom.Build(), br);
}

RECT Inset(const RECT& r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

void ButtonFace(const Canvas& canvas, RECT* box, UINT state) {
  // A checked push button is drawn sunken just like one held down.
  const bool down = (state & (DFCS_PUSHED | DFCS_CHECKED)) != 0;
  UINT flags = BF_RECT | BF_MIDDLE | BF_SOFT;
  if (state & DFCS_FLAT) flags |= BF_FLAT;
  if (state & DFCS_MONO) flags |= BF_MONO;
  Edge(canvas, box, down ? EDGE_SUNKEN : EDGE_RAISED, flags);
}

void CheckBox(const Canvas& canvas, const RECT& rect, UINT state) {
  // The box is the largest square that fits, at the left and centred vertically: 13 wide and 21
  // high gives size 13, moved down by 4.
  const int size = std::min(rect.right - rect.left, rect.bottom - rect.top);
  RECT box{rect.left, rect.top + (rect.bottom - rect.top - size) / 2, rect.left + size,
           rect.top + (rect.bottom - rect.top - size) / 2 + size};
  UINT flags = BF_RECT;
  if (state & DFCS_FLAT) flags |= BF_FLAT;
  if (state & DFCS_MONO) flags |= BF_MONO;
  Edge(canvas, &box, EDGE_SUNKEN, flags);
  const bool grey = (state & (DFCS_INACTIVE | DFCS_PUSHED)) != 0;
  Fill(canvas, Region(box), GetSysColor(grey ? COLOR_BTNFACE : COLOR_WINDOW));
  if (state & DFCS_CHECKED) {
    // The third state shows its mark in the shadow colour even when the box is active, which tells
    // it from a plain check.
    const bool third = (state & DFCS_BUTTON3STATE) != 0;
    CentredGlyph(canvas, kCheck, box,
                 GetSysColor((state & DFCS_INACTIVE) || third ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT));
  }
}

void Radio(const Canvas& canvas, const RECT& rect, UINT state) {
  const int size = std::min(rect.right - rect.left, rect.bottom - rect.top);
  const RECT box{rect.left, rect.top + (rect.bottom - rect.top - size) / 2, rect.left + size,
                 rect.top + (rect.bottom - rect.top - size) / 2 + size};
  const Region outer = Region::Ellipse(box);
  if (state & DFCS_BUTTONRADIOMASK) {  // the shape's mask: black circle on white
    Fill(canvas, Region(box), RGB(255, 255, 255));
    Fill(canvas, outer, RGB(0, 0, 0));
    return;
  }
  // The ellipses lie one pixel inside each other, so their differences are two thin rings that do
  // not overlap, and inside is left for the background.
  const Region middle = Region::Ellipse(Inset(box, 1));
  const Region inside = Region::Ellipse(Inset(box, 2));
  if (state & DFCS_MONO) {
    Fill(canvas, outer.Combine(middle, Region::Op::kDiff), GetSysColor(COLOR_WINDOWFRAME));
  } else {
    RadioRing(canvas, outer.Combine(middle, Region::Op::kDiff), box, GetSysColor(COLOR_BTNSHADOW),
              GetSysColor(COLOR_BTNHIGHLIGHT));
    RadioRing(canvas, middle.Combine(inside, Region::Op::kDiff), box, GetSysColor(COLOR_3DDKSHADOW),
              GetSysColor(COLOR_3DLIGHT));
  }
  const bool grey = (state & (DFCS_INACTIVE | DFCS_PUSHED)) != 0;
  Fill(canvas, inside, GetSysColor(grey ? COLOR_BTNFACE : COLOR_WINDOW));
  if (state & DFCS_CHECKED) {
    // For size 13 dot is 4 and the inset 9 / 2 = 4, which leaves a dot 5 wide; one inset for all
    // sides keeps it centred.
    const int dot = std::max(size / 3, 1);
    Fill(canvas, Region::Ellipse(Inset(box, (size - dot) / 2)),
         GetSysColor(state & DFCS_INACTIVE ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT));
  }
}

// A glyph drawn in the button text colour, embossed (highlight below right, shadow)
// when inactive.
void FaceGlyph(const Canvas& canvas, const Region& glyph, UINT state) {
  if (state & DFCS_INACTIVE) {
    Region shifted = glyph;
    shifted.Offset(1, 1);
    // The highlight goes first: the shadow then covers the overlap and leaves only a lit rim below
    // and to the right.
    Fill(canvas, shifted, GetSysColor(COLOR_BTNHIGHLIGHT));
    Fill(canvas, glyph, GetSysColor(COLOR_BTNSHADOW));
    return;
  }
  Fill(canvas, glyph, GetSysColor(COLOR_BTNTEXT));
}

void Scroll(const Canvas& canvas, RECT box, UINT state) {
  const UINT kind = state & 0xFF;
  if (kind == DFCS_SCROLLSIZEGRIP || kind == DFCS_SCROLLSIZEGRIPRIGHT) {
    Fill(canvas, Region(box), GetSysColor(COLOR_BTNFACE));
    const int size = std::min(box.right - box.left, box.bottom - box.top);
    // Three ridges of a highlight line and two shadow lines, falling to the left.
    for (int k = 0; k < 3; ++k) {
      for (int line = 0; line < 3; ++line) {
        // d is the line's length in pixels. Size 16 gives 14, 13, 12, then 10, 9, 8, then 6, 5, 4;
        // the skipped 11 and 7 stay in the face colour and part the ridges. In a small grip d
        // reaches 0 and the line is left out.
        const int d = size - 2 - 4 * k - line;
        if (d <= 0) continue;
        SpanCollector pixels;
        for (int i = 0; i < d; ++i) {
          const int x = box.right - d + i, y = box.bottom - 1 - i;
          pixels.Add(y, x, x + 1);
        }
        Fill(canvas, pixels.Build(), GetSysColor(line == 0 ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW));
      }
    }
    return;
  }
  const bool pushed = (state & DFCS_PUSHED) != 0;
  if (pushed && !(state & DFCS_FLAT)) {
    Fill(canvas, Region(box), GetSysColor(COLOR_BTNFACE));
    const RECT inner = Inset(box, 1);
    Fill(canvas, Region(box).Combine(Region(inner), Region::Op::kDiff), GetSysColor(COLOR_BTNSHADOW));
    box = inner;
  } else {
    // The pushed and checked bits are removed because ButtonFace would draw a sunken edge for
    // them; a flat pushed button shows its state by the moved arrow alone.
    ButtonFace(canvas, &box, state & ~(DFCS_PUSHED | DFCS_CHECKED));
  }
  // The + 4 gives back the two border pixels ButtonFace took on each side. A raised button of 16
  // has 12 left, so size is 16 again, n is 17 / 4 = 4 and the arrow is 7 wide.
  const int size = std::min(box.right - box.left, box.bottom - box.top) + 4;
  const int n = std::max(1, (size + 1) / 4);
  // Down is the default, so a combo box button gets the down arrow too.
  int direction = 1;
  if (kind == DFCS_SCROLLUP) direction = 0;
  if (kind == DFCS_SCROLLLEFT) direction = 2;
  if (kind == DFCS_SCROLLRIGHT) direction = 3;
  Region arrow = Arrow(box, direction, n);
  if (pushed) arrow.Offset(1, 1);
  FaceGlyph(canvas, arrow, state);
}

void Caption(const Canvas& canvas, RECT box, UINT state) {
  ButtonFace(canvas, &box, state);
  const int w = box.right - box.left, h = box.bottom - box.top;
  const int s = std::max(2, std::min(w, h) - 4);  // the glyph's square
  int x = box.left + (w - s) / 2, y = box.top + (h - s) / 2;
  if (state & DFCS_PUSHED) {
    ++x;
    ++y;
  }
  const int thick = std::max(1, s / 6);
  SpanCollector g;
  switch (state & 0xFF) {
    case DFCS_CAPTIONCLOSE:
      // Two mirrored strokes, each thick + 1 wide. With s 8 and thick 1 the last row of the first
      // covers x + 7 and x + 8, one pixel beyond the glyph's square.
      for (int i = 0; i < s; ++i) {
        g.Add(y + i, x + i, x + i + thick + 1);
        g.Add(y + i, x + s - 1 - i - thick, x + s - i);
      }
      break;
    case DFCS_CAPTIONMIN: g.AddRect(x, y + s - 2 * thick, x + s - 1, y + s); break;
    case DFCS_CAPTIONMAX:
      g.AddRect(x, y, x + s, y + 2 * thick);
      g.AddRect(x, y, x + 1, y + s);
      g.AddRect(x + s - 1, y, x + s, y + s);
      g.AddRect(x, y + s - 1, x + s, y + s);
      break;
    case DFCS_CAPTIONRESTORE: {
      // Two window outlines in opposite corners, the first at the top right: s = 9 gives q = 6, so
      // they lie 3 pixels apart each way.
      const int q = s * 2 / 3;
      for (int k = 0; k < 2; ++k) {
        const int ox = k == 0 ? x + s - q : x, oy = k == 0 ? y : y + s - q;
        g.AddRect(ox, oy, ox + q, oy + 2 * thick);
        g.AddRect(ox, oy, ox + 1, oy + q);
        g.AddRect(ox + q - 1, oy, ox + q, oy + q);
        g.AddRect(ox, oy + q - 1, ox + q, oy + q);
      }
      break;
    }
    case DFCS_CAPTIONHELP: {
      // CentredGlyph finds its own place from box, so the pushed offset is passed as shift, and
      // the return skips FaceGlyph because the glyph is already painted.
      CentredGlyph(canvas, kHelp, box, GetSysColor(state & DFCS_INACTIVE ? COLOR_BTNSHADOW : COLOR_BTNTEXT),
                   (state & DFCS_PUSHED) ? 1 : 0);
      return;
    }
    default: break;
  }
  // Strokes that run past the square, or a glyph moved by the pushed state, are cut here so that
  // they do not paint over the button's border.
  Region glyph = g.Build().Intersect(box);
  FaceGlyph(canvas, glyph, state);
}

void Menu(const Canvas& canvas, const RECT& box, UINT state) {
  // Black on white is fixed here, whatever the system colours are.
  Fill(canvas, Region(box), RGB(255, 255, 255));
  const int size = std::min(box.right - box.left, box.bottom - box.top);
  switch (state & 0xFF) {
    case DFCS_MENUCHECK: CentredGlyph(canvas, kCheck, box, RGB(0, 0, 0)); break;
    case DFCS_MENUBULLET: CentredGlyph(canvas, kBullet, box, RGB(0, 0, 0)); break;
    // Despite its name DFCS_MENUARROWRIGHT is the submenu arrow of right-to-left menus and points
    // left (direction 2); the ordinary arrow is the default case.
    case DFCS_MENUARROWRIGHT: Fill(canvas, Arrow(box, 2, std::max(1, size / 3)), RGB(0, 0, 0)); break;
    default: Fill(canvas, Arrow(box, 3, std::max(1, size / 3)), RGB(0, 0, 0)); break;
  }
}

}  // namespace

BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags) {
  Canvas canvas;
  if (!rect || !CanvasOf(dc, &canvas)) return FALSE;
  RECT box = ToBitmapRect(canvas, *rect);
  Edge(canvas, &box, edge, flags);
  if (flags & BF_ADJUST) *rect = ToLogical(canvas, box);
  return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  Canvas canvas;
  if (!rect || !CanvasOf(dc, &canvas)) return FALSE;
  const RECT b = ToBitmapRect(canvas, *rect);
  if (b.right <= b.left || b.bottom <= b.top) return TRUE;
  Region frame(b);
  // The frame is painted as one region so that each pixel is inverted once; four overlapping sides
  // would invert the corners twice and so leave them unchanged.
  frame = frame.Combine(Region(Inset(b, 1)), Region::Op::kDiff);
  Paint dots;
  dots.width = dots.height = 2;
  // Under PATINVERT white flips a pixel and black keeps it, so every other pixel of the frame
  // changes, and the same call again restores the picture. The pattern hangs on the canvas origin,
  // not on the rectangle.
  dots.pixels = {0xFFFFFF, 0, 0, 0xFFFFFF};
  dots.originX = canvas.origin.x;  // device (0, 0) is a dot
  dots.originY = canvas.origin.y;
  PaintRegion(canvas, frame, dots, 0x5A);  // PATINVERT
  return TRUE;
}

BOOL DrawFrameControl(HDC dc, LPRECT rect, UINT type, UINT state) {
  Canvas canvas;
  if (!rect || !CanvasOf(dc, &canvas)) return FALSE;
  RECT box = ToBitmapRect(canvas, *rect);
  switch (type) {
    case DFC_BUTTON:
      if (state & DFCS_BUTTONPUSH) {
        ButtonFace(canvas, &box, state);
        // ButtonFace has shrunk box to the inside of the border, so the caller gets back the area
        // left for its label.
        if (state & DFCS_ADJUSTRECT) *rect = ToLogical(canvas, box);
      } else if (state & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE | DFCS_BUTTONRADIOMASK)) {
        Radio(canvas, box, state);
      } else {
        CheckBox(canvas, box, state);
      }
      return TRUE;
    case DFC_SCROLL: Scroll(canvas, box, state); return TRUE;
    case DFC_CAPTION: Caption(canvas, box, state); return TRUE;
    case DFC_MENU: Menu(canvas, box, state); return TRUE;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
}
