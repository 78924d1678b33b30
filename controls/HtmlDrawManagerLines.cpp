// Borders of the draw manager: the rectangles of tables and cells and the lines of rules.
#include <algorithm>
#include <climits>

#include "controls/HtmlDrawManager.h"
#include "controls/HtmlStyle.h"
#include "controls/ScopedGdi.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"

namespace {

// Draws borders and rules with GDI pens. DrawRectangle makes two open corners, left with top in
// the light colour and right with bottom in the dark one, while DrawLine makes a single line; the
// double style adds a second, parallel stroke to either. SelectedPen holds a pen in the context
// for one block, so strokes must be drawn inside that block.
int ToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// The double style falls to solid here; its second stroke is drawn by the callers.
int PenStyleOf(int borderStyle) {
  switch (borderStyle) {
    case kHtmlBorderDashed: return PS_DASH;
    case kHtmlBorderDotted: return PS_DOT;
    case 4: return PS_DASHDOT;
    case 5: return PS_DASHDOTDOT;
    default: return PS_SOLID;
  }
}

// A pen selected into a context for the life of the object.
class SelectedPen {
 public:
  SelectedPen(HDC dc, int style, int width, COLORREF color) : m_dc(dc), m_pen(CreatePen(style, width, color)) {
    if (m_pen) m_old = SelectObject(dc, m_pen.Get());
  }
  // This body runs before m_pen is destroyed, so the old pen is back in the context before the new
  // one goes.
  ~SelectedPen() {
    if (m_old) SelectObject(m_dc, m_old);
  }
  // Tests m_old rather than the pen, which covers a failed creation and a failed selection alike.
  explicit operator bool() const { return m_old != nullptr; }

 private:
  HDC m_dc;
  ScopedGdiObject<HPEN> m_pen;
  HGDIOBJ m_old = nullptr;
};

void Polyline3(HDC dc, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  MoveToEx(dc, ToInt(x0), ToInt(y0), nullptr);
  LineTo(dc, ToInt(x1), ToInt(y1));
  LineTo(dc, ToInt(x2), ToInt(y2));
}

}  // namespace

void CHtmlDrawManager::DrawRectangle(HDC dc, const RECT& rect, COLORREF lightColor, COLORREF darkColor, int style,
                                     int penWidth) {
  if (!dc || style == kHtmlBorderNone || penWidth <= 0) return;
  penWidth = std::min(penWidth, kMaxPenWidth);
  const int penStyle = PenStyleOf(style);
  // For a width of 3 the lines move in by 1 and the inner frame lies 6 further in, centre to
  // centre, which leaves a 3 pixel gap.
  const int64_t h = penWidth / 2, inner = int64_t{2} * penWidth;
  const int64_t l = int64_t{rect.left} + h, t = int64_t{rect.top} + h;
  const int64_t r = int64_t{rect.right} - h, b = int64_t{rect.bottom} - h;
  POINT oldPosition{};
  MoveToEx(dc, 0, 0, &oldPosition);
  {
    SelectedPen light(dc, penStyle, penWidth, lightColor);
    if (!light) return;
    Polyline3(dc, l, b, l, t, r, t);
    if (style == kHtmlBorderDouble) Polyline3(dc, l + inner, b - inner, l + inner, t + inner, r - inner, t + inner);
    // With one colour the same pen closes the frame and no second pen is made.
    if (darkColor == lightColor) {
      Polyline3(dc, r, t, r, b, l, b);
      if (style == kHtmlBorderDouble) Polyline3(dc, r - inner, t + inner, r - inner, b - inner, l + inner, b - inner);
    }
  }
  if (darkColor != lightColor) {
    SelectedPen dark(dc, penStyle, penWidth, darkColor);
    if (dark) {
      Polyline3(dc, r, t, r, b, l, b);
      if (style == kHtmlBorderDouble) Polyline3(dc, r - inner, t + inner, r - inner, b - inner, l + inner, b - inner);
    }
  }
  MoveToEx(dc, oldPosition.x, oldPosition.y, nullptr);
}

void CHtmlDrawManager::DrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF color, int style, int penWidth) {
  if (!dc || style == kHtmlBorderNone || penWidth <= 0) return;
  penWidth = std::min(penWidth, kMaxPenWidth);
  POINT oldPosition{};
  // MoveToEx serves here to read the current position, which is put back at the end even when no
  // pen could be made.
  MoveToEx(dc, 0, 0, &oldPosition);
  {
    SelectedPen pen(dc, PenStyleOf(style), penWidth, color);
    if (pen) {
      MoveToEx(dc, x1, y1, nullptr);
      LineTo(dc, x2, y2);
      if (style == kHtmlBorderDouble) {
        const int64_t gap = int64_t{2} * penWidth;
        // The second line is shifted only across the first: a horizontal one of width 2 moves down
        // by 4 and not sideways, a slanting one moves both ways.
        const int64_t dy = x1 == x2 ? 0 : gap, dx = y1 == y2 ? 0 : gap;
        MoveToEx(dc, ToInt(x1 + dx), ToInt(y1 + dy), nullptr);
        LineTo(dc, ToInt(x2 + dx), ToInt(y2 + dy));
      }
    }
  }
  MoveToEx(dc, oldPosition.x, oldPosition.y, nullptr);
}
