/*
 * Puts a property sheet in the place of a dialog's placeholder control and fits its tabs and shown
 * page to the space. CreateFromDlgItem notes the placeholder's geometry and neighbour, creates the
 * sheet, and only then destroys the placeholder and takes over its id. LayoutPages can be run
 * again after a resize.
 */
#include "app/OptionsSheet.h"

#include "platform/afx/ctrlwrappers.h"

IMPLEMENT_DYNAMIC(COptionsSheet, CPropertySheet)

COptionsSheet::COptionsSheet() : CPropertySheet(static_cast<LPCTSTR>("")) {}

BOOL COptionsSheet::CreateFromDlgItem(UINT placeholderId, CWnd* parent) {
  // A sheet that already has a window is refused, so one object cannot be created twice.
  if (parent == nullptr || m_hWnd != nullptr) return FALSE;
  HWND placeholder = ::GetDlgItem(parent->m_hWnd, static_cast<int>(placeholderId));
  if (placeholder == nullptr) return FALSE;
  CRect rect;
  ::GetWindowRect(placeholder, &rect);
  // The rectangle was in screen coordinates, but a child window is placed in its parent's client
  // coordinates.
  parent->ScreenToClient(&rect);
  // The sheet goes where the placeholder stood in the z-order, so tabbing meets it in
  // the same place.
  HWND before = ::GetWindow(placeholder, GW_HWNDPREV);

  m_strCaption = "";
  m_pParentWnd = parent;
  if (!Create(parent, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0)) return FALSE;
  ::DestroyWindow(placeholder);
  // The id is taken once the placeholder is gone, so the dialog never has two children answering
  // to it.
  SetDlgCtrlID(static_cast<int>(placeholderId));
  ModifyStyleEx(0, WS_EX_CONTROLPARENT);
  ::SetWindowPos(m_hWnd, before != nullptr ? before : HWND_TOP, rect.left, rect.top, rect.Width(), rect.Height(),
                 SWP_NOACTIVATE);
  LayoutPages();
  return TRUE;
}

void COptionsSheet::LayoutPages() {
  if (m_hWnd == nullptr) return;
  CWnd* tab = GetTabControl();
  if (tab == nullptr) return;
  CRect client;
  GetClientRect(&client);
  // The tab control is sized first because the page area below is worked out from its new
  // rectangle.
  tab->MoveWindow(0, 0, client.Width(), client.Height());

  CPropertyPage* page = GetActivePage();
  if (page == nullptr || page->m_hWnd == nullptr) return;
  CRect area;
  tab->GetWindowRect(&area);
  // FALSE turns the tab's window rectangle into the display area left below the tabs. This is done
  // in screen coordinates, and the result is then converted for the page.
  tab->SendMessage(TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  ScreenToClient(&area);
  page->MoveWindow(&area);
}

int COptionsSheet::ExtraRowsHeight() const {
  if (m_hWnd == nullptr) return 0;
  CWnd* tab = GetTabControl();
  if (tab == nullptr) return 0;
  const int rows = static_cast<int>(tab->SendMessage(TCM_GETROWCOUNT));
  RECT item{};
  if (rows <= 1 || !tab->SendMessage(TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item))) return 0;
  // Three rows of tabs 20 high give (3 - 1) * 20 = 40.
  return (rows - 1) * static_cast<int>(item.bottom - item.top);
}
