// Menu objects: popup menus and menu bars as lists of items, made in code or from a
// menu template (platform/resources/templates.h), and the system menu of a top-level
// window. Showing a popup menu and the menu loop are in platform/user/menuloop.h.
//
// An item is a command (MFT_STRING with an id), a separator, a bitmap, an owner-drawn
// item (the owner measures and draws it, WM_MEASUREITEM / WM_DRAWITEM with ODT_MENU),
// or opens a submenu. States: MFS_GRAYED / MFS_DISABLED (cannot be chosen), MFS_CHECKED
// (a check mark, a bullet with MFT_RADIOCHECK, or the item's own check bitmaps),
// MFS_DEFAULT (drawn bold; at most one per menu) and MFS_HILITE.
//
// Items are named by position (MF_BYPOSITION) or by command (MF_BYCOMMAND, the
// default): a command is looked for in the menu and then, item by item, in its
// submenus; the first item with the id is the one meant (an item opening a submenu is
// found by its own id when no command inside has it; AppendMenu gives it the submenu's
// handle as id). A menu handle is a number in
// the window system's handle table; DestroyMenu and DeleteMenu also destroy the
// submenus they reach, RemoveMenu leaves the submenu to the caller. Texts are UTF-8;
// "&" marks the item's access key ("&&" is a plain "&"), a tab starts the shortcut text.
//
// Menus may be used from any thread; the menu loop and the owner's messages run on
// the thread that shows the menu.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/resources/templates.h"

// Menu messages (WM_INITMENUPOPUP and WM_MENUCHAR are in platform/user/message.h).
constexpr UINT WM_INITMENU = 0x0116;         // wParam the menu
constexpr UINT WM_MENUSELECT = 0x011F;       // wParam MAKEWPARAM(item, MF_* flags), lParam the menu
constexpr UINT WM_UNINITMENUPOPUP = 0x0125;  // wParam the popup that closed
constexpr UINT WM_ENTERMENULOOP = 0x0211;    // wParam TRUE for TrackPopupMenu
constexpr UINT WM_EXITMENULOOP = 0x0212;     // wParam TRUE for TrackPopupMenu

// WM_ENTERIDLE while a menu waits for input: wParam MSGF_MENU, lParam the menu window.
constexpr WPARAM MSGF_MENU = 2;

// WM_MENUCHAR answers (high word; the low word is the item's position).
constexpr LRESULT MNC_IGNORE = 0;
constexpr LRESULT MNC_CLOSE = 1;
constexpr LRESULT MNC_EXECUTE = 2;
constexpr LRESULT MNC_SELECT = 3;

// Item types and states not in the template header.
constexpr unsigned MFT_BITMAP = 0x00000004;
constexpr unsigned MFS_ENABLED = 0x00000000;
constexpr unsigned MFS_UNCHECKED = 0x00000000;
constexpr unsigned MFS_UNHILITE = 0x00000000;

// The MF_* flags of AppendMenu, InsertMenu, ModifyMenu, CheckMenuItem, ...
constexpr UINT MF_INSERT = 0x00000000;
constexpr UINT MF_CHANGE = 0x00000080;
constexpr UINT MF_APPEND = 0x00000100;
constexpr UINT MF_DELETE = 0x00000200;
constexpr UINT MF_REMOVE = 0x00001000;
constexpr UINT MF_BYCOMMAND = 0x00000000;
constexpr UINT MF_BYPOSITION = 0x00000400;
constexpr UINT MF_SEPARATOR = 0x00000800;
constexpr UINT MF_ENABLED = 0x00000000;
constexpr UINT MF_GRAYED = 0x00000001;
constexpr UINT MF_DISABLED = 0x00000002;
constexpr UINT MF_UNCHECKED = 0x00000000;
constexpr UINT MF_CHECKED = 0x00000008;
constexpr UINT MF_USECHECKBITMAPS = 0x00000200;
constexpr UINT MF_STRING = 0x00000000;
constexpr UINT MF_BITMAP = 0x00000004;
constexpr UINT MF_OWNERDRAW = 0x00000100;
constexpr UINT MF_POPUP = 0x00000010;
constexpr UINT MF_MENUBARBREAK = 0x00000020;
constexpr UINT MF_MENUBREAK = 0x00000040;
constexpr UINT MF_UNHILITE = 0x00000000;
constexpr UINT MF_HILITE = 0x00000080;
constexpr UINT MF_DEFAULT = 0x00001000;
constexpr UINT MF_SYSMENU = 0x00002000;
constexpr UINT MF_HELP = 0x00004000;
constexpr UINT MF_RIGHTJUSTIFY = 0x00004000;
constexpr UINT MF_MOUSESELECT = 0x00008000;

// MENUITEMINFO masks.
constexpr UINT MIIM_STATE = 0x00000001;
constexpr UINT MIIM_ID = 0x00000002;
constexpr UINT MIIM_SUBMENU = 0x00000004;
constexpr UINT MIIM_CHECKMARKS = 0x00000008;
constexpr UINT MIIM_TYPE = 0x00000010;
constexpr UINT MIIM_DATA = 0x00000020;
constexpr UINT MIIM_STRING = 0x00000040;
constexpr UINT MIIM_BITMAP = 0x00000080;
constexpr UINT MIIM_FTYPE = 0x00000100;

// GetMenuDefaultItem flags.
constexpr UINT GMDI_USEDISABLED = 0x0001;
constexpr UINT GMDI_GOINTOPOPUPS = 0x0002;

struct MENUITEMINFOA {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPSTR dwTypeData;  // the text (MIIM_STRING, MIIM_TYPE with MFT_STRING), or the bitmap
  UINT cch;          // text length in bytes, without the terminating zero
  HBITMAP hbmpItem;
};
using MENUITEMINFO = MENUITEMINFOA;
using LPMENUITEMINFOA = MENUITEMINFOA*;
using LPCMENUITEMINFOA = const MENUITEMINFOA*;

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);

// `flags`: MF_STRING (newItem is the text), MF_SEPARATOR, MF_BITMAP (newItem is the
// HBITMAP), MF_OWNERDRAW (newItem is the item data), with MF_POPUP `id` is the submenu
// handle; states MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_DEFAULT, MF_HILITE.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCSTR newItem);
// Before the item `position` names (by command or with MF_BYPOSITION; -1 or a position
// past the end appends).
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR newItem);
// Replaces the item `position` names with the item `flags`, `id` and `newItem` describe.
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR newItem);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
inline BOOL AppendMenuA(HMENU m, UINT f, UINT_PTR id, LPCSTR s) { return AppendMenu(m, f, id, s); }
inline BOOL InsertMenuA(HMENU m, UINT p, UINT f, UINT_PTR id, LPCSTR s) { return InsertMenu(m, p, f, id, s); }
inline BOOL ModifyMenuA(HMENU m, UINT p, UINT f, UINT_PTR id, LPCSTR s) { return ModifyMenu(m, p, f, id, s); }

BOOL InsertMenuItem(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info);
// MIIM_STRING / MIIM_TYPE: dwTypeData receives up to cch - 1 bytes and a zero (never
// half a character), cch the text's full length; with dwTypeData null only cch is set.
BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info);
BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info);
inline BOOL InsertMenuItemA(HMENU m, UINT i, BOOL p, LPCMENUITEMINFOA info) { return InsertMenuItem(m, i, p, info); }
inline BOOL GetMenuItemInfoA(HMENU m, UINT i, BOOL p, LPMENUITEMINFOA info) { return GetMenuItemInfo(m, i, p, info); }
inline BOOL SetMenuItemInfoA(HMENU m, UINT i, BOOL p, LPCMENUITEMINFOA info) { return SetMenuItemInfo(m, i, p, info); }

int GetMenuItemCount(HMENU menu);  // -1 for no menu
// -1 for an item that opens a submenu or is not there.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
// The item's MF_* flags; for an item with a submenu the submenu's item count in the
// high byte of the low word. (UINT)-1 when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Copies the text (at most maxCount - 1 bytes and a zero); answers its length. With
// `buffer` null, answers the length.
int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int maxCount, UINT flags);
inline int GetMenuStringA(HMENU m, UINT i, LPSTR b, int n, UINT f) { return GetMenuString(m, i, b, n, f); }

// Each answers the previous state (MF_CHECKED / MF_UNCHECKED; MF_ENABLED, MF_GRAYED,
// MF_DISABLED), or (DWORD)-1 when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
// Checks `check` as a radio item and clears the checks of the others from `first` to
// `last` (positions or commands, as `flags` says).
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
// `item` (UINT)-1: no default item.
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
// The default item's id or position; (UINT)-1 when there is none (a disabled one counts
// only with GMDI_USEDISABLED; GMDI_GOINTOPOPUPS follows a default item's submenu).
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);
BOOL SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, HBITMAP unchecked, HBITMAP checked);

// From resources (RT_MENU) or from a template in memory.
HMENU LoadMenu(HINSTANCE module, LPCSTR name);
inline HMENU LoadMenuA(HINSTANCE module, LPCSTR name) { return LoadMenu(module, name); }

// The menu bar of a top-level window (none: null).
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);

// The system menu of a top-level window with WS_SYSMENU: made on first use ("Restore",
// "Move", "Size", "Minimise", "Maximise", a separator and the default item "Close", as
// far as the window's styles allow), kept with the window and destroyed with it. The
// program may add its own items (ids below 0xF000). `revert` TRUE throws the window's
// copy away and answers null.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);

namespace gk::user {

HMENU MenuFromTemplate(const gk::res::MenuTemplate& menu);

// What the menu windows and the loop read of a menu: every item as it is now.
struct MenuItemData {
  UINT type = MFT_STRING;
  UINT state = 0;
  UINT id = 0;
  HMENU submenu = nullptr;
  std::string text;
  ULONG_PTR data = 0;
  HBITMAP checked = nullptr;
  HBITMAP unchecked = nullptr;
  HBITMAP bitmap = nullptr;
};
std::vector<MenuItemData> MenuItems(HMENU menu);
// Sets or clears MFS_HILITE of the item at `position`.
void SetMenuItemHilite(HMENU menu, int position, bool hilite);
// Whether `menu` is a window's system menu, and that window.
bool IsSystemMenu(HMENU menu, HWND* window = nullptr);
// Brings the system menu's states up to the window's state (what can be restored,
// moved, sized, minimised or maximised now).
void UpdateSystemMenu(HWND hwnd, HMENU menu);
// The item with command `id` in `menu` or its submenus: the menu holding it and its
// position; false when there is none.
bool FindMenuCommand(HMENU menu, UINT id, HMENU* holder, int* position);

}  // namespace gk::user
