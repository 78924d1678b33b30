// The window that shows one open popup menu (class "#32768"): where its items lie and
// how they are drawn, in the flat look and in the classic look. The menu loop
// (platform/user/menuloop.cpp) makes one per open popup, keeps it topmost, never
// activates it and feeds it the selection.
//
// Items stack from the top in one column: a check column at the left (check mark,
// bullet or the item's check bitmaps), the label, the shortcut text (after the tab) in
// a column of its own, and an arrow column for items with a submenu. Owner-drawn items
// get their height and width from WM_MEASUREITEM (the check column's width is added to
// the width, as the system does) and draw themselves through WM_DRAWITEM (ODT_MENU, the
// menu handle in hwndItem) to the menu's owner.
#pragma once

#include <vector>

#include "platform/base/wintypes.h"
#include "platform/user/menu.h"

namespace gk::user {

struct MenuPopup {
  HMENU menu = nullptr;
  HWND owner = nullptr;   // gets WM_MEASUREITEM and WM_DRAWITEM
  HWND hwnd = nullptr;    // the window, once made
  bool system = false;    // a window's system menu
  bool showAccel = false; // underline the access keys
  std::vector<MenuItemData> items;
  std::vector<RECT> rects;  // each item in client coordinates
  SIZE size{0, 0};          // the window's size
  int labelColumn = 0;      // where the labels start
  int shortcutColumn = 0;   // where the shortcut texts start
  int selected = -1;
};

// Reads the items again and lays them out (asking the owner about owner-drawn ones).
void LayoutMenuPopup(MenuPopup& popup);
// Makes and shows the window at `at` (screen coordinates, the size is the popup's).
HWND ShowMenuPopup(MenuPopup& popup, POINT at);
void CloseMenuPopup(MenuPopup& popup);
// The item under a screen point; -1 when none (a separator counts as an item).
// `inside` tells whether the point is in the window at all.
int MenuPopupItemAt(const MenuPopup& popup, POINT screenPt, bool* inside = nullptr);
// Moves the selection (-1: none) and redraws the items that changed.
void SelectMenuPopupItem(MenuPopup& popup, int index);
// Redraws every item (after the access-key underlines were turned on).
void RedrawMenuPopup(MenuPopup& popup);
// The item's rectangle in screen coordinates.
RECT MenuPopupItemScreenRect(const MenuPopup& popup, int index);

// Metrics shared with the loop: the frame around the items.
int MenuPopupFrame();

}  // namespace gk::user
