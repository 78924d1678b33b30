// CCmdUI: the state of one command's user interface (a dialog control, or a menu item)
// as ON_UPDATE_COMMAND_UI handlers set it.
//
//   void CMyDialog::OnUpdateGo(CCmdUI* ui) { ui->Enable(m_ready); }
//
// DoUpdate asks `target`'s message map for the update handler of m_nID. A handler
// that calls ContinueRouting is treated as not having handled the update (OnCmdMsg
// answers FALSE), so a caller routing through several targets goes on to the next.
// With disableIfNoHandler, a command that has neither an update handler that touched
// Enable nor a command handler is disabled.
//
// For a window (m_pOther): Enable enables or disables it (moving the focus on first
// when a focused control is disabled), SetCheck checks a button, SetRadio checks or
// clears a radio button, SetText replaces the text when it differs. For a menu item
// (m_pMenu, the item at position m_nIndex; m_pSubMenu set for an item that opens a
// submenu, which is left alone) the same goes to the item: greyed, check mark,
// bullet, text.
#pragma once

#include "platform/base/wintypes.h"

class CCmdTarget;
class CMenu;
class CWnd;

class CCmdUI {
 public:
  CCmdUI() = default;
  virtual ~CCmdUI() = default;

  UINT m_nID = 0;
  UINT m_nIndex = 0;  // position of the item among its siblings
  UINT m_nIndexMax = 0;
  CMenu* m_pMenu = nullptr;
  CMenu* m_pSubMenu = nullptr;
  CMenu* m_pParentMenu = nullptr;
  CWnd* m_pOther = nullptr;  // the window whose state this is
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;

  virtual void Enable(BOOL on = TRUE);
  virtual void SetCheck(int check = 1);  // 0 clear, 1 checked, 2 indeterminate
  virtual void SetRadio(BOOL on = TRUE);
  virtual void SetText(LPCTSTR text);
  void ContinueRouting();

  // Runs the update of m_nID against `target`; TRUE when a handler took it.
  BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);
};

// The update of a popup's items is AfxUpdateMenuCommandUI (platform/afx/menu.h).
