/*
 * Keeps menus as lists of items in a handle table and implements the Win32 menu calls on top of
 * it. Items refer to submenus by handle, so walking a menu means looking up a handle at each step,
 * and a stale one counts as no submenu. AppendMenu, InsertMenu and InsertMenuItem build an item
 * first and hand it to Insert, while most calls that read or change an item find it with Locate.
 * The table's contents share one recursive lock, which lets these functions call each other while
 * holding it. A window's own menu sits in its window record under a different lock. System menus
 * are built on the first GetSystemMenu and destroyed by a window observer when their window goes.
 */
#include "platform/user/menu.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/handletable.h"
#include "platform/base/winerror.h"
#include "platform/resources/resourceloaders.h"
#include "platform/user/input.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowrecord.h"

namespace gk::user {
namespace {

using Item = MenuItemData;

struct Menu {
  bool popup = true;
  // Null for an ordinary menu. Set on the system menu itself, not on its submenus, so IsSystemMenu
  // answers false for those.
  HWND systemOf = nullptr;  // the window whose system menu this is
  std::vector<Item> items;
};

// One lock for the contents of every menu: each call holds it briefly and never while
// it calls out.
std::recursive_mutex& MenuMutex() {
  // Allocated once and not freed, so calls made while the process shuts down still find it alive.
  // The same goes for the two tables below.
  static auto* m = new std::recursive_mutex;
  return *m;
}

gk::HandleTable<Menu, HMENU>& Menus() {
  static auto* table = new gk::HandleTable<Menu, HMENU>(0x10004, 4);
  return *table;
}

// The system menus of the windows that asked for theirs.
std::map<HWND, HMENU>& SystemMenus() {
  // Read and changed under MenuMutex. DestroyMenu and the window observer both take entries out,
  // so a handle found here has normally not been destroyed.
  static auto* menus = new std::map<HWND, HMENU>;
  return *menus;
}

// The returned pointer keeps the contents alive even if the handle is destroyed meanwhile, but the
// items still need MenuMutex.
std::shared_ptr<Menu> Find(HMENU menu) {
  auto m = Menus().Find(menu);
  if (!m) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return m;
}

// Bound for the recursive walks over submenus, and for the depth of menus built from a template.
// It makes them end even on a very deep nest.
constexpr int kMaxNesting = 32;

// The item `item` names: by position in `menu`, or by command in it and its submenus.
// Answers the menu holding it and its index.
bool Locate(const std::shared_ptr<Menu>& menu, UINT item, UINT flags, std::shared_ptr<Menu>* holder, size_t* index,
            int depth = 0) {
  // A null menu comes from a bad handle or a submenu already destroyed. It counts as having no
  // items, and the search goes on with the next item.
  if (!menu || depth > kMaxNesting) return false;
  // A position counts in this menu alone and never reaches into submenus. The outputs are written
  // on success only.
  if (flags & MF_BYPOSITION) {
    if (item >= menu->items.size()) return false;
    *holder = menu;
    *index = item;
    return true;
  }
  // Depth first in item order: a submenu is searched at the place where its item stands. With
  // items File (a submenu holding 7) and then a plain 7, the one inside File is found.
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const Item& it = menu->items[i];
    if (it.submenu == nullptr && it.id == item) {
      *holder = menu;
      *index = i;
      return true;
    }
    if (it.submenu != nullptr && Locate(Menus().Find(it.submenu), item, flags, holder, index, depth + 1)) return true;
  }
  // An item opening a submenu answers to its own id (what WM_DRAWITEM names it by) when
  // no item of the submenus has that id.
  for (size_t i = 0; i < menu->items.size(); ++i) {
    if (menu->items[i].submenu != nullptr && menu->items[i].id == item) {
      *holder = menu;
      *index = i;
      return true;
    }
  }
  return false;
}

// Locate, setting ERROR_MENU_ITEM_NOT_FOUND (or the bad handle's error) when it fails.
bool LocateItem(HMENU menu, UINT item, UINT flags, std::shared_ptr<Menu>* holder, size_t* index) {
  auto m = Find(menu);
  if (!m) return false;
  if (Locate(m, item, flags, holder, index)) return true;
  SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
  return false;
}

// An item from the MF_* flags of AppendMenu and friends.
bool ItemFromFlags(UINT flags, UINT_PTR id, LPCSTR newItem, Item* out) {
  // The MF_* word mixes state, type and the meaning of the other two arguments. State and type
  // bits are split here; the kind of content is decided below.
  Item it;
  it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
  it.type = flags & (MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY);
  if (flags & MF_POPUP) {
    HMENU sub = reinterpret_cast<HMENU>(id);
    // With MF_POPUP the id argument is the submenu's handle. It is checked now, so a bad handle
    // fails before any menu is touched.
    if (!Menus().Find(sub)) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return false;
    }
    it.submenu = sub;
    // The low 32 bits of the handle double as the item's id, which lets Locate's second pass find
    // the item by it.
    it.id = static_cast<UINT>(id);
  } else {
    it.id = static_cast<UINT>(id);
  }
  // The kinds are tried in this order, so a separator wins over the rest and loses its submenu and
  // id. Plain text is the last case because MF_STRING is zero and can't be tested as a bit.
  if (flags & MF_SEPARATOR) {
    it.type |= MFT_SEPARATOR;
    it.submenu = nullptr;
    it.id = 0;
  } else if (flags & MF_OWNERDRAW) {
    it.type |= MFT_OWNERDRAW;
    // For owner-drawn and bitmap items newItem is not a string but a value or handle in a
    // pointer's clothing. It must not be read as text.
    it.data = reinterpret_cast<ULONG_PTR>(newItem);
  } else if (flags & MF_BITMAP) {
    it.type |= MFT_BITMAP;
    it.bitmap = reinterpret_cast<HBITMAP>(const_cast<char*>(newItem));
  } else if (newItem != nullptr) {
    it.text = newItem;
  }
  *out = std::move(it);
  return true;
}

// Tells whether the menu `into` is `sub` itself or lies somewhere below it. The objects are
// compared, not the handles. A nest deeper than kMaxNesting also answers true, so callers refuse
// it instead of walking on.
bool HasCycle(HMENU sub, const std::shared_ptr<Menu>& into, int depth = 0) {
  auto m = Menus().Find(sub);
  if (!m || depth > kMaxNesting) return depth > kMaxNesting;
  if (m == into) return true;
  for (const Item& it : m->items)
    if (it.submenu && HasCycle(it.submenu, into, depth + 1)) return true;
  return false;
}

// The handle leaves the table before its submenus are visited, so a menu that turns up twice in
// the tree is taken down once and the second visit stops at the failed lookup.
void DestroyTree(HMENU menu, int depth = 0) {
  auto m = Menus().Remove(menu);
  if (!m || depth > kMaxNesting) return;
  for (const Item& it : m->items)
    if (it.submenu) DestroyTree(it.submenu, depth + 1);
}

int Insert(HMENU menu, UINT position, UINT flags, const Item& item) {
  std::lock_guard<std::recursive_mutex> lock(MenuMutex());
  auto m = Find(menu);
  if (!m) return FALSE;
  if (item.submenu && HasCycle(item.submenu, m)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Without a position to look up, the item goes to the end of this menu. With one, it goes in
  // front of the item found, which for a command may lie in a submenu; the holder then changes
  // too.
  std::shared_ptr<Menu> holder = m;
  size_t index = m->items.size();
  if (position != static_cast<UINT>(-1)) {
    if (!Locate(m, position, flags, &holder, &index)) {
      // A position past the end appends, but a command that isn't found is an error. In a menu of
      // 3 items, position 9 gives index 3.
      if (!(flags & MF_BYPOSITION)) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
      }
      holder = m;
      index = m->items.size();
    }
  }
  // A menu has at most one default item here, so the newcomer takes the mark from the others. The
  // insertion itself can move the vector's storage: references to items taken earlier are dead
  // afterwards.
  if (item.state & MFS_DEFAULT)
    for (Item& other : holder->items) other.state &= ~MFS_DEFAULT;
  holder->items.insert(holder->items.begin() + static_cast<std::ptrdiff_t>(index), item);
  return TRUE;
}

UINT StateFlags(const Item& it) {
  return (it.type & ~MFT_RADIOCHECK) | it.state | (it.submenu ? MF_POPUP : 0);
}

// `size` counts bytes and includes the closing zero. The text is UTF-8, so a cut must not split a
// character: for "Файл" and size 4, n starts at 3, byte 3 is the second half of "а", and n steps
// back to 2, leaving "Ф" and the zero. A null buffer or a size of zero or less writes nothing.
void CopyText(const std::string& text, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

// Default system-menu texts.
struct SystemItem {
  UINT id;
  const char* text;
};
// In the texts & stands before the mnemonic letter and a tab before the shortcut. The ids are
// WM_SYSCOMMAND codes.
constexpr SystemItem kRestore{SC_RESTORE, "&Восстановить"};
constexpr SystemItem kMove{SC_MOVE, "&Переместить"};
constexpr SystemItem kSize{SC_SIZE, "&Размер"};
constexpr SystemItem kMinimize{SC_MINIMIZE, "&Свернуть"};
constexpr SystemItem kMaximize{SC_MAXIMIZE, "Р&азвернуть"};
constexpr SystemItem kClose{SC_CLOSE, "&Закрыть\tAlt+F4"};

// Destroys a window's system menu along with the window. The map entry goes first, so a later
// window with the same handle value doesn't inherit the old menu.
class SystemMenuReaper : public WindowObserver {
 public:
  void OnWindowChanged(const WindowChange& change) override {
    if (!(change.what & kWindowDestroyed)) return;
    HMENU menu = nullptr;
    {
      std::lock_guard<std::recursive_mutex> lock(MenuMutex());
      auto it = SystemMenus().find(change.hwnd);
      if (it == SystemMenus().end()) return;
      menu = it->second;
      SystemMenus().erase(it);
    }
    DestroyMenu(menu);
  }
};

// The static's initialiser runs once even with several threads, so one observer is registered
// however often this is called. GetSystemMenu calls it before taking MenuMutex, which keeps the
// registration outside that lock.
void WatchWindows() {
  static SystemMenuReaper* reaper = [] {
    auto* r = new SystemMenuReaper;  // lives until the process ends
    AddWindowObserver(r);
    return r;
  }();
  (void)reaper;
}

}  // namespace

// Builds depth first: a submenu is complete before the item that opens it is inserted. The top
// level is a menu bar, the levels below are popups. The caller owns the result, and destroying it
// takes the submenus along.
HMENU MenuFromTemplate(const gk::res::MenuTemplate& menu) {
  struct Build {
    static HMENU Items(const std::vector<gk::res::MenuItemTemplate>& items, bool popup, int depth) {
      HMENU m = popup ? CreatePopupMenu() : CreateMenu();
      if (!m) return nullptr;
      for (const auto& t : items) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
        info.fType = t.type;
        info.fState = t.state;
        info.wID = t.id;
        // The cast is harmless because SetMenuItemInfo, which receives this through
        // InsertMenuItem, copies the text and doesn't write to it.
        info.dwTypeData = const_cast<LPSTR>(t.text.c_str());
        if (t.popup) {
          // Beyond the nesting bound a popup item is left out together with its contents; its
          // neighbours are still added.
          if (depth >= kMaxNesting) continue;
          info.fMask |= MIIM_SUBMENU;
          info.hSubMenu = Items(t.items, true, depth + 1);
        }
        InsertMenuItem(m, static_cast<UINT>(-1), TRUE, &info);
      }
      return m;
    }
  };
  return Build::Items(menu.items, false, 0);
}

// A copy, so the caller can walk it without the lock; later changes to the menu don't show in it.
// A bad handle gives an empty list, the same as an empty menu.
std::vector<MenuItemData> MenuItems(HMENU menu) {
  std::lock_guard<std::recursive_mutex> lock(MenuMutex());
  auto m = Menus().Find(menu);
  return m ? m->items : std::vector<MenuItemData>{};
}

void SetMenuItemHilite(HMENU menu, int position, bool hilite) {
  std::lock_guard<std::recursive_mutex> lock(MenuMutex());
  auto m = Menus().Find(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return;
  UINT& state = m->items[static_cast<size_t>(position)].state;
  state = hilite ? (state | MFS_HILITE) : (state & ~MFS_HILITE);
}

bool IsSystemMenu(HMENU menu, HWND* window) {
  std::lock_guard<std::recursive_mutex> lock(MenuMutex());
  auto m = Menus().Find(menu);
  if (!m || m->systemOf == nullptr) return false;
  if (window) *window = m->systemOf;
  return true;
}

// Greys the commands that make no sense in the window's present state. A maximized window with a
// sizing frame and both boxes gets Restore and Minimize enabled, and Move, Size and Maximize grey.
// Commands the menu lacks are passed over, since EnableMenuItem then changes nothing. Close is
// left as it is.
void UpdateSystemMenu(HWND hwnd, HMENU menu) {
  const DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
  const bool min = IsIconic(hwnd), max = IsZoomed(hwnd);
  auto set = [&](UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
  set(SC_RESTORE, min || max);
  set(SC_MOVE, !max);
  set(SC_SIZE, (style & WS_THICKFRAME) && !min && !max);
  set(SC_MINIMIZE, (style & WS_MINIMIZEBOX) && !min);
  set(SC_MAXIMIZE, (style & WS_MAXIMIZEBOX) && !max);
}

bool FindMenuCommand(HMENU menu, UINT id, HMENU* holder, int* position) {
  std::lock_guard<std::recursive_mutex> lock(MenuMutex());
  std::shared_ptr<Menu> h;
  size_t index = 0;
  if (!Locate(Menus().Find(menu), id, MF_BYCOMMAND, &h, &index)) return false;
  // Locate answers the menu object, but callers want a handle, and the object doesn't know its
  // own. So the handles are walked level by level until one leads to the same object.
  if (holder) {
    *holder = nullptr;
    // The handle of the holding menu: the menu itself or one of its submenus.
    std::vector<HMENU> todo{menu};
    // The cap ends the walk if menus refer to each other in a ring. *holder stays null when the
    // walk ends without a match.
    for (size_t i = 0; i < todo.size() && i < 4096; ++i) {
      auto m = Menus().Find(todo[i]);
      if (!m) continue;
      if (m == h) {
        *holder = todo[i];
        break;
      }
      for (const Item& it : m->items)
        if (it.submenu) todo.push_back(it.submenu);
    }
  }
  if (position) *position = static_cast<int>(index);
  return true;
}

}  // namespace gk::user

using gk::user::Menu;
using gk::user::MenuMutex;
using gk::user::Menus;

HMENU CreateMenu() {
  auto m = std::make_shared<Menu>();
  m->popup = false;
  return Menus().Add(m);
}

HMENU CreatePopupMenu() { return Menus().Add(std::make_shared<Menu>()); }

// Destroys the submenus too. A system menu is first taken out of the map, which is keyed by window
// and so has to be searched by value; GetSystemMenu then builds a new one when next asked.
BOOL DestroyMenu(HMENU menu) {
  std::lock_guard<std::recursive_mutex> lock(MenuMutex());
  if (!gk::user::Find(menu)) return FALSE;
  for (auto it = gk::user::SystemMenus().begin(); it != gk::user::SystemMenus().end(); ++it) {
    if (it->second == menu) {
      gk::user::SystemMenus().erase(it);
      break;
    }
  }
  gk::user::DestroyTree(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return Menus().Find(menu) != nullptr; }

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCSTR newItem) {
  // Insert takes position -1 as the end of the menu, whatever the item count.
  return InsertMenu(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, id, newItem);
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR newItem) {
  gk::user::MenuItemData item;
  if (!gk::user::ItemFromFlags(flags, id, newItem, &item)) return FALSE;
  return gk::user::Insert(menu, position, flags, item);
}

// Replaces the whole item, so state flags not passed again are lost; only the check mark bitmaps
// carry over. The new item is built before the old one is looked up, and a failure in either
// leaves the menu unchanged.
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR newItem) {
  gk::user::MenuItemData item;
  if (!gk::user::ItemFromFlags(flags, id, newItem, &item)) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(MenuMutex());
  std::shared_ptr<Menu> holder;
  size_t index = 0;
  if (!gk::user::LocateItem(menu, position, flags, &holder, &index)) return FALSE;
  gk::user::MenuItemData& old = holder->items[index];
  // The item owned its old submenu, which would be out of reach once overwritten. Passing the same
  // submenu again keeps it alive.
  if (old.submenu && old.submenu != item.submenu) gk::user::DestroyTree(old.submenu);
  item.checked = old.checked;
  item.unchecked = old.unchecked;
  old = item;
  return TRUE;
}

namespace {

// Takes an item out of the menu. RemoveMenu leaves its submenu alive and the caller owns it from
// then on; DeleteMenu destroys it.
BOOL Take(HMENU menu, UINT position, UINT flags, bool destroy) {
  HMENU sub = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(MenuMutex());
    std::shared_ptr<Menu> holder;
    size_t index = 0;
    if (!gk::user::LocateItem(menu, position, flags, &holder, &index)) return FALSE;
    // Read before the erase, which destroys the item.
    sub = holder->items[index].submenu;
    holder->items.erase(holder->items.begin() + static_cast<std::ptrdiff_t>(index));
  }
  if (destroy && sub) DestroyMenu(sub);
  return TRUE;
}

}  // namespace

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return Take(menu, position, flags, false); }
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return Take(menu, position, flags, true); }

BOOL InsertMenuItem(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  gk::user::MenuItemData it;
  {
    // Checked before the scratch menu is made, so a bad handle fails early with its own error.
    std::lock_guard<std::recursive_mutex> lock(MenuMutex());
    if (!gk::user::Find(menu)) return FALSE;
  }
  // Build the item by applying `info` to an empty one.
  HMENU scratch = CreatePopupMenu();
  // The empty item gives SetMenuItemInfo something to change. Fields that the mask doesn't name
  // therefore stay zero or empty in the new item.
  AppendMenu(scratch, MF_STRING, 0, "");
  const BOOL ok = SetMenuItemInfo(scratch, 0, TRUE, info);
  if (ok) {
    std::lock_guard<std::recursive_mutex> lock(MenuMutex());
    auto s = Menus().Find(scratch);
    it = s->items[0];
    // Without this, DestroyMenu below would destroy the submenu as well. When SetMenuItemInfo
    // fails it has changed nothing, so the scratch item has no submenu to lose.
    s->items.clear();  // the submenu now belongs to the new item
  }
  DestroyMenu(scratch);
  if (!ok) return FALSE;
  return gk::user::Insert(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, it);
}

// Fills in the fields named in fMask and leaves the others as the caller set them.
BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(MenuMutex());
  std::shared_ptr<Menu> holder;
  size_t index = 0;
  if (!gk::user::LocateItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &holder, &index)) return FALSE;
  const gk::user::MenuItemData& it = holder->items[index];
  const UINT mask = info->fMask;
  if (mask & (MIIM_FTYPE | MIIM_TYPE)) info->fType = it.type;
  if (mask & MIIM_STATE) info->fState = it.state;
  if (mask & MIIM_ID) info->wID = it.id;
  if (mask & MIIM_SUBMENU) info->hSubMenu = it.submenu;
  if (mask & MIIM_CHECKMARKS) {
    info->hbmpChecked = it.checked;
    info->hbmpUnchecked = it.unchecked;
  }
  if (mask & MIIM_DATA) info->dwItemData = it.data;
  if (mask & MIIM_BITMAP) info->hbmpItem = it.bitmap;
  const bool wantsText = (mask & MIIM_STRING) || ((mask & MIIM_TYPE) && !(it.type & (MFT_BITMAP | MFT_SEPARATOR | MFT_OWNERDRAW)));
  if ((mask & MIIM_TYPE) && (it.type & MFT_BITMAP)) info->dwTypeData = reinterpret_cast<LPSTR>(it.bitmap);
  if (wantsText) {
    if (info->dwTypeData != nullptr && info->cch > 0) gk::user::CopyText(it.text, info->dwTypeData, static_cast<int>(info->cch));
    // On entry cch is the buffer size, on return the full text length in bytes without the zero,
    // even if the copy was cut. Callers ask with a null buffer first, then pass the length plus
    // one: "Open" answers 4 and needs 5. As each call overwrites cch, it has to be set again
    // before the next.
    info->cch = static_cast<UINT>(it.text.size());
  }
  return TRUE;
}

BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(MenuMutex());
  std::shared_ptr<Menu> holder;
  size_t index = 0;
  if (!gk::user::LocateItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &holder, &index)) return FALSE;
  const UINT mask = info->fMask;
  // The submenu is checked before the first write, so a failed call leaves the item as it was. A
  // null hSubMenu is allowed and detaches the submenu; the previous one is not destroyed.
  if ((mask & MIIM_SUBMENU) && info->hSubMenu != nullptr) {
    if (!Menus().Find(info->hSubMenu)) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
    if (gk::user::HasCycle(info->hSubMenu, holder)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  gk::user::MenuItemData& it = holder->items[index];
  // MIIM_TYPE sets type and content together, with the type deciding whether dwTypeData is a
  // bitmap, a value or text. The newer mask bits below set one part each, and being applied later
  // they win if both are given.
  if (mask & MIIM_TYPE) {
    it.type = info->fType;
    if (info->fType & MFT_BITMAP) {
      it.bitmap = reinterpret_cast<HBITMAP>(info->dwTypeData);
      it.text.clear();
    } else if (info->fType & MFT_OWNERDRAW) {
      it.data = reinterpret_cast<ULONG_PTR>(info->dwTypeData);
    } else if (!(info->fType & MFT_SEPARATOR)) {
      it.text = info->dwTypeData ? info->dwTypeData : "";
    }
  }
  // MIIM_FTYPE can neither set nor clear MFT_BITMAP. A bitmap item given fType MFT_RADIOCHECK ends
  // up with both bits.
  if (mask & MIIM_FTYPE) it.type = (it.type & MFT_BITMAP) | (info->fType & ~MFT_BITMAP);
  if (mask & MIIM_STRING) it.text = info->dwTypeData ? info->dwTypeData : "";
  if (mask & MIIM_BITMAP) it.bitmap = info->hbmpItem;
  if (mask & MIIM_ID) it.id = info->wID;
  if (mask & MIIM_DATA) it.data = info->dwItemData;
  if (mask & MIIM_CHECKMARKS) {
    it.checked = info->hbmpChecked;
    it.unchecked = info->hbmpUnchecked;
  }
  if (mask & MIIM_SUBMENU) it.submenu = info->hSubMenu;
  // The state is replaced as a whole, not merged. A new default takes the mark from its
  // neighbours, as in Insert.
  if (mask & MIIM_STATE) {
    it.state = info->fState;
    if (it.state & MFS_DEFAULT)
      for (size_t i = 0; i < holder->items.size(); ++i)
        if (i != index) holder->items[i].state &= ~MFS_DEFAULT;
  }
  return TRUE;
}

// -1 for a bad handle, which sets it apart from an empty menu's 0.
int GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::recursive_mutex> lock(MenuMutex());
  auto m = gk::user::Find(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard<std::recursive_mutex> lock(MenuMutex());
  auto m = gk::user::Find(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
  const auto& it = m->items[static_cast<size_t>(position)];
  // An item that opens a submenu answers -1, like a bad position, although it has an id;
  // GetMenuItemInfo gives that id.
  return it.submenu ? static_cast<UINT>(-1) : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard<std::recursive_mutex> lock(MenuMutex());
  auto m = gk::user::Find(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(position)].submenu;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(MenuMutex());
  std::shared_ptr<Menu> holder;
  size_t index = 0;
  if (!gk::user::Locate(gk::user::Find(menu), item, flags, &holder, &index)) return static_cast<UINT>(-1);
  const auto& it = holder->items[index];
  UINT state = gk::user::StateFlags(it);
  if (it.submenu) {
    auto sub = Menus().Find(it.submenu);
    const UINT count = sub ? static_cast<UINT>(std::min<size_t>(sub->items.size(), 255)) : 0;
    // For a submenu the item count goes in bits 8 to 15, so the flags are cut to their low byte
    // and the count is held to 255. A popup of 3 items with no other flags answers 0x310, MF_POPUP
    // being 0x10.
    state = (count << 8) | (state & 0xFF);
  }
  return state;
}

// With a null buffer answers the length of the whole text; otherwise the length actually copied,
// which is shorter when the text was cut. An item that isn't found leaves an empty string in the
// buffer.
int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int maxCount, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(MenuMutex());
  std::shared_ptr<Menu> holder;
  size_t index = 0;
  if (!gk::user::Locate(gk::user::Find(menu), item, flags, &holder, &index)) {
    if (buffer && maxCount > 0) buffer[0] = 0;
    return 0;
  }
  const std::string& text = holder->items[index].text;
  if (buffer == nullptr) return static_cast<int>(text.size());
  gk::user::CopyText(text, buffer, maxCount);
  return maxCount > 0 ? static_cast<int>(std::strlen(buffer)) : 0;
}

namespace {

// Changes the state bits `mask` of one item to `bits`; answers the old bits or -1.
DWORD ChangeState(HMENU menu, UINT item, UINT flags, UINT mask, UINT bits) {
  std::lock_guard<std::recursive_mutex> lock(MenuMutex());
  std::shared_ptr<Menu> holder;
  size_t index = 0;
  if (!gk::user::Locate(gk::user::Find(menu), item, flags, &holder, &index)) return static_cast<DWORD>(-1);
  UINT& state = holder->items[index].state;
  const UINT old = state & mask;
  state = (state & ~mask) | (bits & mask);
  return old;
}

}  // namespace

// `check` carries both the new mark and the way `item` is meant; the mask keeps the position bit
// out of the state.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  return ChangeState(menu, item, check & MF_BYPOSITION, MF_CHECKED, check);
}

// The result is the former state, not success: 0 means the item was enabled, -1 that it wasn't
// found.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  return static_cast<BOOL>(ChangeState(menu, item, enable & MF_BYPOSITION, MF_GRAYED | MF_DISABLED, enable));
}

// Clears the marks of the group, then marks `check` as a radio item. By command the group is
// looked for in the menu that holds `check`, without its submenus. The range is tested before
// anything changes. Items unmarked here keep MFT_RADIOCHECK.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(MenuMutex());
  auto m = gk::user::Find(menu);
  if (!m) return FALSE;
  std::shared_ptr<Menu> holder;
  size_t index = 0;
  if (!gk::user::Locate(m, check, flags, &holder, &index)) return FALSE;
  if (flags & MF_BYPOSITION) {
    if (first > last || last >= holder->items.size()) return FALSE;
    for (size_t i = first; i <= last; ++i) {
      auto& it = holder->items[i];
      if (it.type & MFT_SEPARATOR) continue;
      it.state &= ~MFS_CHECKED;
    }
  } else {
    for (auto& it : holder->items)
      if (!it.submenu && it.id >= first && it.id <= last) it.state &= ~MFS_CHECKED;
  }
  holder->items[index].state |= MFS_CHECKED;
  holder->items[index].type |= MFT_RADIOCHECK;
  return TRUE;
}

// Looks in this menu alone, unlike Locate, and by command passes over items that open submenus.
// Item -1 leaves the menu without a default. If the item isn't found, the old default stays.
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
  std::lock_guard<std::recursive_mutex> lock(MenuMutex());
  auto m = gk::user::Find(menu);
  if (!m) return FALSE;
  if (item == static_cast<UINT>(-1)) {
    for (auto& it : m->items) it.state &= ~MFS_DEFAULT;
    return TRUE;
  }
  size_t index = m->items.size();
  if (byPosition) {
    if (item < m->items.size()) index = item;
  } else {
    for (size_t i = 0; i < m->items.size(); ++i)
      if (!m->items[i].submenu && m->items[i].id == item) {
        index = i;
        break;
      }
  }
  if (index >= m->items.size()) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    if (i == index) m->items[i].state |= MFS_DEFAULT;
    else m->items[i].state &= ~MFS_DEFAULT;
  }
  return TRUE;
}

// With GMDI_GOINTOPOPUPS a default item that opens a submenu leads on to that submenu's default,
// if it has one; otherwise the item itself is the answer. By position the result counts in the
// menu where the search ended, not in the one passed. A greyed default gives -1 unless
// GMDI_USEDISABLED is set.
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(MenuMutex());
  auto m = gk::user::Find(menu);
  for (int depth = 0; m && depth <= gk::user::kMaxNesting; ++depth) {
    size_t i = 0;
    for (; i < m->items.size(); ++i)
      if (m->items[i].state & MFS_DEFAULT) break;
    if (i == m->items.size()) return static_cast<UINT>(-1);
    const auto& it = m->items[i];
    if ((it.state & MFS_GRAYED) && !(flags & GMDI_USEDISABLED)) return static_cast<UINT>(-1);
    if (it.submenu && (flags & GMDI_GOINTOPOPUPS)) {
      auto sub = Menus().Find(it.submenu);
      if (sub) {
        bool hasDefault = false;
        for (const auto& s : sub->items) hasDefault = hasDefault || (s.state & MFS_DEFAULT);
        if (hasDefault) {
          m = sub;
          continue;
        }
      }
    }
    return byPosition ? static_cast<UINT>(i) : it.id;
  }
  return static_cast<UINT>(-1);
}

BOOL SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, HBITMAP unchecked, HBITMAP checked) {
  std::lock_guard<std::recursive_mutex> lock(MenuMutex());
  std::shared_ptr<Menu> holder;
  size_t index = 0;
  if (!gk::user::LocateItem(menu, position, flags, &holder, &index)) return FALSE;
  holder->items[index].checked = checked;
  holder->items[index].unchecked = unchecked;
  return TRUE;
}

HMENU LoadMenu(HINSTANCE module, LPCSTR name) {
  gk::res::MenuTemplate t;
  if (!gk::res::LoadMenuTemplate(module, name, &t)) return nullptr;
  return gk::user::MenuFromTemplate(t);
}

// The style and menu of a window record are read under the window table's lock, not MenuMutex. A
// child window answers null whatever its record holds.
HMENU GetMenu(HWND hwnd) {
  auto w = gk::user::FindWindowRecord(hwnd);
  if (!w) return nullptr;
  std::lock_guard<std::mutex> lock(gk::user::TableMutex());
  return (w->style & WS_CHILD) ? nullptr : w->menu;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  auto w = gk::user::FindWindowRecord(hwnd);
  if (!w) return FALSE;
  if (menu != nullptr && !IsMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(gk::user::TableMutex());
    if (w->style & WS_CHILD) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    w->menu = menu;
  }
  // A menu bar takes room from the client area, so the frame is worked out again. This comes after
  // the lock is released: it sends messages, and a handler calling GetMenu would block on a plain
  // mutex still held here. The previous menu is not destroyed and stays the caller's.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  gk::user::WatchWindows();
  std::lock_guard<std::recursive_mutex> lock(MenuMutex());
  auto& all = gk::user::SystemMenus();
  auto found = all.find(hwnd);
  // Reverting only discards the window's menu, with any changes made to it, and answers null. The
  // next call without `revert` builds a fresh one.
  if (revert) {
    if (found != all.end()) {
      HMENU old = found->second;
      all.erase(found);
      DestroyMenu(old);
    }
    return nullptr;
  }
  // A menu that exists is returned as it is, without bringing its greyed commands up to date;
  // UpdateSystemMenu does that.
  if (found != all.end() && IsMenu(found->second)) return found->second;
  const DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
  if (!(style & WS_SYSMENU) || (style & WS_CHILD)) return nullptr;
  HMENU menu = CreatePopupMenu();
  // Any one of the three styles brings in all four sizing commands, and those the window can't use
  // are greyed at the end. Without them the menu is Move, a separator and Close.
  const bool sizable = (style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) != 0;
  auto add = [&](const gk::user::SystemItem& s) { AppendMenu(menu, MF_STRING, s.id, s.text); };
  if (sizable) add(gk::user::kRestore);
  add(gk::user::kMove);
  if (sizable) {
    add(gk::user::kSize);
    add(gk::user::kMinimize);
    add(gk::user::kMaximize);
  }
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  add(gk::user::kClose);
  // Looked up by command, so it has to come after Close has been added.
  SetMenuDefaultItem(menu, SC_CLOSE, FALSE);
  Menus().Find(menu)->systemOf = hwnd;
  all[hwnd] = menu;
  gk::user::UpdateSystemMenu(hwnd, menu);
  return menu;
}
