/*
 * Decides whether tips may appear and runs the popup windows that show them. Create makes the
 * hidden popup; PlaceAt turns a content size and a cursor position into the window and text
 * rectangles, which Show and the paint handlers then read. Hide empties the text and both
 * rectangles, so a tip has to be placed again before each Show. CHtmlToolTipWnd replaces the
 * measuring and painting with its HTML drawer and keeps the placing and the background of the base
 * class.
 */
#include "controls/ToolTipWnd.h"

#include <algorithm>

#include "platform/afx/msgmap.h"
#include "platform/gdi/drawtext.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text.h"
#include "platform/user/focus.h"
#include "platform/user/screen.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

bool TakesHoverFeedback(HWND window) {
  if (window == nullptr || !::IsWindow(window)) return false;
  HWND top = ::GetAncestor(window, GA_ROOT);
  // The walk ends at the root window, because GetParent on an owned popup returns its owner, which
  // a modal dialog may have disabled.
  for (HWND w = window; w != nullptr; w = w == top ? nullptr : ::GetParent(w))
    if (!::IsWindowEnabled(w)) return false;
  // Goes up the owner chain from the active window; with no active window the loop does not run
  // and the answer is false.
  for (HWND w = ::GetActiveWindow(); w != nullptr; w = ::GetWindow(w, GW_OWNER))
    if (w == top) return true;
  return false;
}

BEGIN_MESSAGE_MAP(CToolTipWnd, CWnd)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CToolTipWnd::Create(CWnd* owner) {
  LPCTSTR cls = AfxRegisterWndClass(CS_GLOBALCLASS | CS_SAVEBITS);
  if (cls == nullptr) return FALSE;
  // Kept as a plain pointer that Hide uses again, so the owner object must still exist then.
  m_owner = owner;
  return CreateEx(WS_EX_TOOLWINDOW, cls, "TToolTipWnd", WS_POPUP | WS_BORDER, 0, 0, 0, 0,
                  owner != nullptr ? owner->GetSafeHwnd() : nullptr, nullptr);
}

void CToolTipWnd::Show() {
  ModifyStyleEx(0, WS_EX_TOPMOST);
  SetWindowPos(&wndTopMost, m_windowRect.left, m_windowRect.top, m_windowRect.Width(), m_windowRect.Height(),
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  ShowWindow(SW_SHOWNOACTIVATE);
}

void CToolTipWnd::Hide() {
  ShowWindow(SW_HIDE);
  ModifyStyleEx(WS_EX_TOPMOST, 0);
  if (m_owner != nullptr && m_owner->GetSafeHwnd() != nullptr)
    SetWindowPos(m_owner, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  m_text.Empty();
  m_windowRect.SetRectEmpty();
  m_textRect.SetRectEmpty();
}

void CToolTipWnd::PlaceAt(int x, int y, int width, int height) {
  const int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int right = left + GetSystemMetrics(SM_CXVIRTUALSCREEN), bottom = top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  m_textRect.SetRect(0, 0, width, height);
  m_textRect.OffsetRect(kMargin + bx, kMargin + by);
  m_windowRect.SetRect(0, 0, width + 2 * bx + 2 * kMargin, height + 2 * kMargin + 2 * by);
  m_windowRect.OffsetRect(x + kCursorOffset, y + kCursorOffset);
  // Right and bottom are corrected before left and top, so the top-left corner wins when both
  // sides overhang. With the screen's right edge at 1920, a window from 1908 to 2014 moves left by
  // 94 to end at 1920.
  if (m_windowRect.right > right) m_windowRect.OffsetRect(right - m_windowRect.right, 0);
  if (m_windowRect.bottom > bottom) m_windowRect.OffsetRect(0, bottom - m_windowRect.bottom);
  if (m_windowRect.left < left) m_windowRect.OffsetRect(left - m_windowRect.left, 0);
  if (m_windowRect.top < top) m_windowRect.OffsetRect(0, top - m_windowRect.top);
}

BOOL CToolTipWnd::OnEraseBkgnd(CDC* dc) {
  CRect box;
  dc->GetClipBox(&box);
  HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_INFOBK));
  ::FillRect(dc->GetSafeHdc(), &box, brush);
  DeleteObject(brush);
  return TRUE;
}

void CToolTipWnd::OnPaint() {
  CPaintDC dc(this);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColor = SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  HGDIOBJ oldFont = ::SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  // DrawText gets a copy, since some formats make it write to the rectangle.
  CRect rect = m_textRect;
  DrawText(dc, m_text, -1, &rect, m_drawTextFormat);
  ::SelectObject(dc, oldFont);
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
}

BEGIN_MESSAGE_MAP(CHtmlToolTipWnd, CToolTipWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CHtmlToolTipWnd::CHtmlToolTipWnd() { m_drawer.SetControlCharsAsTags(false); }

void CHtmlToolTipWnd::SetHtmlAt(int x, int y, const CString& text) {
  m_text = text;
  SIZE size{0, 0};
  // Measuring needs the window's device context; before Create the size stays 0 x 0 and only
  // margins and borders are placed.
  if (m_hWnd != nullptr) {
    HDC dc = ::GetDC(m_hWnd);
    size = m_drawer.MeasureHtml(dc, m_text);
    ::ReleaseDC(m_hWnd, dc);
  }
  PlaceAt(x, y, size.cx, size.cy);
}

void CHtmlToolTipWnd::OnPaint() {
  CPaintDC dc(this);
  m_drawer.DrawHtml(dc, m_text, m_textRect.left, m_textRect.top, m_textRect.right, m_textRect.bottom);
}
