/*
 * Paints a window's frame, caption, caption buttons and client edge from a FrameParts snapshot
 * whose layout rectangles have already been worked out. DrawFrame picks one of two painters on
 * each call, so a change of look shows at the next paint; both go from the outside in: border,
 * caption, menu and scroll-bar places, client edge. An empty rectangle in the layout means that
 * the part is absent, and the helpers skip it. The brushes and pens created here live for one
 * call, while the two caption fonts stay for the life of the process.
 */
#include "platform/user/framelook.h"

#include <algorithm>

#include "platform/base/rect.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/drawtext.h"
#include "platform/gdi/edges.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/look.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/region.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text.h"
#include "platform/user/window.h"

namespace gk::user {
namespace {

using gk::gdi::Region;

// The flat look's colours.
constexpr COLORREF kAccent = gk::gdi::kFlatAccent;
constexpr COLORREF kInactiveBorder = RGB(170, 170, 170);
constexpr COLORREF kFlatFace = RGB(243, 243, 243);
constexpr COLORREF kInactiveLine = RGB(218, 218, 218);
constexpr COLORREF kActiveTitle = RGB(26, 26, 26);
constexpr COLORREF kInactiveTitle = RGB(128, 128, 128);
constexpr COLORREF kDisabledGlyph = RGB(190, 190, 190);
constexpr COLORREF kEdgeGrey = RGB(160, 160, 160);

// Inverted rectangles count as empty too, so a part squeezed to a negative size is skipped instead
// of being drawn mirrored.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

void Fill(HDC dc, const RECT& r, COLORREF colour) { FillSolid(dc, r, colour); }

// The system brushes are shared and belong to the system, so unlike those of CreateSolidBrush they
// are not deleted here.
void FillSys(HDC dc, const RECT& r, int index) {
  if (!Empty(r)) FillRect(dc, &r, GetSysColorBrush(index));
}

// A one-pixel frame just inside r.
void Border(HDC dc, const RECT& r, COLORREF colour) {
  if (Empty(r)) return;
  HBRUSH brush = CreateSolidBrush(colour);
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
}

// Both fonts are made on the first use of either look and handed out again on each later call; a
// caller selects them but must not delete them.
HFONT CaptionFont(bool classic) {
  static HFONT flat = [] {
    LOGFONT lf = gk::gdi::MakeLogFont(-12, FW_NORMAL, "MS Shell Dlg");
    return CreateFontIndirect(&lf);
  }();
  static HFONT bold = [] {
    LOGFONT lf = gk::gdi::MakeLogFont(-11, FW_BOLD, "MS Shell Dlg");
    return CreateFontIndirect(&lf);
  }();
  return classic ? bold : flat;
}

// Only the font is put back afterwards: the text colour and the transparent background mode stay
// set in the context. Transparency lets the caption's fill or shading show between the letters,
// and DT_NOPREFIX keeps an ampersand in a title from becoming an underline.
void Title(HDC dc, const FrameParts& parts, COLORREF colour, bool classic) {
  if (parts.title.empty() || Empty(parts.layout.title)) return;
  HGDIOBJ oldFont = SelectObject(dc, CaptionFont(classic));
  SetTextColor(dc, colour);
  SetBkMode(dc, TRANSPARENT);
  RECT r = parts.layout.title;
  DrawText(dc, parts.title.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
  SelectObject(dc, oldFont);
}

void Icon(HDC dc, const FrameParts& parts) {
  const RECT& r = parts.layout.icon;
  if (parts.icon != nullptr && !Empty(r)) {
    DrawIconEx(dc, r.left, r.top, parts.icon, r.right - r.left, r.bottom - r.top, 0, nullptr, DI_NORMAL);
  }
}

// Thin glyphs of the flat caption buttons, 10 pixels wide, centred in the button.
void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) { SolidLine(dc, x0, y0, x1, y1, colour); }

enum class Glyph { kMinimize, kMaximize, kRestore, kClose };

// Draws into a square of side s around the button's centre. A 46 by 30 box at the origin gives the
// centre (23, 15), s = 10 and the square's corner at (18, 10), so the glyph covers columns 18 to
// 27.
void FlatButton(HDC dc, const RECT& r, Glyph glyph, COLORREF colour) {
  if (Empty(r)) return;
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // The 4 keeps two pixels free on each side in a small button: a box 12 pixels wide gives a glyph
  // of 8. Below 2 pixels nothing recognisable is left and nothing is drawn.
  const int s = std::min({10, r.right - r.left - 4, r.bottom - r.top - 4});
  if (s < 2) return;
  const int x = cx - s / 2, y = cy - s / 2;
  switch (glyph) {
    case Glyph::kMinimize: Line(dc, x, cy, x + s, cy, colour); break;
    case Glyph::kMaximize: Border(dc, RECT{x, y, x + s, y + s}, colour); break;
    case Glyph::kRestore:
      // The front square is drawn whole, then only the parts of the one behind it that stick out.
      // With x = 18, y = 10 and s = 10 the front takes columns 18 to 25 and rows 12 to 19; the
      // back shows its top at row 10, its right side at column 27 and short stubs at column 20 and
      // row 17.
      Border(dc, RECT{x, y + 2, x + s - 2, y + s}, colour);
      Line(dc, x + 2, y + 2, x + 2, y, colour);
      Line(dc, x + 2, y, x + s, y, colour);
      Line(dc, x + s - 1, y, x + s - 1, y + s - 2, colour);
      Line(dc, x + s - 1, y + s - 3, x + s - 3, y + s - 3, colour);
      break;
    case Glyph::kClose:
      // A line leaves out its end point, so both diagonals aim one pixel past the square to fill
      // its last row.
      Line(dc, x, y, x + s, y + s, colour);
      Line(dc, x + s - 1, y, x - 1, y + s, colour);
      break;
  }
}

// Scroll-bar places and the menu bar row: their background until their own code
// draws them.
void Places(HDC dc, const NonClientLayout& nc) {
  FillSys(dc, nc.menuBar, COLOR_MENU);
  FillSys(dc, nc.vscroll, COLOR_3DFACE);
  FillSys(dc, nc.hscroll, COLOR_3DFACE);
  FillSys(dc, nc.sizeBox, COLOR_3DFACE);
}

bool HasCaption(const FrameParts& p) { return !Empty(p.layout.caption); }

void DrawFlat(HDC dc, const FrameParts& p) {
  const NonClientLayout& nc = p.layout;
  const RECT whole{0, 0, p.width, p.height};
  const bool topLevel = !(p.style & WS_CHILD);
  const bool caption = HasCaption(p);
  if (nc.frame > 0) {
    // The frame inside the border takes the caption's face.
    RECT inner = whole;
    // The outermost pixel is left to the border line drawn further down.
    InflateRect(&inner, -1, -1);
    if (nc.frame > 1) {
      // Only the ring between the border and the inside of the frame is filled, so the client area
      // is not painted over. For a 100 by 50 window with a frame of 4, (1, 1, 99, 49) less (4, 4,
      // 96, 46) leaves a ring 3 pixels wide.
      Region ring = Region(inner).Combine(Region(RECT{nc.frame, nc.frame, p.width - nc.frame, p.height - nc.frame}),
                                          Region::Op::kDiff);
      for (const RECT& r : ring.Rects()) Fill(dc, r, kFlatFace);
    }
    // A child window with a caption keeps the grey border even when it is active; its caption line
    // and title still follow p.active.
    const bool accent = caption && topLevel && p.active;
    Border(dc, whole, accent ? kAccent : (caption ? kInactiveBorder : kEdgeGrey));
  } else if (caption && topLevel) {
    // A maximised window: no frame, the border line is the caption's top row.
  }
  if (caption) {
    Fill(dc, nc.caption, kFlatFace);
    // The bottom of a rectangle is exclusive, so this line takes the first row below the caption's
    // fill.
    const RECT line{nc.caption.left, nc.caption.bottom, nc.caption.right, nc.caption.bottom + 1};
    Fill(dc, line, p.active ? kAccent : kInactiveLine);
    Icon(dc, p);
    const COLORREF text = p.active ? kActiveTitle : kInactiveTitle;
    Title(dc, p, text, false);
    // A button that has a box in the layout but lacks its style bit is drawn greyed, not left out.
    // The close button has no such test.
    FlatButton(dc, nc.minimizeBox, Glyph::kMinimize, (p.style & WS_MINIMIZEBOX) ? text : kDisabledGlyph);
    FlatButton(dc, nc.maximizeBox, p.maximized ? Glyph::kRestore : Glyph::kMaximize,
               (p.style & WS_MAXIMIZEBOX) ? text : kDisabledGlyph);
    FlatButton(dc, nc.closeBox, Glyph::kClose, text);
  }
  Places(dc, nc);
  // The edge is two nested one-pixel rings, grey outside and the window colour inside.
  if (!Empty(nc.clientEdge)) {
    Border(dc, nc.clientEdge, kEdgeGrey);
    RECT inner = nc.clientEdge;
    InflateRect(&inner, -1, -1);
    Border(dc, inner, GetSysColor(COLOR_WINDOW));
  }
}

// Shades from left to right in one-pixel columns, each channel on its own. With 5 columns and a
// channel going from 0 to 200 the columns get 0, 50, 100, 150 and 200, so both end colours are met
// exactly; a single column takes the first colour, which also avoids dividing by zero.
void CaptionShade(HDC dc, const RECT& r, bool active) {
  const COLORREF from = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  const COLORREF to = GetSysColor(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
  const int w = r.right - r.left;
  for (int i = 0; i < w; ++i) {
    auto mix = [&](int a, int b) { return w > 1 ? a + (b - a) * i / (w - 1) : a; };
    const COLORREF c = RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
                           mix(GetBValue(from), GetBValue(to)));
    Fill(dc, RECT{r.left + i, r.top, r.left + i + 1, r.bottom}, c);
  }
}

void DrawClassic(HDC dc, const FrameParts& p) {
  const NonClientLayout& nc = p.layout;
  RECT whole{0, 0, p.width, p.height};
  if (nc.frame >= kFixedFrame) {
    RECT r = whole;
    // The raised edge uses up two pixels on each side and BF_ADJUST shrinks r by them, so the ring
    // filled below is the remaining nc.frame - 2 pixels wide.
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    const int rest = nc.frame - 2;
    // Only a sizing frame shows the active or inactive border colour; other thick frames take the
    // face colour.
    const int colour = nc.frame == kSizeFrame ? (p.active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER) : COLOR_3DFACE;
    Region ring = Region(r).Combine(Region(RECT{r.left + rest, r.top + rest, r.right - rest, r.bottom - rest}),
                                    Region::Op::kDiff);
    for (const RECT& part : ring.Rects()) FillSys(dc, part, colour);
  } else if (nc.frame == kBorder) {
    // A one-pixel frame comes either from WS_BORDER, drawn as a flat line, or from another style,
    // drawn as a thin sunken edge.
    if (p.style & WS_BORDER) {
      FrameRect(dc, &whole, GetSysColorBrush(COLOR_WINDOWFRAME));
    } else {
      DrawEdge(dc, &whole, BDR_SUNKENOUTER, BF_RECT);
    }
  }
  if (HasCaption(p)) {
    CaptionShade(dc, nc.caption, p.active);
    FillSys(dc, RECT{nc.caption.left, nc.caption.bottom, nc.caption.right, nc.caption.bottom + 1}, COLOR_3DFACE);
    Icon(dc, p);
    Title(dc, p, GetSysColor(p.active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT), true);
    auto button = [&](const RECT& box, UINT kind, bool enabled) {
      if (Empty(box)) return;
      // The control is inset by two pixels on each side so that neighbouring buttons and the
      // caption's rim do not touch it.
      RECT r{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
      DrawFrameControl(dc, &r, DFC_CAPTION, kind | (enabled ? 0 : DFCS_INACTIVE));
    };
    button(nc.minimizeBox, DFCS_CAPTIONMIN, (p.style & WS_MINIMIZEBOX) != 0);
    button(nc.maximizeBox, p.maximized ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX, (p.style & WS_MAXIMIZEBOX) != 0);
    button(nc.closeBox, DFCS_CAPTIONCLOSE, true);
  }
  Places(dc, nc);
  if (!Empty(nc.clientEdge)) {
    RECT r = nc.clientEdge;
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
  }
}

}  // namespace

void FillSolid(HDC dc, const RECT& r, COLORREF colour) {
  if (Empty(r)) return;
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// The old pen goes back before the new one is deleted, because a pen still selected into a context
// must not be deleted.
void SolidLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The outline is drawn by the pen and the inside by the brush in one RoundRect call. `corner` is
// the full width and height of the corner ellipse, so 8 gives a radius of 4.
void FillRounded(HDC dc, const RECT& r, COLORREF fill, COLORREF border, int corner) {
  if (Empty(r)) return;
  HBRUSH brush = CreateSolidBrush(fill);
  HPEN pen = CreatePen(PS_SOLID, 1, border);
  HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
  RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

bool ClassicLook() { return gk::gdi::ActiveLook() == gk::gdi::Look::kClassic; }

COLORREF AccentColour() { return kAccent; }

void DrawFrame(HDC dc, const FrameParts& parts) {
  if (ClassicLook()) {
    DrawClassic(dc, parts);
  } else {
    DrawFlat(dc, parts);
  }
}

}  // namespace gk::user
