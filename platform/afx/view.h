// CView and CScrollView: windows that draw their contents in OnDraw, here used on their
// own as children of a dialog (no document, no frame).
//
//   auto* view = static_cast<CMyView*>(RUNTIME_CLASS(CMyView)->CreateObject());
//   view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, rect, dialog, id);
//   view->OnInitialUpdate();
//
// A view is made with new and deletes itself when its window goes (PostNcDestroy); a
// view that is a member of another object overrides PostNcDestroy with nothing.
//
// Painting: WM_PAINT prepares the paint context with OnPrepareDC and hands it to
// OnDraw. A CScrollView's OnPrepareDC moves the viewport origin by the scroll position,
// so OnDraw draws in content coordinates.
//
// CScrollView keeps a content ("total") size, a page and a line size, and shows the
// window's own scroll bars where the content is larger than the client area: the bars'
// range is the total size, their page the client size, and their 32-bit positions are
// the scroll position (only the MM_TEXT mapping exists: one unit is one pixel). Bar
// messages go to OnScroll (the thumb by its 32-bit track position), which moves through
// OnScrollBy; the wheel scrolls by SPI_GETWHEELSCROLLLINES lines of the line size (the
// page size when that setting asks for pages) along the vertical bar, or along the
// horizontal one when there is no vertical bar.
#pragma once

#include "platform/afx/wnd.h"
#include "platform/user/scrollbar.h"

struct CPrintInfo;  // views here never print: the argument is always null

// The mapping mode of SetScrollSizes: one logical unit is one pixel.
constexpr int MM_TEXT = 1;

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)

 public:
  ~CView() override;

  // Called once by the owner after the window was made (and shown); repaints the whole view.
  virtual void OnInitialUpdate();
  virtual void OnDraw(CDC* dc) = 0;
  // Sets the context up for OnDraw; a view without scrolling leaves it as it is.
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);

 protected:
  CView() = default;

  // A class with double clicks, the arrow cursor and the window colour behind, unless
  // the caller names one.
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void PostNcDestroy() override;  // delete this

  afx_msg void OnPaint();

  DECLARE_MESSAGE_MAP()
};

class CScrollView : public CView {
  DECLARE_DYNAMIC(CScrollView)

 public:
  // For SetScrollSizes: the default page (a tenth of the total) or line (a tenth of the page).
  static const SIZE sizeDefault;

  // Sets the content size and the distances of a page and a line (each axis on its own:
  // 0 takes the default), then the bars follow. Negative sizes count as 0. Only MM_TEXT.
  void SetScrollSizes(int mapMode, SIZE total, const SIZE& page = sizeDefault, const SIZE& line = sizeDefault);

  CPoint GetScrollPosition() const;        // logical units (pixels)
  CPoint GetDeviceScrollPosition() const;  // pixels
  // Scrolls the window so that `point` of the content is at the top-left corner, as far
  // as the bars allow.
  void ScrollToPosition(POINT point);
  CSize GetTotalSize() const { return m_totalLog; }
  void GetDeviceScrollSizes(int& mapMode, SIZE& total, SIZE& page, SIZE& line) const;
  // The largest position of a bar (0 without one).
  int GetScrollLimit(int bar) const;
  // Fills what lies right of and below the content with the brush.
  void FillOutsideRect(CDC* dc, CBrush* brush);

  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;

  // A bar message: the low byte of `scrollCode` is the horizontal code, the high byte the
  // vertical one (0xFF: that bar is not asked). SB_THUMBTRACK goes to the 32-bit track
  // position of the bar (`pos` is only the message's 16-bit copy); SB_THUMBPOSITION
  // changes nothing. Moves through OnScrollBy and, when something moved and `doScroll`
  // is set, paints at once. TRUE when the position changed (or would have).
  virtual BOOL OnScroll(UINT scrollCode, UINT pos, BOOL doScroll = TRUE);
  // Moves the position by `sizeScroll`, limited to each bar's range (an axis without a
  // bar does not move); with `doScroll` the pixels move and the bars follow. TRUE when
  // the position changed (or would have).
  virtual BOOL OnScrollBy(CSize sizeScroll, BOOL doScroll = TRUE);

 protected:
  CScrollView() = default;

  // Shows, hides and sizes the bars for the client area and the content, and keeps the
  // position inside the new range.
  void UpdateBars();
  void ScrollToDevicePosition(POINT point);

  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* scrollBar);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* scrollBar);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);

  int m_nMapMode = 0;  // 0 until SetScrollSizes
  CSize m_totalLog;
  CSize m_totalDev;
  CSize m_pageDev;
  CSize m_lineDev;
  BOOL m_bInsideUpdate = FALSE;

  DECLARE_MESSAGE_MAP()
};
