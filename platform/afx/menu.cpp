/*
 * Wraps menu handles in CMenu objects through the calling thread's handle map, and refreshes a
 * popup's items before it is shown. Most members pass m_hMenu straight to the menu function of the
 * same name; creation, loading and destruction also go through Attach or Detach to keep the map in
 * step. The refresh walks positions, not ids, and recounts the items after each update because a
 * handler may change the menu under it.
 */
#include "platform/afx/menu.h"

#include "platform/afx/cmdui.h"
#include "platform/afx/gdiobj.h"
#include "platform/afx/handlemap.h"
#include "platform/afx/wnd.h"
#include "platform/resources/resources.h"

IMPLEMENT_DYNCREATE(CMenu, CObject)

namespace {

gk::afx::HandleMap<CMenu, HMENU>& Map() { return gk::afx::PlainThreadHandleMap<CMenu, HMENU, &CMenu::m_hMenu>(); }

HBITMAP BitmapOf(const CBitmap* bitmap) {
  return bitmap != nullptr ? static_cast<HBITMAP>(bitmap->m_hObject) : nullptr;
}

}  // namespace

void AfxUpdateMenuCommandUI(CMenu* popup, CCmdTarget* target, BOOL disableIfNoHandler) {
  // IsMenu also turns away a null handle or one whose menu has been destroyed, so the item count
  // below starts out valid.
  if (popup == nullptr || target == nullptr || !::IsMenu(popup->m_hMenu)) return;
  CCmdUI state;
  state.m_pMenu = popup;
  state.m_nIndexMax = popup->GetMenuItemCount();
  UINT next = 0;
  while (next < state.m_nIndexMax) {
    // Advances before the update runs, so the `continue` paths below cannot loop on the same item.
    state.m_nIndex = next++;
    state.m_nID = popup->GetMenuItemID(static_cast<int>(state.m_nIndex));
    if (state.m_nID == 0) continue;  // a separator
    if (state.m_nID == static_cast<UINT>(-1)) {
      state.m_pSubMenu = popup->GetSubMenu(static_cast<int>(state.m_nIndex));
      if (state.m_pSubMenu == nullptr) continue;
      // A popup item has no command id of its own, so its submenu's first item stands in. An empty
      // submenu, or one that begins with a separator or another submenu, gives no usable id and is
      // left as it is.
      state.m_nID = state.m_pSubMenu->GetMenuItemID(0);
      if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(-1)) continue;
      // FALSE regardless of the caller's wish: a missing handler for the first command must not
      // gray the whole submenu.
      state.DoUpdate(target, FALSE);
    } else {
      state.m_pSubMenu = nullptr;
      state.DoUpdate(target, disableIfNoHandler && state.m_nID < 0xF000);
    }
    // The update removed items (itself, or items before it): go on after it, or, when
    // it went itself, with the item that took its place.
    const UINT count = popup->GetMenuItemCount();
    if (count < state.m_nIndexMax) {
      const UINT removed = state.m_nIndexMax - count;
      // Where the item is now if everything removed stood before it. With 5 items, updating index
      // 2 and removing item 0 gives removed 1 and at 1.
      const UINT at = state.m_nIndex >= removed ? state.m_nIndex - removed : 0;
      // Submenus are compared by handle, because m_nID was replaced above by the id of the
      // submenu's first item and would not match the popup item itself.
      const bool stayed = at < count && (state.m_pSubMenu != nullptr
                                             ? ::GetSubMenu(popup->m_hMenu, static_cast<int>(at)) == state.m_pSubMenu->m_hMenu
                                             : popup->GetMenuItemID(static_cast<int>(at)) == state.m_nID);
      // In that example the item is found at 1 and the walk goes on at 2, the former item 3. Had
      // item 2 removed itself, position 1 would hold another id and 2 + 1 - 1 = 2 again leads to
      // the former item 3. If item 0 removes itself and item 1, the result is clamped to 0.
      next = stayed ? at + 1 : (state.m_nIndex + 1 >= removed ? state.m_nIndex + 1 - removed : 0);
    }
    // Taking the new count also lets the walk reach items appended by the update.
    state.m_nIndexMax = count;
  }
}

namespace gk::afx {

size_t TemporaryMenuCount() { return Map().TemporaryCount(); }

}  // namespace gk::afx

CMenu::~CMenu() { DestroyMenu(); }

CMenu* CMenu::FromHandle(HMENU menu) { return Map().FromHandle(menu); }
CMenu* CMenu::FromHandlePermanent(HMENU menu) { return Map().LookupPermanent(menu); }
void CMenu::DeleteTempMap() { Map().DeleteTemporaries(); }
BOOL CMenu::Attach(HMENU menu) { return Map().Bind(m_hMenu, menu, this); }
HMENU CMenu::Detach() { return Map().Unbind(m_hMenu, this); }

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
BOOL CMenu::LoadMenu(UINT id) { return LoadMenu(MAKEINTRESOURCE(id)); }
BOOL CMenu::LoadMenu(LPCTSTR name) {
  // Tested before loading, so a refused call has no menu to clean up.
  if (m_hMenu != nullptr) return FALSE;
  HMENU menu = ::LoadMenu(AfxGetResourceHandle(), name);
  if (menu == nullptr) return FALSE;
  // A menu that could not be attached has no owner yet and must be destroyed here.
  if (!Attach(menu)) {
    ::DestroyMenu(menu);
    return FALSE;
  }
  return TRUE;
}

BOOL CMenu::DestroyMenu() {
  if (m_hMenu == nullptr) return FALSE;
  // Detach runs first, so the map has forgotten the handle by the time it is destroyed. Submenus
  // still in the menu are destroyed with it.
  return ::DestroyMenu(Detach());
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCTSTR newItem) { return ::AppendMenu(m_hMenu, flags, id, newItem); }
BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id, LPCTSTR newItem) {
  return ::InsertMenu(m_hMenu, position, flags, id, newItem);
}
BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR id, LPCTSTR newItem) {
  return ::ModifyMenu(m_hMenu, position, flags, id, newItem);
}
// Takes the item out but leaves its submenu alive for reuse, whereas DeleteMenu destroys the
// submenu as well.
BOOL CMenu::RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
BOOL CMenu::DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
BOOL CMenu::InsertMenuItem(UINT item, LPMENUITEMINFOA info, BOOL byPosition) {
  return ::InsertMenuItem(m_hMenu, item, byPosition, info);
}
BOOL CMenu::GetMenuItemInfo(UINT item, LPMENUITEMINFOA info, BOOL byPosition) {
  return ::GetMenuItemInfo(m_hMenu, item, byPosition, info);
}
BOOL CMenu::SetMenuItemInfo(UINT item, LPMENUITEMINFOA info, BOOL byPosition) {
  return ::SetMenuItemInfo(m_hMenu, item, byPosition, info);
}
// The menu does not take over the bitmaps: they must outlive their use in it, and the caller
// deletes them. A null one restores the default mark or none.
BOOL CMenu::SetMenuItemBitmaps(UINT position, UINT flags, const CBitmap* unchecked, const CBitmap* checked) {
  return ::SetMenuItemBitmaps(m_hMenu, position, flags, BitmapOf(unchecked), BitmapOf(checked));
}

UINT CMenu::GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
UINT CMenu::GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
UINT CMenu::GetMenuState(UINT id, UINT flags) const { return ::GetMenuState(m_hMenu, id, flags); }
int CMenu::GetMenuString(UINT id, LPTSTR buffer, int maxCount, UINT flags) const {
  return ::GetMenuString(m_hMenu, id, buffer, maxCount, flags);
}
int CMenu::GetMenuString(UINT id, CString& text, UINT flags) const {
  // A first call without a buffer only measures: "Open" answers 4, so 5 characters are reserved
  // and offered to the second call. A missing item measures 0 and ends as empty text with 0
  // answered.
  const int length = ::GetMenuString(m_hMenu, id, nullptr, 0, flags);
  std::string buffer(static_cast<size_t>(length) + 1, '\0');
  const int n = ::GetMenuString(m_hMenu, id, buffer.data(), length + 1, flags);
  buffer.resize(static_cast<size_t>(n));
  text = buffer.c_str();
  return n;
}
CMenu* CMenu::GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }

// Answers the previous check state, or (UINT)-1 when there is no such item.
UINT CMenu::CheckMenuItem(UINT id, UINT check) { return ::CheckMenuItem(m_hMenu, id, check); }
UINT CMenu::EnableMenuItem(UINT id, UINT enable) { return static_cast<UINT>(::EnableMenuItem(m_hMenu, id, enable)); }
BOOL CMenu::CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags) {
  return ::CheckMenuRadioItem(m_hMenu, first, last, item, flags);
}
BOOL CMenu::SetDefaultItem(UINT item, BOOL byPosition) { return ::SetMenuDefaultItem(m_hMenu, item, byPosition); }
// The menu function takes byPosition before the flags, the reverse of this member. Without a
// default item the answer is (UINT)-1.
UINT CMenu::GetDefaultItem(UINT flags, BOOL byPosition) { return ::GetMenuDefaultItem(m_hMenu, byPosition, flags); }

// With TPM_RETURNCMD the BOOL carries the chosen command id, 0 when nothing was chosen, so do not
// compare it with TRUE.
BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect) {
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner != nullptr ? owner->m_hWnd : nullptr, rect);
}
BOOL CMenu::TrackPopupMenuEx(UINT flags, int x, int y, CWnd* owner, LPTPMPARAMS params) {
  return ::TrackPopupMenuEx(m_hMenu, flags, x, y, owner != nullptr ? owner->m_hWnd : nullptr, params);
}
