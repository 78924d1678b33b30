/*
 * Swaps a dialog's placeholder control for a window whose whole content comes from one virtual
 * Draw, called by the base class on WM_PAINT. The derived classes hold the content and the shared
 * alignment decides where it goes. A new picture is painted before SetPicture returns, while new
 * HTML text just marks the stored size as stale, so the next Draw erases and measures before it
 * draws.
 */
#include "controls/PaintedStatic.h"

#include "controls/HtmlResourceText.h"
#include "imaging/filters/ImageLoad.h"
#include "platform/afx/msgmap.h"
#include "platform/user/cursor.h"
#include "platform/user/resimages.h"

BEGIN_MESSAGE_MAP(CPaintedStatic, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CPaintedStatic::CreateFromDlgItem(UINT id, CWnd* parent, DWORD extraStyle, DWORD exStyle) {
  if (parent == nullptr || parent->GetSafeHwnd() == nullptr) return FALSE;
  HWND placeholder = ::GetDlgItem(parent->GetSafeHwnd(), static_cast<int>(id));
  if (placeholder == nullptr) return FALSE;
  // Style and rectangle are read while the placeholder still exists, since its handle is dead
  // after DestroyWindow. MapWindowPoints then turns both corners from screen to parent client
  // coordinates, in which a child window is positioned.
  const DWORD style = static_cast<DWORD>(GetWindowLong(placeholder, GWL_STYLE));
  RECT rect{};
  ::GetWindowRect(placeholder, &rect);
  ::MapWindowPoints(nullptr, parent->GetSafeHwnd(), reinterpret_cast<POINT*>(&rect), 2);
  ::DestroyWindow(placeholder);
  LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS);
  if (cls == nullptr) return FALSE;
  return CreateEx(exStyle, cls, "", style | extraStyle | WS_CHILD, rect, parent, id);
}

void CPaintedStatic::EraseThroughParent(HDC dc) {
  HWND parent = ::GetParent(m_hWnd);
  if (parent != nullptr) ::SendMessage(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
}

void CPaintedStatic::OnPaint() {
  CPaintDC dc(this);
  Draw(&dc);
}

CErrorResult CPictureStatic::LoadBitmapResource(UINT id) { return ::LoadBitmapResource(&m_picture, id); }

CErrorResult CPictureStatic::SetPicture(const CRasterImage& image) {
  m_picture = image;
  if (m_hWnd != nullptr) {
    // This erase happens outside WM_PAINT, so it needs its own context. Without it the old picture
    // would stay visible around a smaller new one. UpdateWindow then forces the paint at once.
    HDC dc = ::GetDC(m_hWnd);
    EraseThroughParent(dc);
    ::ReleaseDC(m_hWnd, dc);
    Invalidate(TRUE);
    UpdateWindow();
  }
  return CErrorResult();
}

void CPictureStatic::Draw(CDC* dc) {
  if (!m_picture.IsValid()) return;
  int x = 0, y = 0;
  if (m_alignment == kAlignCenter) {
    CRect client;
    GetClientRect(&client);
    // A client width of 100 and a picture width of 60 give x = 20. A picture 140 wide gives x =
    // -20, so it is cut equally on both sides.
    x = (client.Width() - m_picture.GetWidth()) / 2;
    y = (client.Height() - m_picture.GetHeight()) / 2;
  }
  m_picture.StretchToDC(dc->GetSafeHdc(), x, y);
}

BEGIN_MESSAGE_MAP(CHtmlStatic, CPaintedStatic)
  ON_WM_LBUTTONDOWN()
  ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CHtmlStatic::CHtmlStatic() { m_drawer.SetControlCharsAsTags(false); }

void CHtmlStatic::SetText(const CString& text) {
  m_text = text;
  m_measured = false;
  if (m_hWnd != nullptr) Invalidate(TRUE);
}

bool CHtmlStatic::LoadHtmlResource(UINT id) {
  // Unlike SetText this does not invalidate the window, so text loaded into a visible control
  // appears at its next paint.
  if (!LoadHtmlResourceText(id, &m_text)) return false;
  m_measured = false;
  return true;
}

void CHtmlStatic::Draw(CDC* dc) {
  // The size is kept between paints, so a control whose window size changes moves its text without
  // measuring it again.
  if (!m_measured) {
    EraseThroughParent(dc->GetSafeHdc());
    m_size = m_drawer.MeasureHtml(dc->GetSafeHdc(), m_text);
    m_measured = true;
  }
  CRect client;
  GetClientRect(&client);
  int x = 0, y = 0;
  if (m_alignment == kAlignLeftMiddle) {
    y = (client.Height() - m_size.cy) / 2;
  } else if (m_alignment == kAlignCenter) {
    x = (client.Width() - m_size.cx) / 2;
    y = (client.Height() - m_size.cy) / 2;
  }
  m_drawer.DrawHtml(dc->GetSafeHdc(), m_text, x, y, x + m_size.cx, y + m_size.cy);
}

void CHtmlStatic::OnLButtonDown(UINT flags, CPoint point) {
  m_drawer.OnLinkClick(point);
  CPaintedStatic::OnLButtonDown(flags, point);
}

BOOL CHtmlStatic::OnSetCursor(CWnd*, UINT, UINT) {
  POINT point{};
  GetCursorPos(&point);
  ScreenToClient(&point);
  // The arrow is set when the drawer reports no link under the pointer. TRUE ends the processing
  // of WM_SETCURSOR, so default handling does not replace the cursor chosen here.
  if (!m_drawer.OnLinkCursor(point)) SetCursor(LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}
