// CMenu: a class-library object owning a menu handle (platform/user/menu.h), with the
// same handle map as windows and drawing objects: FromHandle answers the attached
// object of a handle or a temporary one, freed at idle time (CWinThread::OnIdle). An
// attached menu is destroyed with its object unless it was taken back with Detach.
#pragma once

#include "platform/afx/cstring.h"
#include "platform/afx/object.h"
#include "platform/base/wintypes.h"
#include "platform/user/menu.h"
#include "platform/user/menuloop.h"

class CBitmap;
class CWnd;

class CMenu : public CObject {
  DECLARE_DYNCREATE(CMenu)

 public:
  CMenu() = default;
  ~CMenu() override;

  HMENU m_hMenu = nullptr;
  operator HMENU() const { return m_hMenu; }
  HMENU GetSafeHmenu() const { return m_hMenu; }

  static CMenu* FromHandle(HMENU menu);
  static CMenu* FromHandlePermanent(HMENU menu);
  static void DeleteTempMap();
  BOOL Attach(HMENU menu);  // FALSE when already holding one or `menu` is attached elsewhere
  HMENU Detach();

  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  BOOL LoadMenu(UINT id);  // from the class library's resource module
  BOOL LoadMenu(LPCTSTR name);
  BOOL DestroyMenu();

  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCTSTR newItem = nullptr);
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCTSTR newItem = nullptr);
  BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCTSTR newItem = nullptr);
  BOOL RemoveMenu(UINT position, UINT flags);
  BOOL DeleteMenu(UINT position, UINT flags);
  BOOL InsertMenuItem(UINT item, LPMENUITEMINFOA info, BOOL byPosition = FALSE);
  BOOL GetMenuItemInfo(UINT item, LPMENUITEMINFOA info, BOOL byPosition = FALSE);
  BOOL SetMenuItemInfo(UINT item, LPMENUITEMINFOA info, BOOL byPosition = FALSE);
  BOOL SetMenuItemBitmaps(UINT position, UINT flags, const CBitmap* unchecked, const CBitmap* checked);

  UINT GetMenuItemCount() const;  // (UINT)-1 for no menu
  UINT GetMenuItemID(int position) const;
  UINT GetMenuState(UINT id, UINT flags) const;
  int GetMenuString(UINT id, LPTSTR buffer, int maxCount, UINT flags) const;
  int GetMenuString(UINT id, CString& text, UINT flags) const;
  CMenu* GetSubMenu(int position) const;  // a temporary object unless the submenu is attached

  UINT CheckMenuItem(UINT id, UINT check);
  UINT EnableMenuItem(UINT id, UINT enable);
  BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags);
  BOOL SetDefaultItem(UINT item, BOOL byPosition = FALSE);
  UINT GetDefaultItem(UINT flags, BOOL byPosition = FALSE);

  // Shows the menu at (x, y) owned by `owner` (platform/user/menuloop.h).
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);
  BOOL TrackPopupMenuEx(UINT flags, int x, int y, CWnd* owner, LPTPMPARAMS params);
};

class CCmdTarget;

// Brings the items of `popup` up to date before it opens (from a WM_INITMENUPOPUP
// handler): one command-state update (CCmdUI, platform/afx/cmdui.h) per item, routed
// through `target`'s OnCmdMsg; an item that opens a submenu is updated under the id of
// the submenu's first item, separators are left alone. The update's Enable, SetCheck,
// SetRadio and SetText act on the item by its position. With `disableIfNoHandler`, a
// command below 0xF000 (not a system command) with neither an update handler that
// enabled it nor a command handler is grayed. An update may add or remove items: the
// walk follows, so no item is skipped or visited twice.
void AfxUpdateMenuCommandUI(CMenu* popup, CCmdTarget* target, BOOL disableIfNoHandler);

namespace gk::afx {

// How many temporary menu objects the calling thread holds.
size_t TemporaryMenuCount();

}  // namespace gk::afx
