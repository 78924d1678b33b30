/*
 * Shows thumbnails in a temporary window near an anchor rectangle, either as a bare popup that
 * ends on a choice, Escape or loss of focus, or as a picker that pairs the view with a dialog and
 * ends when deactivated. Both create the frame, then its children, then attach the provider, whose
 * item count sets the window's size. The outcome goes to the owner window as the end message. The
 * popup object contains its host, so it is deleted after the host's window has gone, while the
 * picker deletes its dialog when its own window goes.
 */
#include "controls/ThumbnailPopup.h"

#include <algorithm>

#include "controls/NumericEditCtrl.h"
#include "controls/StatusPopup.h"
#include "controls/VisualStyles.h"
#include "platform/gdi/syscolor.h"
#include "platform/user/focus.h"
#include "platform/user/screen.h"
#include "platform/user/windowpos.h"

namespace {

constexpr int kPickerMargin = 5;  // between the picker's frame and its children
constexpr UINT kAdjustOutside = 1;  // CalcWindowRect: the whole window rectangle, client edge included

// The grid a popup shows for `count` items with at most `columns` x `rows` cells.
CSize GridFor(int count, int columns, int rows) {
  // With 4 columns and 5 rows at most, 10 items give 4 x 3 cells, as (10 + 3) / 4 = 3, and 30
  // items give 4 x 5. No items give 0 x 0. The lower bound on columns also keeps the division from
  // dividing by zero.
  count = std::max(0, count);
  columns = std::max(1, columns);
  return CSize(std::min(columns, count), std::min(rows, (count + columns - 1) / columns));
}

// The view's window rectangle for a grid: laid out for it, and wide enough for the
// vertical scroll bar beside all the columns when the items need more rows.
CRect ViewRectFor(CThumbnailView* view, CSize grid, bool scrolls) {
  const CSize cell = view->GetCellSize();
  // This is the client size: a 4 x 3 grid of 50 x 40 cells gives 202 x 122. The layout is computed
  // for it before CalcWindowRect adds the view's own borders, so callers receive the outer size.
  CRect rect(0, 0, grid.cx * cell.cx + 2, grid.cy * cell.cy + 2);
  if (scrolls) rect.right += ::GetSystemMetrics(SM_CXVSCROLL);
  view->RecalcLayout(rect);
  view->CalcWindowRect(&rect, kAdjustOutside);
  return rect;
}

// The same styles give the same class name on every call, so the popup's host and the picker share
// one window class.
LPCTSTR PopupClass() { return AfxRegisterWndClass(CS_DBLCLKS | CS_GLOBALCLASS); }

}  // namespace

// The host.

HWND CThumbnailPopupHost::Receiver() const {
  if (m_hOwner != nullptr) return m_hOwner;
  // For a top-level popup window GetParent returns its owner.
  return m_hWnd != nullptr ? ::GetParent(m_hWnd) : nullptr;
}

LRESULT CThumbnailPopupHost::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A selection change is sent, so the owner's answer goes back to the view. The end message is
  // posted, so the owner handles it later, when the popup may already be destroyed.
  if (message == CThumbnailView::SelChangeMessage()) {
    HWND owner = Receiver();
    return owner != nullptr ? ::SendMessage(owner, message, wParam, lParam) : 0;
  }
  if (message == CThumbnailPopup::EndPopupMessage()) {
    if (HWND owner = Receiver()) ::PostMessage(owner, message, wParam, lParam);
    return 0;
  }
  if (message == WM_SIZE && m_pView != nullptr && m_pView->m_hWnd != nullptr) {
    // The view fills the host's client area, so sizing the host is enough to size both.
    m_pView->SetWindowPos(nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam), SWP_NOACTIVATE | SWP_NOZORDER);
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// The view's window is destroyed first and leaves its object alive with m_bViewGone set. Deleting
// the view here destroys this host too, as its member, so nothing may use the host afterwards.
void CThumbnailPopupHost::PostNcDestroy() {
  // The view (which holds this object) waited for its host's window to go.
  if (m_pView != nullptr && m_pView->m_bViewGone) delete m_pView;
}

// The popup.

IMPLEMENT_DYNCREATE(CThumbnailPopup, CThumbnailView)

BEGIN_MESSAGE_MAP(CThumbnailPopup, CThumbnailView)
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_KEYDOWN()
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

UINT CThumbnailPopup::EndPopupMessage() {
  // Registration gives the same number for the same name throughout the session, so one lookup is
  // enough.
  static const UINT message = ::RegisterWindowMessage("TVM_ENDPOPUP");
  return message;
}

// With a work area of 800 x 600 and a size of 200 x 150, an anchor at left 700 and bottom 100 fits
// below, moved left to x = 600. With the anchor's bottom at 500 it would end at 650, so it goes
// beside the anchor at y = 450: to the right if there is room, else to the left. When neither side
// fits, the flag chooses between the work area's right edge and the point (0, 0).
CPoint CThumbnailPopup::PlaceBelowOrBeside(const RECT& anchor, CSize size, const RECT& work,
                                           bool rightAlignWhenNoSide) {
  CPoint at;
  if (anchor.bottom + size.cy <= work.bottom) {
    at = CPoint(anchor.left, anchor.bottom);
    if (at.x + size.cx > work.right) at.x = work.right - size.cx;
    return at;
  }
  at.y = work.bottom - size.cy;
  at.x = anchor.right;
  if (at.x + size.cx > work.right) {
    if (anchor.left >= size.cx) {
      at.x = anchor.left - size.cx;
    } else if (rightAlignWhenNoSide) {
      at.x = work.right - size.cx;
    } else {
      at = CPoint(0, 0);
    }
  }
  return at;
}

CThumbnailPopup* CThumbnailPopup::CreatePopup(CWnd* owner, CThumbnailProvider* provider, UINT viewId,
                                              const RECT& anchor, bool show) {
  auto* popup = static_cast<CThumbnailPopup*>(RUNTIME_CLASS(CThumbnailPopup)->CreateObject());
  if (popup == nullptr) return nullptr;
  CThumbnailPopupHost& host = popup->m_host;
  HWND ownerWindow = owner != nullptr ? owner->m_hWnd : nullptr;
  if (!host.CreateEx(0, PopupClass(), "", WS_POPUP | WS_BORDER, 0, 0, 0, 0, ownerWindow, nullptr)) {
    delete popup;
    return nullptr;
  }
  if (!popup->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 0, 0), &host, viewId)) {
    host.DestroyWindow();
    delete popup;
    return nullptr;
  }
  // Set once both windows exist. On the failure paths above the host has no view to delete in
  // PostNcDestroy, so this function deletes the popup itself.
  host.m_pView = popup;
  host.m_hOwner = ownerWindow;
  // The provider must be attached before PlaceFor, which sizes the window from its item count.
  popup->SetProvider(provider);
  popup->PlaceFor(anchor);
  if (show) popup->ShowPopup();
  return popup;
}

void CThumbnailPopup::PlaceFor(const RECT& anchor) {
  const int count = m_provider != nullptr ? std::max(0, m_provider->GetCount()) : 0;
  const CSize grid = GridFor(count, kMaxColumns, kMaxRows);
  CRect rect = ViewRectFor(this, grid, count > kMaxColumns * kMaxRows);
  RECT work;
  GetWorkArea(&work);
  const CPoint at = PlaceBelowOrBeside(anchor, rect.Size(), work, true);
  // The resulting WM_SIZE makes the host fit the view, which is why m_pView has to be set by now.
  m_host.SetWindowPos(nullptr, at.x, at.y, rect.Width(), rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void CThumbnailPopup::ShowPopup() {
  m_host.ShowWindow(SW_SHOW);
  ShowWindow(SW_SHOW);
  OnInitialUpdate();
}

void CThumbnailPopup::OnInitialUpdate() {
  // The focus brings the keys to OnKeyDown, and losing it closes the popup through OnKillFocus.
  SetFocus();
  CThumbnailView::OnInitialUpdate();
}

// Must come before ClosePopup, as it needs the host's window and the view's control id. The host
// turns the sent message into a posted one, with m_focus as its lParam.
void CThumbnailPopup::ReportChoice() {
  if (m_bClosing) return;
  if (m_provider != nullptr) m_provider->StopLoading();
  // The id, not the object: the popup is gone when the owner reads the message.
  m_host.SendMessage(EndPopupMessage(), static_cast<WPARAM>(GetDlgCtrlID()), static_cast<LPARAM>(m_focus));
}

void CThumbnailPopup::ClosePopup() {
  if (m_bClosing) return;
  // Set before the window is destroyed: that takes the focus away, and OnKillFocus calls this
  // method again. Once DestroyWindow returns this object has been deleted, so callers must return
  // without touching a member.
  m_bClosing = true;
  if (m_provider != nullptr) m_provider->StopLoading();
  m_host.DestroyWindow();  // takes the view, and this object, with it
}

void CThumbnailPopup::PostNcDestroy() {
  // The host's window is still going: it deletes this object when it has gone.
  if (m_host.m_hWnd != nullptr) {
    // Children are destroyed while the host's own destruction is still under way. Deleting the
    // view now would also delete the host object in the middle of handling its messages.
    m_bViewGone = true;
    return;
  }
  CThumbnailView::PostNcDestroy();
}

void CThumbnailPopup::OnLButtonUp(UINT flags, CPoint point) {
  // The base class handles the click first; ReportChoice then sends whatever m_focus holds.
  CThumbnailView::OnLButtonUp(flags, point);
  if (m_bClosing) return;
  ReportChoice();
  ClosePopup();
}

void CThumbnailPopup::OnLButtonDblClk(UINT flags, CPoint point) {
  CThumbnailView::OnLButtonDblClk(flags, point);
  if (m_bClosing) return;
  ReportChoice();
  ClosePopup();
}

void CThumbnailPopup::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  switch (key) {
    case VK_RETURN:
    case VK_SPACE:
      ReportChoice();
      ClosePopup();
      return;
    case VK_ESCAPE:
      // Closes without ReportChoice, so the owner receives no end message.
      ClosePopup();
      return;
    default:
      CThumbnailView::OnKeyDown(key, repeat, flags);
  }
}

void CThumbnailPopup::OnKillFocus(CWnd* newWnd) {
  CThumbnailView::OnKillFocus(newWnd);
  ClosePopup();
}

// The picker.

BEGIN_MESSAGE_MAP(CThumbnailPickerWnd, CWnd)
  ON_WM_ACTIVATE()
  ON_WM_SIZE()
  ON_WM_ERASEBKGND()
  ON_WM_DESTROY()
  ON_WM_NCDESTROY()
END_MESSAGE_MAP()

CThumbnailPickerWnd::CThumbnailPickerWnd() = default;

CThumbnailPickerWnd::~CThumbnailPickerWnd() {
  // Going with its creator: no one is left to tell.
  m_bClosing = true;
  // Destroying an active frame deactivates it; with m_bClosing set, OnActivate neither reports the
  // end nor destroys the window again.
  if (m_hWnd != nullptr) DestroyWindow();
}

bool CThumbnailPickerWnd::Create(CWnd* owner, CThumbnailProvider* provider, UINT viewId, const RECT& anchor,
                                 bool show) {
  // The dialog object must be supplied beforehand. It is deleted and its pointer cleared when the
  // window goes, so another Create needs a new dialog.
  if (m_hWnd != nullptr || m_pDialog == nullptr) return false;
  auto* view = static_cast<CThumbnailView*>(RUNTIME_CLASS(CThumbnailView)->CreateObject());
  if (view == nullptr) return false;
  HWND ownerWindow = owner != nullptr ? owner->m_hWnd : nullptr;
  m_bClosing = m_bDestroyed = false;
  if (!CreateEx(0, PopupClass(), "", WS_POPUP | WS_BORDER, 0, 0, 0, 0, ownerWindow, nullptr)) {
    delete view;
    return false;
  }
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_BORDER, CRect(0, 0, 0, 0), this, viewId)) {
    delete view;
    m_bClosing = true;
    DestroyWindow();
    return false;
  }
  m_pView = view;
  if (!m_pDialog->Create(m_nDialogTemplate, this)) {
    // Keeps OnActivate from reporting the end of a picker whose creation failed.
    m_bClosing = true;
    DestroyWindow();  // the view and the dialog object go with the frame
    return false;
  }
  // Attached after all the windows exist, so the failure paths above leave the provider alone.
  view->SetProvider(provider);

  const int count = provider != nullptr ? std::max(0, provider->GetCount()) : 0;
  const int columns = std::max(1, m_nColumns), rows = std::max(1, m_nRows);
  const CSize grid = GridFor(count, columns, rows);
  const CRect viewRect = ViewRectFor(view, grid, count > columns * rows);
  CRect dialogClient;
  m_pDialog->GetClientRect(&dialogClient);
  // The wider child sets the width and both heights add up: a dialog of 180 x 40 over a view of
  // 220 x 160 gives 230 x 210 with the margins.
  const CSize size(std::max(dialogClient.Width(), viewRect.Width()) + 2 * kPickerMargin,
                   dialogClient.Height() + viewRect.Height() + 2 * kPickerMargin);
  RECT work;
  GetWorkArea(&work);
  const CPoint at = CThumbnailPopup::PlaceBelowOrBeside(anchor, size, work, false);
  // The WM_SIZE this causes places the dialog and the view through OnSize.
  SetWindowPos(nullptr, at.x, at.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  if (show) ShowPicker();
  return true;
}

void CThumbnailPickerWnd::ShowPicker() {
  if (m_hWnd == nullptr) return;
  ShowWindow(SW_SHOW);
  if (m_pDialog != nullptr && m_pDialog->m_hWnd != nullptr) m_pDialog->ShowWindow(SW_SHOW);
  if (m_pView != nullptr) {
    m_pView->ShowWindow(SW_SHOW);
    m_pView->OnInitialUpdate();
  }
}

void CThumbnailPickerWnd::LayoutChildren(int cx, int cy) {
  // The frame can receive WM_SIZE while it is being created, before its children exist.
  if (m_pView == nullptr || m_pView->m_hWnd == nullptr || m_pDialog == nullptr || m_pDialog->m_hWnd == nullptr) {
    return;
  }
  CRect dialogClient;
  m_pDialog->GetClientRect(&dialogClient);
  const int dialogX = (cx - dialogClient.Width()) / 2;
  m_pDialog->SetWindowPos(nullptr, dialogX, kPickerMargin, dialogClient.Width(), dialogClient.Height(),
                          SWP_NOZORDER | SWP_NOACTIVATE);
  const int top = kPickerMargin + dialogClient.Height();
  // The dialog keeps its size and the view takes the rest. In a client area of 230 x 210, a dialog
  // of 180 x 40 sits at x = 25, and the view starts at y = 45 with 220 x 160. The lower bounds
  // keep a very small frame from giving negative sizes.
  m_pView->SetWindowPos(nullptr, kPickerMargin, top, std::max(0, cx - 2 * kPickerMargin),
                        std::max(0, cy - top - kPickerMargin), SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CThumbnailPickerWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The view reports to its parent, this frame, which passes the message to the dialog and returns
  // the dialog's answer.
  if (message == CThumbnailView::SelChangeMessage() || message == CThumbnailView::SelDblClkMessage()) {
    if (m_pDialog != nullptr && m_pDialog->m_hWnd != nullptr) return m_pDialog->SendMessage(message, wParam, lParam);
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

void CThumbnailPickerWnd::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  CWnd::OnActivate(state, other, minimized);
  // Activation passing to one of these two kinds of window leaves the picker open.
  if (other != nullptr &&
      (other->IsKindOf(RUNTIME_CLASS(CNeTrackPopup)) || other->IsKindOf(RUNTIME_CLASS(CStatusPopup)))) {
    return;
  }
  if (state != WA_INACTIVE || m_bClosing) return;
  // Set before the owner is told and the window destroyed, since either can bring another
  // deactivation here. The message is sent rather than posted because it carries this object's
  // address, which must still be valid when the owner reads it.
  m_bClosing = true;
  if (m_hOwner != nullptr && ::IsWindow(m_hOwner)) {
    ::SendMessage(m_hOwner, CThumbnailPopup::EndPopupMessage(), reinterpret_cast<WPARAM>(this), -1);
  }
  DestroyWindow();
}

void CThumbnailPickerWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  LayoutChildren(cx, cy);
}

BOOL CThumbnailPickerWnd::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  // The window class has no background brush, so the frame paints the margins around its children
  // itself.
  dc->FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
  return TRUE;
}

void CThumbnailPickerWnd::OnDestroy() {
  // WM_DESTROY reaches the frame before its children are destroyed, so the view can still be asked
  // for its provider.
  if (m_pView != nullptr && m_pView->GetProvider() != nullptr) m_pView->GetProvider()->StopLoading();
  m_bDestroyed = true;
  CWnd::OnDestroy();
}

void CThumbnailPickerWnd::OnNcDestroy() {
  // The dialog is kept in a local because the base call ends in PostNcDestroy, where a derived
  // class may delete this object. The members are cleared before that call, and the dialog's
  // window has already gone when its object is deleted.
  CDialog* dialog = m_pDialog;
  m_pDialog = nullptr;
  m_pView = nullptr;  // deleted with its window
  CWnd::OnNcDestroy();
  delete dialog;
}
