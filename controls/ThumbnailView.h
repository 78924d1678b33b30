// CThumbnailView: the scrolling grid of thumbnail cells over a CThumbnailProvider
// (batch/thumbnailprovider.h). The view owns no items: it reads them through the
// provider, and keeps only the selection and the focus item.
//
// Layout. A cell is the provider's thumbnail size plus 10 pixels each way (plus two
// caption lines with m_bShowCaptions). The columns are as many cells as fit the width
// (at least one); when the grid is taller than the window and a vertical scroll bar is
// still to come, a column less is laid out if the bar would cover the last one. The
// scroll sizes are the grid, a page is the window, a line is one cell. A thumbnail size
// that is not positive, or captions in a font without height, give an empty grid.
//
// Painting. Each visible cell is drawn off screen: its rounded background (one cached
// picture per state and cell size), the thumbnail centred on it (or the provider's
// preview picture, or else its file icon), a selected picture tinted when
// m_bTintSelected asks, then the captions and the focus mark. The thumbnails belong to
// the provider and its loader thread replaces them: every read of their pixels holds
// the provider's lock. Painting asks the provider's loader to go on from the first
// visible cell without a thumbnail, and WM_THUMBNAIL_LOADED repaints the cell whose
// thumbnail came in (or lays the grid out again when an entry was taken out).
//
// Selection. The selection is a set of item indices with a focus item and an anchor
// (the item of the last change made without Shift). A click selects the item alone,
// Ctrl+click toggles it, Shift+click selects the range from the anchor (with
// m_bMultiSelect cleared every change leaves one item selected); the keys move the
// focus (arrows, Page Up/Down, Home, End) with the same rules, Space toggles, Ctrl+A
// selects everything, Delete removes the selection from an editable provider. Each
// change of the focus item is sent to the parent as the registered message
// "TVM_SELCHANGE" (wParam the view, lParam the focus item); a double click opens the
// item through the provider and sends "TVM_SELDBLCLK".
//
// Reordering. On an editable provider, dragging selected items more than 10 pixels
// shows the drop cursors (resources 102 and 103) and an insertion mark between cells,
// scrolls when the cursor is above or below the view, and drops the items before the
// marked place (MoveItems); a release outside the view removes them, Esc or losing the
// capture leaves everything as it was. A right click shows the first submenu of
// m_pContextMenu with the parent as the owner of its commands.
//
// The owner makes the view (its run-time class can create it), creates it as a child,
// calls SetProvider and OnInitialUpdate, and makes it the provider's notify window;
// the view clears that again when its window goes. The view is deleted with its window.
#pragma once

#include <vector>

#include "batch/thumbnailprovider.h"
#include "platform/afx/menu.h"
#include "imaging/core/RasterImage.h"
#include "platform/afx/view.h"
#include "controls/ToolTipWnd.h"

class CThumbnailView : public CScrollView {
  DECLARE_DYNCREATE(CThumbnailView)

 public:
  CThumbnailView();
  ~CThumbnailView() override;

  // Stores the provider (not owned) and lays the grid out on the client area.
  void SetProvider(CThumbnailProvider* provider);
  CThumbnailProvider* GetProvider() const { return m_provider; }

  // Lays the grid out for a rectangle; (-1, -1, -1, -1) stands for the client area.
  // Nothing without a provider.
  void RecalcLayout(const RECT& rect = RECT{-1, -1, -1, -1});
  // The cell size from the last thumbnail size and m_bShowCaptions.
  void UpdateCellSize();
  CSize GetCellSize() const { return CSize(m_cellWidth, m_cellHeight); }

  // An item's cell in content coordinates (empty without cells or client area).
  CRect GetItemRect(int index);
  // The item under a client point, or -1.
  int HitTest(CPoint point);

  bool IsSelected(int index) const;
  // Adds an item to the selection and makes it the focus item (0 <= index < count).
  void SelectItem(int index);
  void Deselect(int index);
  // Empties the selection and forgets the focus item and the anchor (repaints nothing).
  void ClearSelection() {
    m_selection.clear();
    m_focus = -1;
    m_anchor = -1;
  }
  bool HasSelection() const { return !m_selection.empty(); }
  int GetFocusItem() const { return m_focus; }

  int GetAnchor() const { return m_anchor; }
  // Applies the selection rules to the focus item (set it first): see above. Repaints
  // the cells that changed; `keepMembership` leaves a Ctrl change's item as it was.
  void UpdateSelection(bool ctrl, bool shift, bool keepMembership, int oldFocus);
  // Moves the selected items before the item at `target` (counted before the move),
  // or removes them with -1; the moved items stay selected.
  void MoveSelection(int target);
  void DeleteSelection();
  void DeleteAll();
  // Scrolls vertically until the focus item's cell shows.
  void EnsureFocusVisible();
  void SetContextMenu(CMenu* menu) { m_pContextMenu = menu; }

  // Repaints one cell at once (without erasing).
  void RedrawItem(int index);

  // Where a client point drops: before or after an item, and whether that item ends
  // its row. Index -1 outside the client area.
  struct InsertionPlace {
    int index = -1;
    bool after = false;
    bool rowEnd = false;
  };
  InsertionPlace InsertionHitTest(CPoint point);

  // The registered messages the view sends its parent.
  static UINT SelChangeMessage();
  static UINT SelDblClkMessage();

  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;

  // Set by the owner after creation, before the view is shown.
  COLORREF m_clrSelected;
  COLORREF m_clrNormal;
  bool m_bMultiSelect = true;
  bool m_bShowCaptions = false;
  bool m_bTintSelected = false;
  CMenu* m_pContextMenu = nullptr;  // not owned

  // `text` as it fits `rect` in the context's font: unchanged when narrower, else the
  // middle of it between two ellipses (whole characters only).
  static CString ShortenText(CDC* dc, const CString& text, const CRect& rect);

 protected:
  void DrawItem(CDC* dc, int index, bool selected, bool focus);
  // The columns of the grid for the client area's width (at least 1).
  int ColumnCount();
  int ItemCount() const;
  bool HasCells() const { return m_cellWidth > 0 && m_cellHeight > 0; }
  // The cached background of a state, made again when the cell size changed.
  CRasterImage& CellBackground(bool selected);
  COLORREF CellFill(bool selected) const;
  // Draws the provider's picture of an item centred onto the cell picture; false when
  // the item has no picture.
  bool DrawPicture(CRasterImage& cell, int index, bool selected);

  bool IsItemVisible(int index);
  // Scrolls vertically so that the item's cell shows, at the top when it lies above.
  void ScrollIntoView(int index);
  void AddToSelection(int index);
  void NotifySelChange();
  // Follows a drag from a press at `start` until the release: false when the mouse
  // never moved far enough to drag; else true with the drop target (-1: remove), and
  // *cancelled when Esc or a lost capture ended it.
  bool DragItems(CPoint start, int* target, bool* cancelled);
  void DrawInsertionMark(const InsertionPlace& place);
  void EraseInsertionMark(const InsertionPlace& place);

  afx_msg LRESULT OnThumbnailLoaded(WPARAM index, LPARAM removed);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnSetFocus(CWnd* oldWnd);
  afx_msg void OnKillFocus(CWnd* newWnd);
  afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnDestroy();
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);

  // The hover tooltip: an item under a resting cursor shows the provider's text.
  bool CanShowTooltip();
  void TrackHover(CPoint point);
  void HideTooltip();

  CThumbnailProvider* m_provider = nullptr;
  CSize m_thumbnailSize;
  int m_cellWidth = 0;
  int m_cellHeight = 0;
  std::vector<int> m_selection;  // ascending, no duplicates
  int m_focus = -1;
  int m_anchor = -1;
  bool m_dragging = false;
  CFont m_captionFont;
  int m_textHeight = 0;
  CRasterImage m_background[2];  // unselected, selected
  bool m_inLayout = false;
  CHtmlToolTipWnd m_tooltip;
  int m_hoverPending = -1;  // waiting for its tooltip
  int m_hoverShown = -1;    // whose tooltip was shown last
  int m_hoverTicks = 0;     // grows while a tooltip is visible

  DECLARE_MESSAGE_MAP()
};
