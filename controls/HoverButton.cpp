/*
 * Tracks the mouse for owner-drawn buttons and paints their faces. The mouse, focus and capture
 * handlers change a few shared flags and repaint at once; the paint request comes back as
 * DrawItem, where StateOf turns the flags and the item state into one visual state. The derived
 * classes override just the drawing and leave the tracking to the base. The capture flag must stay
 * in step with the real capture, because releasing it calls OnCaptureChanged synchronously, in the
 * middle of the handler that let go.
 */
#include "controls/HoverButton.h"

#include <algorithm>

#include "controls/VisualStyles.h"
#include "imaging/core/PackedDib.h"
#include "imaging/core/RowPipeline.h"
#include "imaging/filters/BlendOperation.h"
#include "imaging/filters/ImageLoad.h"
#include "platform/controls/button.h"
#include "platform/controls/notifyparent.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/drawtext.h"
#include "platform/gdi/edges.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text.h"
#include "platform/user/screen.h"

namespace {

// LineTo leaves out its end pixel, so a closed figure must repeat its first point as the last one.
// `points` needs at least one entry.
void Polyline(HDC dc, const POINT* points, int count, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, points[0].x, points[0].y, nullptr);
  for (int i = 1; i < count; ++i) LineTo(dc, points[i].x, points[i].y);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The parent's font (WM_GETFONT), or the dialog font.
HFONT ParentFont(const CWnd& button) {
  CWnd* parent = button.GetParent();
  HFONT font = parent ? reinterpret_cast<HFONT>(parent->SendMessage(WM_GETFONT)) : nullptr;
  // The font is the parent's or a stock one, so callers select it and put the old one back but
  // must not delete it.
  return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Expects the style already masked with BS_TYPEMASK; radio buttons do not count as checkable.
bool IsCheckKind(DWORD kind) {
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE;
}

}  // namespace

// ---- CHoverButton ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CHoverButton, CButton)
  ON_WM_ENABLE()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_KILLFOCUS()
  ON_WM_CANCELMODE()
  ON_WM_CAPTURECHANGED()
  ON_WM_LBUTTONDBLCLK()
  ON_MESSAGE(BM_SETCHECK, OnSetCheck)
END_MESSAGE_MAP()

void CHoverButton::PreSubclassWindow() {
  // Only the check-box kinds toggle; a default push button stays a push button.
  const DWORD style = GetStyle();
  // The kind must be read first: BS_OWNERDRAW occupies the same type bits and overwrites it on the
  // next line.
  m_checkable = IsCheckKind(style & BS_TYPEMASK);
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
  CButton::PreSubclassWindow();
}

// Both tests are needed: the flag says this class took the capture, GetCapture that the button
// still has it.
bool CHoverButton::HoldsCapture() const { return m_capture && GetCapture() == this; }

// The order of the tests is the priority. A toggled check button under the mouse shows pressed
// rather than hot, and a disabled one shows disabled even when toggled.
int CHoverButton::StateOf(const DRAWITEMSTRUCT& item, bool focusedDefault) const {
  if (item.itemState & ODS_DISABLED) return kButtonStateDisabled;
  if ((m_checkable && m_toggled) || m_pressed) return kButtonStatePressed;
  if (m_hot) return kButtonStateHot;
  if (focusedDefault && (item.itemState & ODS_FOCUS)) return kButtonStateDefault;
  return kButtonStateNormal;
}

void CHoverButton::RepaintNow() {
  Invalidate(TRUE);
  UpdateWindow();
}

void CHoverButton::LetGo() {
  // Releasing sends WM_CAPTURECHANGED before returning, so OnCaptureChanged may already have
  // cleared the flags and repainted; the assignments below also cover the case without capture.
  if (HoldsCapture()) ReleaseCapture();
  m_capture = false;
  m_pressed = m_down = m_hot = false;
}

void CHoverButton::OnMouseMove(UINT flags, CPoint point) {
  CPoint screen = point;
  ClientToScreen(&screen);
  // Asks for the topmost window at the cursor instead of testing the client rectangle, so a window
  // covering the button counts as being off it.
  const bool over = WindowFromPoint(screen) == this;
  const bool held = (flags & MK_LBUTTON) != 0;
  bool changed = false;
  if (over) {
    if (!m_hot) m_hot = changed = true;
    // Needs m_down: moving onto the button with the mouse button already held from elsewhere makes
    // it hot but not pressed.
    if (held && m_down && !m_pressed) m_pressed = changed = true;
    if (!HoldsCapture()) {
      SetCapture();
      m_capture = true;
      changed = true;
    }
  } else {
    // Dragging off clears m_pressed but keeps m_down and m_hot, so the button shows hot and a
    // return with the button still held presses it again.
    if (held && m_pressed) {
      m_pressed = false;
      changed = true;
    }
    if (!held && m_hot) {
      m_hot = false;
      changed = true;
    }
    // The capture is kept while a mouse button, Shift or Ctrl is down; during a drag this lets the
    // release outside still arrive here.
    if (HoldsCapture() && flags == 0) {
      ReleaseCapture();
      m_capture = false;
      changed = true;
    }
  }
  if (changed) RepaintNow();
  CButton::OnMouseMove(flags, point);
}

void CHoverButton::OnLButtonDown(UINT flags, CPoint point) {
  m_pressed = m_down = m_hot = true;
  if (!HoldsCapture()) {
    SetCapture();
    m_capture = true;
  }
  RepaintNow();
  CButton::OnLButtonDown(flags, point);
}

// Windows reports the second press of a quick pair as a double click. Treating it as a press sets
// m_down, so its release counts as a second click and toggles a check button back.
void CHoverButton::OnLButtonDblClk(UINT flags, CPoint point) { OnLButtonDown(flags, point); }

void CHoverButton::OnLButtonUp(UINT, CPoint point) {
  CRect client;
  GetClientRect(&client);
  const bool inside = client.PtInRect(point) != FALSE;
  // Saved before the flags are cleared, since both the toggle and the click below depend on it.
  const bool wasDown = m_down;
  m_pressed = m_down = m_hot = false;
  // Toggled before the redraw and the notice, so the new state is painted and the parent already
  // reads it from IsToggled when BN_CLICKED arrives.
  if (m_checkable && inside && wasDown) m_toggled = !m_toggled;
  RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
  if (HoldsCapture()) ReleaseCapture();
  m_capture = false;
  // Only a press that began on the button is a click.
  if (inside && wasDown) {
    // The base handler is not called for the release, so the notice is sent by hand. The parent's
    // handler runs inside SendMessage, and no member is used after it.
    if (CWnd* parent = GetParent())
      parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), BN_CLICKED),
                          reinterpret_cast<LPARAM>(m_hWnd));
  }
}

void CHoverButton::OnKillFocus(CWnd* newWnd) {
  CButton::OnKillFocus(newWnd);
  LetGo();
  RepaintNow();
}

void CHoverButton::OnCancelMode() {
  const bool held = HoldsCapture();  // the default handling may release it
  CButton::OnCancelMode();
  if (!held) return;
  LetGo();
  RepaintNow();
}

// The capture taken from the button (its window disabled under a modal dialog, another
// window taking the mouse): it is no longer under the mouse as far as it knows.
void CHoverButton::OnCaptureChanged(CWnd* wnd) {
  // m_capture is cleared before the synchronous repaint. When OnLButtonUp releases the capture,
  // the other flags are already false and no second repaint follows.
  if (m_capture && wnd != this) {
    m_capture = false;
    if (m_hot || m_pressed || m_down) {
      m_pressed = m_down = m_hot = false;
      RepaintNow();
    }
  }
  CButton::OnCaptureChanged(wnd);
}

void CHoverButton::OnEnable(BOOL enable) {
  if (!enable) LetGo();
  CButton::OnEnable(enable);
}

LRESULT CHoverButton::OnSetCheck(WPARAM wParam, LPARAM lParam) {
  // BST_INDETERMINATE counts as toggled too. On a button that is not checkable the flag is stored,
  // but StateOf ignores it.
  m_toggled = wParam != BST_UNCHECKED;
  RepaintNow();
  return DefWindowProc(BM_SETCHECK, wParam, lParam);
}

void CHoverButton::DrawPlain(LPDRAWITEMSTRUCT item) {
  HDC dc = item->hDC;
  CRect client;
  GetClientRect(&client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  DrawButtonFace(dc, StateOf(*item, true), item->rcItem, (item->itemState & ODS_FOCUS) != 0);
  CString text;
  GetWindowText(text);
  // Without text the face alone is drawn; CColorButton relies on this after emptying its text.
  if (text.IsEmpty()) return;
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, ParentFont(*this));
  RECT measure = client;
  DrawText(dc, text, text.GetLength(), &measure, DT_SINGLELINE | DT_CALCRECT);
  RECT box = client;
  DrawText(dc, text, text.GetLength(), &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
}

void CHoverButton::DrawItem(LPDRAWITEMSTRUCT item) { DrawPlain(item); }

// ---- CPngButton -----------------------------------------------------------------------

CErrorResult CPngButton::LoadImage(UINT resourceId) {
  CErrorResult result = LoadPngResource(&m_image, resourceId);
  // Applies a size request made earlier, when there was no picture or window to size from.
  if (m_hWnd && result.GetCode() == 0 && m_autoSize) SetAutoSize(true);
  return result;
}

void CPngButton::SetAutoSize(bool on) {
  // The wish is stored even when nothing can be resized yet, and LoadImage acts on it later. With
  // the default margins of 4, a 32 x 32 picture gives a 36 x 36 button.
  m_autoSize = on;
  if (!on || !m_hWnd || !m_image.IsValid() || m_image.GetWidth() <= 0 || m_image.GetHeight() <= 0) return;
  SetWindowPos(nullptr, 0, 0, m_image.GetWidth() + m_marginX, m_image.GetHeight() + m_marginY,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

// Normal and disabled states get at most a frame, and that just with focus; the others also get a
// vertical gradient inside the one-pixel frame.
void CPngButton::DrawHotFrame(HDC dc, int state, const RECT& rect, bool focus) {
  const COLORREF dark = RGB(63, 93, 56), light = RGB(135, 176, 126);
  if (state == kButtonStateNormal && focus) gk::controls::FrameColour(dc, rect, light);
  else if (state == kButtonStateHot || state == kButtonStatePressed || state == kButtonStateDefault) gk::controls::FrameColour(dc, rect, dark);
  else if (state == kButtonStateDisabled && focus) gk::controls::FrameColour(dc, rect, dark);
  COLORREF top, bottom;
  if (state == kButtonStateHot) {
    top = RGB(255, 244, 204);
    bottom = RGB(255, 208, 145);
  } else if (state == kButtonStatePressed || state == kButtonStateDefault) {
    top = RGB(255, 145, 78);
    bottom = RGB(255, 211, 142);
  } else {
    return;
  }
  const RECT in{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  const int h = in.bottom - in.top;
  if (h <= 0 || in.right <= in.left) return;
  // Multiplies before dividing to keep precision. For the hot blue channel, 204 to 145 over 10
  // rows, row 5 gives 204 - 29 = 175 and row 9 gives 151, so the bottom colour itself is not quite
  // reached.
  auto channel = [h](int a, int b, int i) { return a + i * (b - a) / h; };
  for (int i = 0; i < h; ++i) {
    const COLORREF c = RGB(channel(GetRValue(top), GetRValue(bottom), i), channel(GetGValue(top), GetGValue(bottom), i),
                           channel(GetBValue(top), GetBValue(bottom), i));
    gk::controls::FillColour(dc, RECT{in.left, in.top + i, in.right, in.top + i + 1}, c);
  }
}

void CPngButton::DrawPicture(HDC dc, int state, const RECT& client) {
  // Works on the bitmap selected into `dc`, so the caller must pass a memory DC that already holds
  // the background; the blended result is written back to it at the end.
  HBITMAP bitmap = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
  CRasterImage target;
  if (LoadImageFromBitmapHandle(bitmap, nullptr, &target).GetCode() != 0) return;
  const bool pressed = state == kButtonStatePressed;
  int x = (client.right - client.left - m_image.GetWidth()) / 2;
  int y = (client.bottom - client.top - m_image.GetHeight()) / 2;
  // The pressed picture moves one pixel right and down, before clipping, so both rectangles below
  // follow the shift.
  if (pressed) ++x, ++y;
  // The part of the picture that lands on the button.
  RECT dest{std::max(0, x), std::max(0, y), std::min(target.GetWidth(), x + m_image.GetWidth()),
            std::min(target.GetHeight(), y + m_image.GetHeight())};
  if (dest.right <= dest.left || dest.bottom <= dest.top) return;
  // The same rectangle in picture coordinates. A picture 40 wide on a button 36 wide gives x = -2,
  // so target columns 0 to 36 take source columns 2 to 38.
  RECT source{dest.left - x, dest.top - y, dest.right - x, dest.bottom - y};
  CBlendOperation blend(0);
  if (pressed) {
    blend.mode = 7;
    blend.opacity = 255;
  } else if (state != kButtonStateDisabled) {
    blend.opacity = state == kButtonStateHot ? 255 : 200;
  } else {
    blend.mode = 20;
    blend.opacity = 100;
  }
  RunRowOperation(blend, target, m_image, &dest, &source, nullptr);
  target.StretchToDC(dc, 0, 0).GetCode();
}

void CPngButton::DrawItem(LPDRAWITEMSTRUCT item) {
  // Passes false, so focus does not give the default state here; a focused button at rest gets the
  // light frame instead.
  const int state = StateOf(*item, false);
  const bool focus = (item->itemState & ODS_FOCUS) != 0;
  if (!m_image.IsValid() || m_image.GetWidth() <= 0 || m_image.GetHeight() <= 0) {
    DrawPlain(item);
    return;
  }
  CRect client;
  GetClientRect(&client);
  HDC memory = CreateCompatibleDC(item->hDC);
  // Made from the item's DC, because a fresh memory DC holds a monochrome bitmap and would yield
  // another one.
  HBITMAP bitmap = CreateCompatibleBitmap(item->hDC, client.Width(), client.Height());
  HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  // The parent's background where the button stands.
  if (CWnd* parent = GetParent()) {
    CRect placed;
    GetWindowRect(&placed);
    parent->ScreenToClient(&placed);
    // The parent paints in its own client coordinates. For a button at (100, 40) the origin moves
    // to (-100, -40), so the parent's point (100, 40) lands on the bitmap's (0, 0); the origin is
    // reset before the button draws itself.
    SetViewportOrgEx(memory, -placed.left, -placed.top, nullptr);
    parent->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory));
    SetViewportOrgEx(memory, 0, 0, nullptr);
  }
  DrawHotFrame(memory, state, item->rcItem, focus);
  DrawPicture(memory, state, client);
  BitBlt(item->hDC, 0, 0, client.Width(), client.Height(), memory, 0, 0, SRCCOPY);
  // The bitmap must be deselected before it can be deleted.
  SelectObject(memory, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

// ---- CColorButton ---------------------------------------------------------------------

void CColorButton::SetColor(COLORREF colour) {
  m_color = colour;
  if (m_hWnd) RepaintNow();
}

void CColorButton::DrawItem(LPDRAWITEMSTRUCT item) {
  // The swatch says it all: a text from the template is dropped.
  if (GetWindowTextLength() > 0) SetWindowText("");
  DrawPlain(item);
  HDC dc = item->hDC;
  CRect client;
  GetClientRect(&client);
  // The wider right margin leaves room for the divider and glyph. A 60 x 22 client gives a swatch
  // from (6, 5) to (44, 17), the divider at x 47 and the glyph between x 50 and 54.
  const RECT swatch{client.left + 6, client.top + 5, client.right - 16, client.bottom - 5};
  const bool disabled = (item->itemState & ODS_DISABLED) != 0;
  const COLORREF outline = disabled ? GetSysColor(COLOR_BTNHIGHLIGHT) : RGB(0, 0, 0);
  if (swatch.right > swatch.left && swatch.bottom > swatch.top) {
    // A disabled button shows an empty frame; m_color itself is kept.
    if (!disabled) gk::controls::FillColour(dc, swatch, m_color);
    gk::controls::FrameColour(dc, swatch, outline);
  }
  const int edgeX = swatch.right + 3;
  RECT edge{edgeX, swatch.top, edgeX + 2, swatch.bottom};
  DrawEdge(dc, &edge, EDGE_ETCHED, BF_LEFT);
  const int y = (swatch.top + swatch.bottom) / 2;
  const POINT glyph[] = {{edgeX + 3, y - 1}, {edgeX + 7, y - 1}, {edgeX + 5, y + 1}, {edgeX + 3, y - 1}};
  Polyline(dc, glyph, 4, outline);
  // Fills the one pixel the small triangle's outline leaves open.
  SetPixel(dc, edgeX + 5, y, outline);
}

// ---- CDropDownButton ------------------------------------------------------------------

void CDropDownButton::DrawItem(LPDRAWITEMSTRUCT item) {
  HDC dc = item->hDC;
  const RECT& r = item->rcItem;
  const int state = StateOf(*item, true);
  const bool disabled = (item->itemState & ODS_DISABLED) != 0;
  const bool focus = (item->itemState & ODS_FOCUS) != 0;
  const int arrowWidth = GetSystemMetrics(SM_CXHSCROLL);
  // With r 100 x 22 and a 17-pixel arrow, this is (82, 1) to (99, 21); the text box below ends at
  // 82, so long text is cut off before the arrow.
  RECT arrow{r.right - 1 - arrowWidth, r.top + 1, r.right - 1, r.bottom - 1};
  // When no themed part could be drawn, the field and its sunken border are painted by hand.
  if (!DrawThemedPart(dc, "EDIT", 1, 1, r)) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    DrawFrame3d(dc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    DrawFrame3d(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, COLOR_3DDKSHADOW, COLOR_BTNFACE);
  }
  const bool highlighted = focus && !disabled;
  if (highlighted) {
    RECT field{3, 3, r.right - arrowWidth - 2, (r.bottom - r.top) - 3};
    RECT inside{field.left + 1, field.top + 1, field.right - 1, field.bottom - 1};
    FillRect(dc, &inside, GetSysColorBrush(COLOR_HIGHLIGHT));
    DrawFocusRect(dc, &field);
  }
  CString text;
  GetWindowText(text);
  if (!text.IsEmpty()) {
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, ParentFont(*this));
    const COLORREF old = SetTextColor(
        dc, GetSysColor(disabled ? COLOR_GRAYTEXT : highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
    RECT box{r.left + 4, r.top, arrow.left, r.bottom};
    DrawText(dc, text, text.GetLength(), &box, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    SetTextColor(dc, old);
    SelectObject(dc, oldFont);
    SetBkMode(dc, oldMode);
  }
  // Without visual styles the arrow shrinks by a pixel on each side to stay inside the two-pixel
  // border drawn above.
  if (!VisualStylesInUse()) InflateRect(&arrow, -1, -1);
  DrawComboDropArrow(dc, state, arrow);
}
