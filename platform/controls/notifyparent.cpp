/*
 * Stateless helpers for controls to notify, measure text and paint; the brushes and window DC they
 * obtain are given back before returning, so callers have nothing to free.
 */
#include "platform/controls/notifyparent.h"

#include "platform/gdi/gdiobject.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/text.h"
#include "platform/user/windowdc.h"
#include "platform/user/windowtree.h"

namespace gk::controls {

LRESULT SendNotify(HWND from, UINT code, NMHDR* header, HWND to) {
  return gk::user::SendNotify(from, header, code, to);
}

// A null font falls back to a stock object, which needs no deleting.
HFONT ControlFontOr(HFONT set) {
  return set ? set : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

int ControlFontHeight(HWND hwnd, HFONT set) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, ControlFontOr(set));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  // Deselects the font before the DC goes back, so its owner can delete it later.
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  // If the metrics call fails, the zeroed height of 0 becomes 1, never a zero divisor.
  return tm.tmHeight > 0 ? static_cast<int>(tm.tmHeight) : 1;
}

void FillColour(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// The border is one unit wide, inside the rectangle; the interior stays untouched.
void FrameColour(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FrameRect(dc, &rect, brush);
  DeleteObject(brush);
}


}  // namespace gk::controls
