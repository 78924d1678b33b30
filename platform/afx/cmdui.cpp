#include "platform/afx/cmdui.h"

#include <string>

#include "platform/afx/menu.h"
#include "platform/afx/wnd.h"
#include "platform/controls/button.h"
#include "platform/user/dialog.h"

void CCmdUI::Enable(BOOL on) {
  m_bEnableChanged = TRUE;
  if (m_pMenu != nullptr) {  // a submenu's item follows its first command
    // Grayed and disabled both, as owner-drawn menus read a disabled item.
    m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
    return;
  }
  CWnd* wnd = m_pOther;
  if (wnd == nullptr || wnd->m_hWnd == nullptr) return;
  HWND hwnd = wnd->m_hWnd;
  // A control losing its enabled state while it has the focus hands the focus on
  // first, so that the keyboard still reaches the dialog.
  if (!on && ::GetFocus() == hwnd) {
    if (HWND parent = gk::afx::ParentOf(hwnd)) ::SendMessage(parent, WM_NEXTDLGCTL, 0, FALSE);
  }
  ::EnableWindow(hwnd, on ? TRUE : FALSE);
}

void CCmdUI::SetCheck(int check) {
  if (m_pMenu != nullptr) {
    if (m_pSubMenu == nullptr) m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check != 0 ? MF_CHECKED : MF_UNCHECKED));
    return;
  }
  CWnd* wnd = m_pOther;
  if (wnd == nullptr || wnd->m_hWnd == nullptr) return;
  if ((::SendMessage(wnd->m_hWnd, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON) == 0) return;
  ::SendMessage(wnd->m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

void CCmdUI::SetRadio(BOOL on) {
  if (m_pMenu != nullptr && m_pSubMenu == nullptr && on) {
    m_pMenu->CheckMenuRadioItem(m_nIndex, m_nIndex, m_nIndex, MF_BYPOSITION);  // the bullet
    return;
  }
  SetCheck(on ? 1 : 0);
}

void CCmdUI::SetText(LPCTSTR text) {
  if (m_pMenu != nullptr) {
    if (m_pSubMenu != nullptr) return;
    // Only the text changes: the item keeps its kind, state and data (owner-drawn
    // menus keep theirs).
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<LPSTR>(text != nullptr ? text : "");
    m_pMenu->SetMenuItemInfo(m_nIndex, &info, TRUE);
    return;
  }
  CWnd* wnd = m_pOther;
  if (wnd == nullptr || wnd->m_hWnd == nullptr) return;
  const std::string wanted = text != nullptr ? text : "";
  CString current;
  wnd->GetWindowText(current);
  if (std::string(static_cast<LPCTSTR>(current)) != wanted) wnd->SetWindowText(wanted.c_str());
}

void CCmdUI::ContinueRouting() { m_bContinueRouting = TRUE; }

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
  if (target == nullptr) return FALSE;
  m_bEnableChanged = FALSE;
  const BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
  if (disableIfNoHandler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info{nullptr, nullptr};
    Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
  }
  return handled;
}

namespace {

// Buttons that change their own state when clicked keep it without a handler.
bool DisablesWithoutHandler(HWND child) {
  if ((::SendMessage(child, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON) == 0) return false;
  switch (static_cast<DWORD>(::GetWindowLongPtr(child, GWL_STYLE)) & BS_TYPEMASK) {
    case BS_AUTOCHECKBOX:
    case BS_AUTO3STATE:
    case BS_AUTORADIOBUTTON:
    case BS_GROUPBOX:
      return false;
    default:
      return true;
  }
}

}  // namespace

void CWnd::UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler) {
  if (target == nullptr || m_hWnd == nullptr) return;
  const std::vector<HWND> children = gk::afx::ChildrenOf(m_hWnd);
  CCmdUI state;
  state.m_nIndexMax = static_cast<UINT>(children.size());
  UINT index = 0;
  for (HWND child : children) {
    if (!::IsWindow(child)) continue;  // an earlier update destroyed it
    state.m_nIndex = index++;
    state.m_nID = static_cast<UINT>(::GetDlgCtrlID(child));
    state.m_pOther = FromHandle(child);
    state.DoUpdate(target, disableIfNoHandler && DisablesWithoutHandler(child));
  }
}

