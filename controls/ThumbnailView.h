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
// The owner makes the view (its run-time class can create it), creates it as a child,
// calls SetProvider and OnInitialUpdate, and makes it the provider's notify window;
// the view clears that again when its window goes. The view is deleted with its window.
#pragma once

#include <vector>

#include "batch/thumbnailprovider.h"
#include "imaging/core/RasterImage.h"
#include "platform/afx/view.h"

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
  bool HasSelection() const { return !m_selection.empty(); }
  int GetFocusItem() const { return m_focus; }

  // Repaints one cell at once (without erasing).
  void RedrawItem(int index);

  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;

  // Set by the owner after creation, before the view is shown.
  COLORREF m_clrSelected;
  COLORREF m_clrNormal;
  bool m_bMultiSelect = true;
  bool m_bShowCaptions = false;
  bool m_bTintSelected = false;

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

  afx_msg LRESULT OnThumbnailLoaded(WPARAM index, LPARAM removed);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnDestroy();

  CThumbnailProvider* m_provider = nullptr;
  CSize m_thumbnailSize;
  int m_cellWidth = 0;
  int m_cellHeight = 0;
  std::vector<int> m_selection;  // ascending, no duplicates
  int m_focus = -1;
  CFont m_captionFont;
  int m_textHeight = 0;
  CRasterImage m_background[2];  // unselected, selected
  bool m_inLayout = false;

  DECLARE_MESSAGE_MAP()
};
