/*
 * Paints views and scrolls content that is larger than its window. The scroll bars themselves hold
 * the position: it is read back from them instead of being kept in a field, and OnPrepareDC turns
 * it into a viewport offset before OnDraw runs. Bar messages and the wheel become distances for
 * OnScrollBy, which limits them, shifts the pixels and sets the bars. SetScrollSizes and OnSize
 * lead to UpdateBars, which works out anew which bars are needed and their range and page.
 */
#include "platform/afx/view.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/user/resimages.h"
#include "platform/user/screen.h"

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CView::~CView() = default;

BOOL CView::PreCreateWindow(CREATESTRUCT& cs) {
  if (cs.lpszClass == nullptr) {
    // A window class takes a system colour as its brush in the form of the colour index plus one,
    // so that index 0 is not mistaken for no brush.
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                       reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
    if (cs.lpszClass == nullptr) return FALSE;
  }
  return CWnd::PreCreateWindow(cs);
}

void CView::PostNcDestroy() { delete this; }

void CView::OnInitialUpdate() {
  if (m_hWnd != nullptr) Invalidate(TRUE);
}

void CView::OnPrepareDC(CDC*, CPrintInfo*) {}

void CView::OnPaint() {
  CPaintDC dc(this);
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

// Scrolling.

IMPLEMENT_DYNAMIC(CScrollView, CView)

BEGIN_MESSAGE_MAP(CScrollView, CView)
  ON_WM_SIZE()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

const SIZE CScrollView::sizeDefault = {0, 0};

namespace {

constexpr UINT kWheelPageScroll = UINT_MAX;  // SPI_GETWHEELSCROLLLINES: a page per notch

// Callers compute in 64 bits so that sums cannot overflow before they are limited; the bounds must
// fit an int. When high is below low, low wins: Clamp(5, 0, -20) gives 0. Without the inner max,
// std::clamp would be undefined there.
int Clamp(int64_t value, int64_t low, int64_t high) {
  return static_cast<int>(std::clamp(value, low, std::max(low, high)));
}

}  // namespace

void CScrollView::SetScrollSizes(int mapMode, SIZE total, const SIZE& page, const SIZE& line) {
  // The mode ends as MM_TEXT whatever was asked. Being nonzero, it also tells OnSize that sizes
  // exist and the bars may be updated.
  m_nMapMode = mapMode == MM_TEXT ? mapMode : MM_TEXT;
  m_totalLog = CSize(std::max(0, total.cx), std::max(0, total.cy));
  m_totalDev = m_totalLog;
  m_pageDev = CSize(std::max(0, page.cx), std::max(0, page.cy));
  m_lineDev = CSize(std::max(0, line.cx), std::max(0, line.cy));
  // Pages are settled before lines because a default line derives from the page: a total of 1000
  // gives a page of 100 and a line of 10. The divisions round down, so a total of 60 gives 6 and
  // 0.
  if (m_pageDev.cx == 0) m_pageDev.cx = m_totalDev.cx / 10;
  if (m_pageDev.cy == 0) m_pageDev.cy = m_totalDev.cy / 10;
  if (m_lineDev.cx == 0) m_lineDev.cx = m_pageDev.cx / 10;
  if (m_lineDev.cy == 0) m_lineDev.cy = m_pageDev.cy / 10;
  if (m_hWnd != nullptr) UpdateBars();
}

void CScrollView::GetDeviceScrollSizes(int& mapMode, SIZE& total, SIZE& page, SIZE& line) const {
  mapMode = m_nMapMode;
  total = m_totalDev;
  page = m_pageDev;
  line = m_lineDev;
}

CPoint CScrollView::GetDeviceScrollPosition() const {
  return CPoint(::GetScrollPos(m_hWnd, SB_HORZ), ::GetScrollPos(m_hWnd, SB_VERT));
}

CPoint CScrollView::GetScrollPosition() const { return GetDeviceScrollPosition(); }

int CScrollView::GetScrollLimit(int bar) const {
  const DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  // A bar that is not shown has no travel, whatever range it may still store.
  if ((GetStyle() & bit) == 0) return 0;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
  if (!::GetScrollInfo(m_hWnd, bar, &info)) return 0;
  // The last reachable position is the maximum less page - 1. For content of 1000 in a client of
  // 300 the bar has maximum 999 and page 300, so the limit is 999 - 299 = 700.
  const int64_t page = info.nPage > 0 ? int64_t{info.nPage} - 1 : 0;
  return Clamp(int64_t{info.nMax} - page, info.nMin, INT_MAX);
}

void CScrollView::ScrollToDevicePosition(POINT point) {
  const CPoint before = GetDeviceScrollPosition();
  ::SetScrollPos(m_hWnd, SB_HORZ, point.x, TRUE);
  ::SetScrollPos(m_hWnd, SB_VERT, point.y, TRUE);
  // Read back because the bar may have limited the request; the pixels must move by what it
  // accepted. Going from 100 to 130 scrolls the window by -30, which moves the content up or left.
  const CPoint after = GetDeviceScrollPosition();
  if (after != before) ScrollWindow(before.x - after.x, before.y - after.y);
}

void CScrollView::ScrollToPosition(POINT point) {
  ScrollToDevicePosition(CPoint(Clamp(point.x, 0, GetScrollLimit(SB_HORZ)), Clamp(point.y, 0, GetScrollLimit(SB_VERT))));
}

void CScrollView::UpdateBars() {
  // Showing or hiding a bar changes the client area, and the resulting WM_SIZE comes back here
  // through OnSize. The flag stops that nested call from working with half-updated bars.
  if (m_bInsideUpdate || m_hWnd == nullptr) return;
  m_bInsideUpdate = TRUE;
  const DWORD style = GetStyle();
  const int barWidth = ::GetSystemMetrics(SM_CXVSCROLL);
  const int barHeight = ::GetSystemMetrics(SM_CYHSCROLL);
  // The client area without the bars shown now.
  CRect client;
  GetClientRect(&client);
  CSize room = client.Size();
  if (style & WS_VSCROLL) room.cx += barWidth;
  if (style & WS_HSCROLL) room.cy += barHeight;

  // With room for 300 x 200, bars 16 thick and content of 290 x 500, only the vertical bar is
  // needed at first. It leaves 284 across, less than 290, so the horizontal bar is needed as well.
  bool needH = false, needV = false;
  if (room.cx > barWidth && room.cy > barHeight) {  // else there is no room for bars at all
    needH = m_totalDev.cx > room.cx;
    needV = m_totalDev.cy > room.cy;
    // One bar takes room from the other axis and may make the second bar needed.
    if (needV && !needH) needH = m_totalDev.cx > room.cx - barWidth;
    if (needH && !needV) needV = m_totalDev.cy > room.cy - barHeight;
  }
  const CSize view(room.cx - (needV ? barWidth : 0), room.cy - (needH ? barHeight : 0));

  // Keep the position inside the new range before the bars change.
  CPoint pos = GetDeviceScrollPosition();
  pos.x = needH ? Clamp(pos.x, 0, int64_t{m_totalDev.cx} - view.cx) : 0;
  pos.y = needV ? Clamp(pos.y, 0, int64_t{m_totalDev.cy} - view.cy) : 0;
  // If the range shrank first, the bar would pull its position in without the pixels following.
  // With a total of 1000 and a view grown from 300 to 500, position 700 has to scroll back to 500
  // here.
  ScrollToDevicePosition(pos);

  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
  // The maximum is inclusive, hence the -1. An axis without need gets an equal minimum and
  // maximum, which hides its bar.
  info.nMax = needH ? m_totalDev.cx - 1 : 0;
  info.nPage = needH ? static_cast<UINT>(std::max(0, view.cx)) : 0;
  ::SetScrollInfo(m_hWnd, SB_HORZ, &info, TRUE);
  info.nMax = needV ? m_totalDev.cy - 1 : 0;
  info.nPage = needV ? static_cast<UINT>(std::max(0, view.cy)) : 0;
  ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
  m_bInsideUpdate = FALSE;
}

void CScrollView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
  if (dc != nullptr && !dc->IsPrinting()) {
    const CPoint pos = GetDeviceScrollPosition();
    // At scroll position 40, content row 40 lands on client row 0.
    dc->SetViewportOrg(-pos.x, -pos.y);
  }
  CView::OnPrepareDC(dc, info);
}

void CScrollView::FillOutsideRect(CDC* dc, CBrush* brush) {
  if (dc == nullptr || brush == nullptr) return;
  CRect client;
  GetClientRect(&client);
  const CPoint pos = GetDeviceScrollPosition();
  // The content's right and bottom edges in client coordinates.
  const int right = Clamp(int64_t{m_totalDev.cx} - pos.x, client.left, client.right);
  const int bottom = Clamp(int64_t{m_totalDev.cy} - pos.y, client.top, client.bottom);
  // Both rectangles are in client coordinates, so the context must not carry the shift from
  // OnPrepareDC. The corner belongs to the first one only: unscrolled content of 200 x 100 in a
  // client of 300 x 150 gives (200, 0, 300, 150) and (0, 100, 200, 150).
  const CRect beside(right, client.top, client.right, client.bottom);
  const CRect below(client.left, bottom, right, client.bottom);
  if (!beside.IsRectEmpty()) dc->FillRect(&beside, brush);
  if (!below.IsRectEmpty()) dc->FillRect(&below, brush);
}

BOOL CScrollView::OnScroll(UINT scrollCode, UINT, BOOL doScroll) {
  const CPoint orig = GetDeviceScrollPosition();
  int64_t target[2] = {orig.x, orig.y};
  // The horizontal codes share their values with the vertical ones, so one switch serves both
  // axes. A code that matches no case, such as 0xFF, leaves the target at the current position and
  // so asks for no movement.
  const BYTE codes[2] = {LOBYTE(scrollCode), HIBYTE(scrollCode)};
  const int bars[2] = {SB_HORZ, SB_VERT};
  const int lines[2] = {m_lineDev.cx, m_lineDev.cy};
  const int pages[2] = {m_pageDev.cx, m_pageDev.cy};
  for (int axis = 0; axis < 2; ++axis) {
    switch (codes[axis]) {
      case SB_TOP: target[axis] = 0; break;
      // OnScrollBy cuts this down to the bar's limit: from position 400 with a limit of 700 the
      // move is 300.
      case SB_BOTTOM: target[axis] = INT_MAX; break;
      case SB_LINEUP: target[axis] -= lines[axis]; break;
      case SB_LINEDOWN: target[axis] += lines[axis]; break;
      case SB_PAGEUP: target[axis] -= pages[axis]; break;
      case SB_PAGEDOWN: target[axis] += pages[axis]; break;
      case SB_THUMBTRACK: {
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
        if (::GetScrollInfo(m_hWnd, bars[axis], &info)) target[axis] = info.nTrackPos;
        break;
      }
      default: break;  // SB_THUMBPOSITION, SB_ENDSCROLL, 0xFF
    }
  }
  const CSize by(Clamp(target[0] - orig.x, INT_MIN, INT_MAX), Clamp(target[1] - orig.y, INT_MIN, INT_MAX));
  const BOOL moved = OnScrollBy(by, doScroll);
  // Has to come after OnScrollBy has set the bars, because painting reads the position from them
  // in OnPrepareDC.
  if (moved && doScroll) UpdateWindow();
  return moved;
}

BOOL CScrollView::OnScrollBy(CSize sizeScroll, BOOL doScroll) {
  const CPoint orig = GetDeviceScrollPosition();
  // The limit is 0 for an axis without a bar, which holds that axis at 0.
  const int x = Clamp(int64_t{orig.x} + sizeScroll.cx, 0, GetScrollLimit(SB_HORZ));
  const int y = Clamp(int64_t{orig.y} + sizeScroll.cy, 0, GetScrollLimit(SB_VERT));
  if (x == orig.x && y == orig.y) return FALSE;
  if (doScroll) {
    ScrollWindow(orig.x - x, orig.y - y);
    if (x != orig.x) ::SetScrollPos(m_hWnd, SB_HORZ, x, TRUE);
    if (y != orig.y) ::SetScrollPos(m_hWnd, SB_VERT, y, TRUE);
  }
  return TRUE;
}

void CScrollView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  if (m_nMapMode != 0) UpdateBars();
}

void CScrollView::OnHScroll(UINT code, UINT pos, CScrollBar* scrollBar) {
  if (scrollBar != nullptr) {  // a scroll-bar control of ours tells its own story
    CView::OnHScroll(code, pos, scrollBar);
    return;
  }
  OnScroll(MAKEWORD(static_cast<BYTE>(code), 0xFF), pos);
}

void CScrollView::OnVScroll(UINT code, UINT pos, CScrollBar* scrollBar) {
  if (scrollBar != nullptr) {
    CView::OnVScroll(code, pos, scrollBar);
    return;
  }
  OnScroll(MAKEWORD(0xFF, static_cast<BYTE>(code)), pos);
}

BOOL CScrollView::OnMouseWheel(UINT flags, short delta, CPoint point) {
  // Ctrl and Shift with the wheel mean something else to the windows around.
  const DWORD style = GetStyle();
  const bool vertical = (style & WS_VSCROLL) != 0;
  if ((flags & (MK_CONTROL | MK_SHIFT)) != 0 || (!vertical && (style & WS_HSCROLL) == 0) || delta == 0) {
    return CView::OnMouseWheel(flags, delta, point);
  }
  // Stays in force if the setting cannot be read.
  UINT lines = 3;
  ::SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  const int page = vertical ? m_pageDev.cy : m_pageDev.cx;
  const int line = vertical ? m_lineDev.cy : m_lineDev.cx;
  // A notch away from the user (a positive delta) goes back up.
  const int64_t perNotch = lines == kWheelPageScroll ? page : int64_t{line} * lines;
  // Multiplying before dividing keeps partial notches: with a line of 20 and 3 lines, a delta of
  // -120 moves 60 down and a delta of -60 moves 30.
  const int distance = Clamp(-perNotch * delta / WHEEL_DELTA, INT_MIN, INT_MAX);
  if (OnScrollBy(vertical ? CSize(0, distance) : CSize(distance, 0), TRUE)) UpdateWindow();
  // The message counts as handled even when the position is already at its end.
  return TRUE;
}
