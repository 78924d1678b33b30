#include "platform/controls/notifyparent.h"

#include "platform/gdi/gdiobject.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/user/windowtree.h"

namespace gk::controls {

LRESULT SendNotify(HWND from, UINT code, NMHDR* header, HWND to) {
  header->hwndFrom = from;
  header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(from));
  header->code = code;
  if (!to) to = GetParent(from);
  if (!to) return 0;
  return SendMessage(to, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

HFONT ControlFontOr(HFONT set) {
  return set ? set : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void FillColour(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

void FrameColour(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FrameRect(dc, &rect, brush);
  DeleteObject(brush);
}


}  // namespace gk::controls
