/*
 * Lets the user set one integer by typing, with the arrow keys or the spin, on a drop-down slider
 * or by dragging a bar. All these ways lead to SetPosWide, which limits the number, brings text,
 * spin and bar into line and tells the parent. The edit, the button and the popup reach the
 * container through window messages: NEM_SETPOS for a new number, NEM_SHOWPOPUP to open the
 * slider, NEM_POPUPSTATECHANGE when it opens or closes. While a drag runs, m_tracking holds the
 * parent's notification back. Popup and bar both end a drag by losing the mouse capture, so the
 * closing work sits in their OnCaptureChanged.
 */
#include "controls/NumericEditCtrl.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/VisualStyles.h"
#include "platform/controls/button.h"
#include "platform/controls/edit.h"
#include "platform/controls/updown.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawdefs.h"
#include "platform/gdi/edges.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"
#include "platform/user/framelook.h"
#include "platform/user/input.h"
#include "platform/user/resimages.h"
#include "platform/user/screen.h"

namespace {

// Ids of the parts inside the container. The edit has none here because OnCreate gives it the
// container's own id.
constexpr int kButtonId = 1;
constexpr int kSpinId = 3;
constexpr int kBarHeight = 4;
// In pixels. Open also uses it as the limit for how far the popup is shifted to the left.
constexpr int kPopupWidth = 200;
constexpr COLORREF kOutOfRangeColour = RGB(255, 127, 128);

// A SetPos runs on this thread (its notification included).
thread_local bool t_inSetPos = false;

// The number at the start of `text`, as atoi reads it, but in 64 bits and limited
// instead of overflowing.
long long ReadWide(const char* text) {
  errno = 0;
  // Reading stops at the first character that does not fit: "12-3" gives 12, "--5" gives 0. Past
  // 64 bits strtoll answers its lowest or highest value.
  return std::strtoll(text, nullptr, 10);
}

// Limits to the int range: "3000000000" gives 2147483647.
int ReadNumber(const char* text) {
  return static_cast<int>(std::clamp<long long>(ReadWide(text), INT32_MIN, INT32_MAX));
}

// An empty field or a lone '-' reads as 0, so it cannot be told apart from a typed 0 here.
int EditNumber(const CWnd& edit) {
  char text[64] = {0};
  edit.GetWindowText(text, sizeof text);
  return ReadNumber(text);
}

// A double turned into an int only when it is a number; limited to [lo, hi].
int ToInt(double v, int lo, int hi) {
  // The limits are compared as doubles before the cast, because casting a double that does not fit
  // into an int is undefined. What lies between is cut toward zero, so callers that want rounding
  // add 0.5 first.
  if (!std::isfinite(v)) return lo;
  if (v <= lo) return lo;
  if (v >= hi) return hi;
  return static_cast<int>(v);
}

// A count of steps from a double: 0 for anything that is not a number, at most `most`.
long long ToSteps(double v, long long most) {
  if (!std::isfinite(v) || v <= 0) return 0;
  // Compared before the cast for the same reason as in ToInt.
  if (v >= static_cast<double>(most)) return most;
  return static_cast<long long>(v);
}

// Pixels per step of the range over `width` pixels; 0 for a range without width.
double ScaleOf(int width, int minimum, int maximum) {
  // Subtracted as doubles, since a range from the lowest to the highest int would overflow an int.
  // 196 pixels over 0 to 100 give 1.96 pixels per step.
  const double steps = static_cast<double>(maximum) - static_cast<double>(minimum);
  if (!(steps > 0) || width <= 0) return 0;
  return width / steps;
}

void Fill(HDC dc, const RECT& r, int colourIndex) {
  // The brush belongs to the system, so it is not deleted, unlike the one made in FillPosition.
  if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, GetSysColorBrush(colourIndex));
}

// The part of the bar and of the slider up to the position: the caption colour of the
// classic look; with visual styles drawn, the accent colour (the flat look's captions
// are light and would not show it).
void FillPosition(HDC dc, const RECT& r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  const bool themed = VisualStylesInUse() && !gk::user::ClassicLook();
  HBRUSH brush = CreateSolidBrush(themed ? gk::user::AccentColour() : GetSysColor(COLOR_ACTIVECAPTION));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

}  // namespace

// ---- CNeEdit --------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CNeEdit, CEdit)

BEGIN_MESSAGE_MAP(CNeEdit, CEdit)
  ON_WM_NCDESTROY()
  ON_WM_CHAR()
  ON_WM_KEYDOWN()
  ON_CONTROL_REFLECT(EN_CHANGE, OnTextChange)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CNeEdit::CNeEdit() : m_brush(CreateSolidBrush(kOutOfRangeColour)) {}

CNeEdit::~CNeEdit() {
  // The window goes first, as it may still paint with the brush.
  if (m_hWnd) DestroyWindow();
  if (m_brush) DeleteObject(m_brush);
}

void CNeEdit::OnNcDestroy() {
  m_outOfRange = false;  // a field made again starts untinted
  CEdit::OnNcDestroy();
}

void CNeEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
  // The editing keys that come as characters (select all, copy, paste, cut, undo)
  // insert nothing themselves and stay with the edit; a pasted text is read like a
  // typed one.
  const bool editingKey = ch == 0x01 || ch == 0x03 || ch == 0x16 || ch == 0x18 || ch == 0x1A;
  if ((ch >= '0' && ch <= '9') || ch == '\b' || ch == '-' || editingKey) {
    CEdit::OnChar(ch, repeat, flags);
    return;
  }
  // The character is dropped here: the base class does not get it, so the text stays as it was.
  MessageBeep(0);
}

void CNeEdit::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  if (ch == VK_UP || ch == VK_DOWN) {
    // Up and down step the position in the container's OnKeyDown instead of moving the caret.
    // Repeat count and flags are packed into lParam again, as WM_KEYDOWN carries them.
    if (CWnd* container = GetParent())
      container->SendMessage(WM_KEYDOWN, ch, MAKELPARAM(static_cast<WORD>(repeat), static_cast<WORD>(flags)));
    return;
  }
  CEdit::OnKeyDown(ch, repeat, flags);
}

// Runs for typed and for programmed text alike. It asks the container for the range, sets the
// tint, then offers the number as the new position. With a range of 0 to 100, typing 150 tints the
// field and puts the position at 100, while the text stays 150.
void CNeEdit::OnTextChange() {
  char text[64] = {0};
  GetWindowText(text, sizeof text);
  // Half-typed input: on the way to "-5" the field holds "-". Position and tint stay as they are
  // until there is a number.
  if (text[0] == '\0' || std::strcmp(text, "-") == 0) return;
  // Read wide, so that a number past the int range still counts as out of range.
  const long long value = ReadWide(text);
  CWnd* container = GetParent();
  if (!container) return;
  int minimum = 0, maximum = 0;
  container->SendMessage(NEM_GETRANGE, reinterpret_cast<WPARAM>(&minimum), reinterpret_cast<LPARAM>(&maximum));
  // The container answers its maximum as it was set, which may lie below the minimum; this gives
  // the same limit as its Top().
  const int top = std::max(minimum, maximum);
  const bool out = value < minimum || value > top;
  // Repainted only when the tint changes, not at each key.
  if (out != m_outOfRange) {
    m_outOfRange = out;
    Invalidate(TRUE);
  }
  container->SendMessage(NEM_SETPOS, 0, static_cast<LPARAM>(value));
}

HBRUSH CNeEdit::CtlColor(CDC* dc, UINT) {
  if (!m_outOfRange) return nullptr;
  // Without this the text would paint its own background over the tint. The brush stays with this
  // object, which hands it out again at each paint.
  SetBkMode(dc->GetSafeHdc(), TRANSPARENT);
  return m_brush;
}

// ---- CNeButton ------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CNeButton, CButton)

BEGIN_MESSAGE_MAP(CNeButton, CButton)
  ON_WM_NCDESTROY()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_MESSAGE(BM_SETSTYLE, OnSetStyle)
END_MESSAGE_MAP()

CNeButton::CNeButton() { EnableVisualStyles(true); }

void CNeButton::OnNcDestroy() {
  // The container makes its button again when it is made again itself, and a flag left over would
  // show a hot or pressed button.
  m_capture = m_pressed = m_hot = false;
  CButton::OnNcDestroy();
}

LRESULT CNeButton::OnSetStyle(WPARAM wParam, LPARAM lParam) {
  // Never a default button: a push-button kind asked for keeps the button's own
  // (owner-drawn) kind, where clearing bit 0 alone would make an owner-drawn kind
  // (0xB) a push box (0xA) and a default one a plain text button.
  const WPARAM kind = wParam & BS_TYPEMASK;
  if (kind == BS_DEFPUSHBUTTON || kind == BS_PUSHBUTTON)
    wParam = (wParam & ~static_cast<WPARAM>(BS_TYPEMASK)) | (GetStyle() & BS_TYPEMASK);
  return DefWindowProc(BM_SETSTYLE, wParam, lParam);
}

void CNeButton::OnMouseMove(UINT flags, CPoint point) {
  if (VisualStylesInUse()) {
    CRect client;
    GetClientRect(&client);
    const bool inside = client.PtInRect(point) != FALSE;
    if (inside && !m_hot) {
      m_hot = true;
      // With the capture, moves outside the button arrive here too, and that is how leaving it is
      // noticed.
      SetCapture();
      m_capture = true;
      Invalidate(TRUE);
    } else if (!inside && m_hot) {
      m_hot = false;
      // Asked first, so that a capture which another window has taken since is left alone.
      if (m_capture && GetCapture() == this) ReleaseCapture();
      m_capture = false;
      Invalidate(TRUE);
    }
  }
  CButton::OnMouseMove(flags, point);
}

// Opens the popup and then keeps the button looking pressed until the container sends BM_SETSTATE
// with FALSE as the popup closes. The base class is not called: a button's own press handling
// takes the mouse capture, and the popup closes when it loses that.
void CNeButton::OnLButtonDown(UINT, CPoint) {
  m_hot = false;
  // The hover capture has to go before the popup takes its own.
  if (m_capture && GetCapture() == this) ReleaseCapture();
  m_capture = false;
  m_pressed = true;
  if (CWnd* container = GetParent()) container->SendMessage(NEM_SHOWPOPUP);
  // The window may have been destroyed while the message was handled.
  if (!m_hWnd) return;
  SendMessage(BM_SETSTATE, TRUE);
  Invalidate(FALSE);
  // Paints at once, while m_pressed is still set; later paints get the pressed look from the state
  // set by BM_SETSTATE.
  UpdateWindow();
  m_pressed = false;
}

// The second press of a quick pair arrives as a double click and counts as a plain press.
void CNeButton::OnLButtonDblClk(UINT flags, CPoint point) { OnLButtonDown(flags, point); }

void CNeButton::DrawItem(LPDRAWITEMSTRUCT item) {
  int state = kButtonStateNormal;
  // Hot wins over pressed, which is why OnLButtonDown clears m_hot before it paints.
  if (m_hot) state = kButtonStateHot;
  else if (m_pressed || (item->itemState & ODS_SELECTED)) state = kButtonStatePressed;
  else if (item->itemState & ODS_DISABLED) state = kButtonStateDisabled;
  DrawComboDropArrow(item->hDC, state, item->rcItem);
}

// ---- CNeTrackPopup --------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CNeTrackPopup, CWnd)

BEGIN_MESSAGE_MAP(CNeTrackPopup, CWnd)
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_CAPTURECHANGED()
  ON_WM_MOUSEACTIVATE()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CNeTrackPopup* CNeTrackPopup::Open(CWnd* owner, int x, int y, int minimum, int maximum, int position) {
  if (!owner || !owner->m_hWnd) return nullptr;
  auto* popup = new CNeTrackPopup;
  // Range and owner are set before the window is made, because OnSize already works out the scale
  // from the range during creation.
  popup->m_minimum = minimum;
  popup->m_maximum = std::max(minimum, maximum);
  popup->m_position = position;
  popup->m_owner = owner->m_hWnd;
  LPCTSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, LoadCursor(nullptr, IDC_SIZEWE));
  if (!popup->CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, cls, "", WS_POPUP | WS_VISIBLE, x, y, kPopupWidth,
                       GetSystemMetrics(SM_CYHSCROLL), owner->m_hWnd, nullptr)) {
    delete popup;
    return nullptr;
  }
  // The position lies under the cursor.
  const int shift = ToInt((static_cast<double>(position) - minimum) * popup->m_scale + 0.5, 0, kPopupWidth);
  // The shift needs the scale, which exists only once the window has its size. In a range of 0 to
  // 100 the scale is 1.96, so position 50 moves the popup 98 pixels to the left of the cursor.
  popup->SetWindowPos(nullptr, x - shift, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::SendMessage(popup->m_owner, NEM_POPUPSTATECHANGE, 0, 0);
  // From here moves and the button release reach the popup even when the cursor is outside it.
  // Losing this capture closes it.
  popup->SetCapture();
  return popup;
}

// The object ends with its window, so a pointer from Open is dead after the window is destroyed.
void CNeTrackPopup::PostNcDestroy() { delete this; }

void CNeTrackPopup::OnDestroy() {
  // Also when destroyed with its owner: the capture goes, nothing is told.
  m_closing = true;
  // ReleaseCapture calls OnCaptureChanged before it returns; m_closing, already set, makes that
  // call do nothing.
  if (GetCapture() == this) ReleaseCapture();
  CWnd::OnDestroy();
}

void CNeTrackPopup::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // The 4 pixels are the frame, 2 on each side, which OnPaint leaves around the slider.
  m_scale = ScaleOf(cx - 4, m_minimum, m_maximum);
}

// A click on the slider does not take the activation away from the dialog.
int CNeTrackPopup::OnMouseActivate(CWnd*, UINT, UINT) { return MA_NOACTIVATE; }

// OnPaint covers the whole client area from a bitmap, so erasing first would only flicker.
BOOL CNeTrackPopup::OnEraseBkgnd(CDC*) { return TRUE; }

void CNeTrackPopup::OnMouseMove(UINT flags, CPoint point) {
  CRect client;
  GetClientRect(&client);
  const int x = std::clamp<int>(point.x, 0, std::max<int>(0, client.Width() - 4));
  // In 64 bits, because the width of a full int range does not fit into an int.
  const long long span = static_cast<long long>(m_maximum) - m_minimum;
  // Rounds to the nearest step: in a range of 0 to 10 the scale is 19.6, so x = 50 gives 2.55 +
  // 0.5, cut to 3. A range without width has scale 0 and stays at the minimum.
  const int position = static_cast<int>(m_minimum + (m_scale > 0 ? ToSteps(x / m_scale + 0.5, span) : 0));
  if (position != m_position) {
    m_position = position;
    Invalidate(FALSE);
  }
  ::SendMessage(m_owner, NEM_SETPOS, 0, static_cast<LPARAM>(m_position));
  CWnd::OnMouseMove(flags, point);
}

void CNeTrackPopup::OnLButtonUp(UINT, CPoint) {
  // Letting the capture go runs OnCaptureChanged, which destroys the window and with it this
  // object, so nothing may use a member after this line.
  if (GetCapture() == this) ReleaseCapture();
}

void CNeTrackPopup::OnCaptureChanged(CWnd* wnd) {
  // Nothing to do when the popup itself gets the capture, or when it is already being destroyed.
  if (wnd == this || m_closing) return;
  m_closing = true;
  // Copied to a local because the member is gone after DestroyWindow, and the owner is told only
  // once the popup no longer exists.
  HWND owner = m_owner;
  DestroyWindow();  // deletes this object
  if (IsWindow(owner)) ::SendMessage(owner, NEM_POPUPSTATECHANGE, 1, 0);
}

void CNeTrackPopup::OnPaint() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(m_hWnd, &ps);
  CRect client;
  GetClientRect(&client);
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, client.Width(), client.Height());
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT frame = client;
  DrawFrameControl(memory, &frame, DFC_SCROLL, DFCS_FLAT);
  const RECT inside{2, 2, client.Width() - 2, client.Height() - 2};
  // Position 50 of 0 to 100 fills 98 of the 196 pixels.
  const int filled = ToInt((static_cast<double>(m_position) - m_minimum) * m_scale, 0, inside.right - inside.left);
  FillPosition(memory, RECT{inside.left, inside.top, inside.left + filled, inside.bottom});
  Fill(memory, RECT{inside.left + filled, inside.top, inside.right, inside.bottom}, COLOR_BTNFACE);
  // The thumb is 4 pixels wide, centred on the end of the filled part; at the minimum it reaches
  // over the left frame, from x = 0 to 4.
  RECT thumb{inside.left + filled - 2, inside.top, inside.left + filled + 2, inside.bottom};
  Fill(memory, thumb, COLOR_BTNFACE);
  DrawEdge(memory, &thumb, EDGE_RAISED, BF_RECT);
  BitBlt(dc, 0, 0, client.Width(), client.Height(), memory, 0, 0, SRCCOPY);
  // A bitmap still selected into a device context cannot be deleted, so the old one goes back
  // first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  EndPaint(m_hWnd, &ps);
}

// ---- CNumericEditCtrl -----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNumericEditCtrl, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_WM_STYLECHANGED()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SETFOCUS()
  ON_WM_ENABLE()
  ON_WM_KEYDOWN()
  ON_MESSAGE(WM_VSCROLL, OnSpinScroll)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_CAPTURECHANGED()
  ON_REGISTERED_MESSAGE(NEM_GETPOS, OnGetPos)
  ON_REGISTERED_MESSAGE(NEM_SETPOS, OnSetPosMessage)
  ON_REGISTERED_MESSAGE(NEM_GETRANGE, OnGetRange)
  ON_REGISTERED_MESSAGE(NEM_SETRANGE, OnSetRange)
  ON_REGISTERED_MESSAGE(NEM_GETREADONLY, OnGetReadOnly)
  ON_REGISTERED_MESSAGE(NEM_SETREADONLY, OnSetReadOnly)
  ON_REGISTERED_MESSAGE(NEM_SHOWPOPUP, OnShowPopup)
  ON_REGISTERED_MESSAGE(NEM_POPUPSTATECHANGE, OnPopupStateChange)
END_MESSAGE_MAP()

CNumericEditCtrl::~CNumericEditCtrl() {
  // Done here while the parts are still alive as members: OnDestroy closes an open slider, and the
  // child windows go with this one.
  if (m_hWnd) DestroyWindow();
}

bool CNumericEditCtrl::CreateFromDlgItem(UINT id, CWnd* parent, int minimum, int maximum, int position,
                                         DWORD style) {
  if (!parent || !parent->m_hWnd) return false;
  HWND placeholder = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
  if (!placeholder) return false;
  RECT r{};
  ::GetWindowRect(placeholder, &r);
  // The placeholder's place comes in screen coordinates, but a child window is placed in those of
  // its parent.
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  ::ScreenToClient(parent->m_hWnd, &corners[0]);
  ::ScreenToClient(parent->m_hWnd, &corners[1]);
  const RECT rect{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  // Tab order follows the order of the sibling windows, so the one before is noted while the
  // placeholder still exists. Without one, the new control goes to the front.
  HWND before = ::GetWindow(placeholder, GW_HWNDPREV);
  // The window with that id may be this control itself, made before.
  if (placeholder == m_hWnd) DestroyWindow();
  else ::DestroyWindow(placeholder);
  if (!Create(style ? style : NES_DEFAULT, rect, parent, id)) return false;
  ::SetWindowPos(m_hWnd, before ? before : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Range before position: against the default range of 0 to 100, a position of 500 would be cut
  // to 100.
  SetRange(minimum, maximum);
  SetPos(position, false);
  return true;
}

bool CNumericEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  LPCTSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, LoadCursor(nullptr, IDC_ARROW));
  return CreateEx(0, cls, "", style | WS_CHILD, rect, parent, id) != FALSE;
}

int CNumericEditCtrl::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  m_tracking = m_barDragging = false;
  const RECT none{0, 0, 0, 0};
  // The parts are made without size; Layout places them when the container gets its WM_SIZE.
  m_button.Create("", WS_CHILD | WS_VISIBLE | BS_VCENTER | BS_CENTER | BS_OWNERDRAW, none, this, kButtonId);
  // A control made again shows the range and position it kept.
  char text[16];
  std::snprintf(text, sizeof text, "%d", m_position);
  m_edit.Create(WS_CHILD | WS_VISIBLE, none, this, static_cast<UINT>(GetDlgCtrlID()));
  // The edit's change handler sends this same number back as NEM_SETPOS, which ends at once
  // because it equals m_position.
  m_edit.SetWindowText(text);
  m_spin.Create(WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS, none, this, kSpinId);
  // Range before position, since an up-down control limits its position to the range it has.
  m_spin.SetRange32(m_minimum, Top());
  m_spin.SetPos32(m_position);
  if (CWnd* parent = GetParent()) m_edit.SendMessage(WM_SETFONT, parent->SendMessage(WM_GETFONT), FALSE);
  return 0;
}

void CNumericEditCtrl::OnDestroy() {
  // An open slider goes with the control.
  if (IsWindow(m_popup)) ::DestroyWindow(m_popup);
  // The popup marks itself as closing in its own OnDestroy and sends no NEM_POPUPSTATECHANGE, so
  // the handle is cleared here.
  m_popup = nullptr;
  if (GetCapture() == this) ReleaseCapture();
  m_barDragging = m_tracking = false;
  CWnd::OnDestroy();
}

// Shares out the area inside a one-pixel border from right to left: button, spin, then the edit
// with what is left. With a part width of 11, a control 100 wide has the button from 88 to 99, the
// spin from 77 to 89 and the edit from 2 to 77.
void CNumericEditCtrl::Layout() {
  CRect client;
  GetClientRect(&client);
  const DWORD style = GetStyle();
  const RECT inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  // Two thirds of the system's scroll bar arrow width: 17 gives 11.
  const int w = 2 * GetSystemMetrics(SM_CXHSCROLL) / 3;
  const int parts = std::max<int>(0, (inner.bottom - inner.top) - ((style & NES_BAR) ? kBarHeight : 0));
  int right = inner.right;
  if (m_button.m_hWnd) {
    if (style & NES_POPUP) {
      m_button.MoveWindow(right - w, inner.top, w, parts);
      right -= w;
    } else {
      // A part whose style bit is off shrinks to nothing but stays alive, so a later style change
      // can bring it back.
      m_button.MoveWindow(0, 0, 0, 0);
    }
  }
  if (m_spin.m_hWnd) {
    if (style & NES_SPIN) {
      // One pixel wider than its share, so it overlaps the button's left edge.
      m_spin.MoveWindow(right - w, inner.top, w + 1, parts);
      right -= w;
    } else {
      m_spin.MoveWindow(0, 0, 0, 0);
    }
  }
  m_barRect = RECT{inner.left, inner.bottom - kBarHeight, inner.right, inner.bottom};
  if (m_edit.m_hWnd) m_edit.MoveWindow(inner.left + 1, inner.top + 1, std::max(0, right - inner.left - 1), parts - 1);
  UpdateScale();
}

// Has to run after each change of the bar's width or of the range; painting and dragging both rely
// on the scale.
void CNumericEditCtrl::UpdateScale() {
  m_barScale = ScaleOf(m_barRect.right - m_barRect.left, m_minimum, Top());
}

void CNumericEditCtrl::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  Layout();
}

// The container's style bits can be switched while it is shown; the parts are then laid out anew.
void CNumericEditCtrl::OnStyleChanged(int styleType, LPSTYLESTRUCT style) {
  CWnd::OnStyleChanged(styleType, style);
  if (styleType == GWL_STYLE) {
    Layout();
    Invalidate(TRUE);
  }
}

BOOL CNumericEditCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CNumericEditCtrl::OnPaint() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(m_hWnd, &ps);
  CRect client;
  GetClientRect(&client);
  if (!DrawThemedPart(dc, "EDIT", 1, 1, client)) {
    Fill(dc, client, COLOR_WINDOW);
    DrawFrame3d(dc, client, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    DrawFrame3d(dc, RECT{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1}, COLOR_3DDKSHADOW,
                COLOR_BTNFACE);
  }
  if (GetStyle() & NES_BAR) {
    const int width = m_barRect.right - m_barRect.left;
    // Rounded to the nearest pixel and kept within the bar.
    const int filled = ToInt((static_cast<double>(m_position) - m_minimum) * m_barScale + 0.5, 0, width);
    FillPosition(dc, RECT{m_barRect.left, m_barRect.top, m_barRect.left + filled, m_barRect.bottom});
    Fill(dc, RECT{m_barRect.left + filled, m_barRect.top, m_barRect.right, m_barRect.bottom}, COLOR_BTNFACE);
  }
  EndPaint(m_hWnd, &ps);
}

// Writes the number and puts the caret behind it. The text change runs the edit's OnTextChange,
// which also renews the tint, so a number set by spin or slider clears the tint of a bad typed
// one.
void CNumericEditCtrl::ShowNumber(int value) {
  if (!m_edit.m_hWnd) return;
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  m_edit.SetWindowText(text);
  const int length = static_cast<int>(std::strlen(text));
  m_edit.SetSel(length, length);
  m_edit.SendMessage(EM_SCROLLCARET);
}

void CNumericEditCtrl::SetPos(int value, bool notify) { SetPosWide(value, notify); }

void CNumericEditCtrl::SetPosWide(long long value, bool notify) {
  // The flag stops the echo: ShowNumber changes the text, the edit answers with NEM_SETPOS, and
  // that call ends here. A number equal to the position also ends here, so the parent is not told
  // again.
  if (t_inSetPos || value == m_position) return;
  t_inSetPos = true;
  const int top = Top();
  const bool out = value < m_minimum || value > top;
  // A number outside still moves the position to the nearest limit, but the text and the parent
  // are left alone.
  m_position = static_cast<int>(std::clamp<long long>(value, m_minimum, top));
  // Compared as numbers, so a typed "05" is not rewritten to "5" and the caret stays where the
  // user is typing.
  if (!out && m_edit.m_hWnd && value != EditNumber(m_edit)) ShowNumber(value);
  if (m_spin.m_hWnd) m_spin.SetPos32(m_position);
  if (m_hWnd) InvalidateRect(&m_barRect, FALSE);
  // During a drag the parent hears nothing unless NES_TRACKNOTIFY is set; the end of the drag
  // sends the notification instead.
  if (notify && !out && !(m_tracking && !(GetStyle() & NES_TRACKNOTIFY))) NotifyChange();
  t_inSetPos = false;
}

// The parent is not told, even when a raised minimum moves the position.
void CNumericEditCtrl::SetRange(int minimum, int maximum) {
  if (minimum == m_minimum && maximum == m_maximum) return;
  m_minimum = minimum;
  m_maximum = maximum;
  if (m_spin.m_hWnd) m_spin.SetRange32(m_minimum, Top());
  if (m_position < m_minimum) m_position = m_minimum;
  // Written even when the position is unchanged: the edit then checks its number against the new
  // range and sets or clears the tint.
  ShowNumber(m_position);
  UpdateScale();
  if (m_hWnd) InvalidateRect(&m_barRect, TRUE);
}

void CNumericEditCtrl::GetRange(int* minimum, int* maximum) const {
  // Either pointer may be null when the caller wants only the other limit.
  if (minimum) *minimum = m_minimum;
  if (maximum) *maximum = m_maximum;
}

void CNumericEditCtrl::NotifyChange() {
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), EN_CHANGE),
                        reinterpret_cast<LPARAM>(m_hWnd));
}

void CNumericEditCtrl::OnSetFocus(CWnd* oldWnd) {
  CWnd::OnSetFocus(oldWnd);
  // The container is what the dialog focuses; the focus is passed on so that typing works at once.
  if (m_edit.m_hWnd) m_edit.SetFocus();
}

void CNumericEditCtrl::OnEnable(BOOL enable) {
  if (m_edit.m_hWnd) {
    // Disabling the container does not make its children look disabled, so each part is switched
    // as well.
    m_edit.EnableWindow(enable);
    if (m_button.m_hWnd) m_button.EnableWindow(enable);
    if (m_spin.m_hWnd) m_spin.EnableWindow(enable);
  }
  CWnd::OnEnable(enable);
}

void CNumericEditCtrl::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  // The limit is tested before the step, so the sum cannot overflow at the highest int.
  if (ch == VK_UP && m_position < Top()) SetPos(m_position + 1, true);
  else if (ch == VK_DOWN && m_position > m_minimum) SetPos(m_position - 1, true);
  else CWnd::OnKeyDown(ch, repeat, flags);
}

LRESULT CNumericEditCtrl::OnSpinScroll(WPARAM wParam, LPARAM lParam) {
  if (m_spin.m_hWnd && reinterpret_cast<HWND>(lParam) == m_spin.m_hWnd && LOWORD(wParam) == SB_THUMBPOSITION) {
    // The position is read from the control because the message has room for only 16 bits of it.
    SetPos(m_spin.GetPos32(), true);
  }
  return Default();
}

int CNumericEditCtrl::BarPosition(int x) const {
  const int width = m_barRect.right - m_barRect.left;
  // A drag past either end counts as the end itself.
  const int offset = std::clamp(x - static_cast<int>(m_barRect.left), 0, std::max(0, width));
  if (!(m_barScale > 0)) return m_minimum;
  const long long span = static_cast<long long>(Top()) - m_minimum;
  // Cut down, not rounded: on a bar 100 pixels wide with a range of 0 to 10, offset 57 gives 5 and
  // offset 100 gives 10.
  return static_cast<int>(m_minimum + ToSteps(offset / m_barScale, span));
}

void CNumericEditCtrl::OnLButtonDown(UINT flags, CPoint point) {
  if ((GetStyle() & NES_BAR) && ::PtInRect(&m_barRect, point)) {
    // Set before SetPos, so that the press already counts as part of the drag and is held back
    // like the moves.
    m_tracking = true;
    SetPos(BarPosition(point.x), true);
    SetCapture();
    m_barDragging = true;
    return;
  }
  CWnd::OnLButtonDown(flags, point);
}

void CNumericEditCtrl::OnMouseMove(UINT flags, CPoint point) {
  if (m_barDragging) SetPos(BarPosition(point.x), true);
  CWnd::OnMouseMove(flags, point);
}

void CNumericEditCtrl::OnLButtonUp(UINT flags, CPoint point) {
  // The drag is not ended here but in OnCaptureChanged, which also runs when another window takes
  // the mouse.
  if (m_barDragging && GetCapture() == this) ReleaseCapture();
  CWnd::OnLButtonUp(flags, point);
}

void CNumericEditCtrl::OnCaptureChanged(CWnd* wnd) {
  if (m_barDragging && wnd != this) {
    // Both flags are cleared before the parent is told, so its handler finds the drag finished. It
    // is told even when the position did not change.
    m_barDragging = false;
    m_tracking = false;
    NotifyChange();
  }
  CWnd::OnCaptureChanged(wnd);
}

LRESULT CNumericEditCtrl::OnGetPos(WPARAM, LPARAM) { return m_position; }

LRESULT CNumericEditCtrl::OnSetPosMessage(WPARAM, LPARAM lParam) {
  // Handed on at full width, so that a typed number past the int range is still seen as out of
  // range.
  SetPosWide(static_cast<long long>(lParam), true);
  return 0;
}

LRESULT CNumericEditCtrl::OnGetRange(WPARAM wParam, LPARAM lParam) {
  // wParam and lParam carry pointers to the caller's ints, so the sender must be in the same
  // process.
  GetRange(reinterpret_cast<int*>(wParam), reinterpret_cast<int*>(lParam));
  return 0;
}

LRESULT CNumericEditCtrl::OnSetRange(WPARAM wParam, LPARAM lParam) {
  SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
  return 0;
}

LRESULT CNumericEditCtrl::OnGetReadOnly(WPARAM, LPARAM) {
  // The state is kept only as a style of the edit window; without that window the answer is 0.
  return m_edit.m_hWnd && (m_edit.GetStyle() & ES_READONLY) ? 1 : 0;
}

LRESULT CNumericEditCtrl::OnSetReadOnly(WPARAM wParam, LPARAM) {
  if (m_edit.m_hWnd) m_edit.SetReadOnly(wParam != 0);
  return 0;
}

LRESULT CNumericEditCtrl::OnShowPopup(WPARAM, LPARAM) {
  POINT cursor{};
  GetCursorPos(&cursor);
  CRect button;
  m_button.GetWindowRect(&button);
  if (IsWindow(m_popup)) return 0;  // one at a time
  CNeTrackPopup* popup = CNeTrackPopup::Open(this, cursor.x, button.bottom + 4, m_minimum, Top(), m_position);
  // Kept as a window handle, which IsWindow can test; a pointer would dangle, as the popup deletes
  // itself.
  m_popup = popup ? popup->m_hWnd : nullptr;
  return 0;
}

LRESULT CNumericEditCtrl::OnPopupStateChange(WPARAM wParam, LPARAM) {
  // 0 means opened, and arrives while Open is still running, before m_popup is set; otherwise the
  // popup has closed.
  if (wParam == 0) {
    m_tracking = true;
    return 0;
  }
  // Cleared before NotifyChange, so the parent's handler sees the drag as over. The parent gets
  // this one message even when the slider was not moved.
  m_tracking = false;
  m_popup = nullptr;
  if (m_button.m_hWnd) m_button.SendMessage(BM_SETSTATE, FALSE);
  NotifyChange();
  if (m_edit.m_hWnd) m_edit.SetFocus();
  return 0;
}
