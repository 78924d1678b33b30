// Thumbnail grids that open under a button and let the user pick an item the way one
// picks from a drop-down list.
//
//   CThumbnailPopup      a CThumbnailView in a small bordered popup (CThumbnailPopupHost).
//                        A click, Enter or Space chooses the focus item: the owner gets
//                        "TVM_ENDPOPUP" posted (wParam the view's control id, lParam the
//                        item) and the popup closes. Esc, or the focus going elsewhere
//                        (a click outside), closes it without a choice. Each change of the
//                        focus item reaches the owner as "TVM_SELCHANGE" (sent; wParam the
//                        view, lParam the item). The popup deletes itself when it closes,
//                        so the owner keeps no pointer to it past "TVM_ENDPOPUP": it tells
//                        popups apart by their id.
//   CThumbnailPickerWnd  a bordered popup frame with a modeless dialog above a thumbnail
//                        view; it stays open while the user works in it and closes when
//                        another window is activated (not the slider of a numeric edit
//                        in its dialog, nor a status popup), sending the owner
//                        "TVM_ENDPOPUP" (wParam the picker, lParam -1) first. The view's
//                        "TVM_SELCHANGE" and "TVM_SELDBLCLK" go on to the dialog. The
//                        frame deletes the dialog object with its window; the picker
//                        object belongs to its creator.
//
// Both are placed below the anchor rectangle (screen coordinates) when they fit there,
// else bottom-aligned with the work area beside the anchor, and never cross the work
// area's right edge. Closing stops the provider's loader first, so no thumbnail message
// reaches a view that is gone.
#pragma once

#include "controls/ThumbnailView.h"
#include "platform/afx/dialog.h"
#include "platform/afx/wnd.h"

class CThumbnailPopup;

// The popup window around a CThumbnailPopup: it keeps the view filling its client area
// and passes the view's messages on to the owner.
class CThumbnailPopupHost : public CWnd {
 public:
  CThumbnailPopupHost() = default;

  CThumbnailPopup* m_pView = nullptr;
  HWND m_hOwner = nullptr;  // null: the host's parent window

  HWND Receiver() const;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;
};

class CThumbnailPopup : public CThumbnailView {
  DECLARE_DYNCREATE(CThumbnailPopup)

 public:
  // The largest grid a popup shows.
  static constexpr int kMaxColumns = 4;
  static constexpr int kMaxRows = 4;

  CThumbnailPopup() = default;

  // Makes a popup over `provider` for `owner` (owned by its window), with the view's
  // control id `viewId`, placed by `anchor` (screen coordinates); with `show` it is shown
  // and takes the focus. Null when the windows cannot be made.
  static CThumbnailPopup* CreatePopup(CWnd* owner, CThumbnailProvider* provider, UINT viewId, const RECT& anchor,
                                      bool show);
  void ShowPopup();
  // Sizes and places the popup for its items and its current cell size (after a change
  // of the cell, such as captions turned on) by `anchor`, as CreatePopup does.
  void PlaceFor(const RECT& anchor);
  void OnInitialUpdate() override;

  // Stops the provider's loader and destroys the popup (once; later calls do nothing).
  // The object is gone afterwards.
  void ClosePopup();
  bool IsClosing() const { return m_bClosing; }
  CThumbnailPopupHost& GetHost() { return m_host; }

  // "TVM_ENDPOPUP", registered once.
  static UINT EndPopupMessage();

  // Where a popup of `size` goes for `anchor` inside `work`.
  static CPoint PlaceBelowOrBeside(const RECT& anchor, CSize size, const RECT& work, bool rightAlignWhenNoSide);

 protected:
  // Sends "TVM_ENDPOPUP" with the focus item to the host, which posts it on.
  void ReportChoice();
  void PostNcDestroy() override;

  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnKillFocus(CWnd* newWnd);
  DECLARE_MESSAGE_MAP()

  CThumbnailPopupHost m_host;
  bool m_bClosing = false;
  bool m_bViewGone = false;  // the view's window went while the host's was still there
  friend class CThumbnailPopupHost;
};

class CThumbnailPickerWnd : public CWnd {
 public:
  CThumbnailPickerWnd();
  ~CThumbnailPickerWnd() override;

  // Makes the frame, the view and the dialog (m_pDialog from m_nDialogTemplate) for
  // `owner`, placed by `anchor` (screen coordinates); with `show` they are shown. False
  // when the view or the dialog cannot be made (nothing is left on screen).
  bool Create(CWnd* owner, CThumbnailProvider* provider, UINT viewId, const RECT& anchor, bool show);
  void ShowPicker();
  CThumbnailView* GetView() const { return m_pView; }
  bool IsDestroyed() const { return m_bDestroyed; }

  int m_nColumns = 4;
  int m_nRows = 2;
  CDialog* m_pDialog = nullptr;  // set by the owner before Create; deleted with the frame
  UINT m_nDialogTemplate = 0;
  HWND m_hOwner = nullptr;  // receives "TVM_ENDPOPUP"

 protected:
  // The frame's size for the view's window size and the dialog's client size.
  void LayoutChildren(int cx, int cy);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnDestroy();
  afx_msg void OnNcDestroy();
  DECLARE_MESSAGE_MAP()

  CThumbnailView* m_pView = nullptr;
  bool m_bClosing = false;
  bool m_bDestroyed = false;
};
