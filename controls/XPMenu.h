// CXPMenu: popup menus of a window drawn flat and light: a white face, a gradient icon
// column at the left with the items' pictures, a gradient highlight with a frame for
// the selected item, check boxes behind checked items, and the shortcut text
// right-aligned. Not a window class: a window turns it on with EnableForWindow and
// passes its WM_INITMENUPOPUP (after the default handling), WM_MEASUREITEM,
// WM_DRAWITEM and WM_MENUCHAR on to the operations below.
//
// InitMenuPopup makes every item of the popup owner-drawn and packs the sizes the
// drawing needs into its item data: the widest label in bits 16-31, the widest shortcut
// text in bits 8-15 (only its low 8 bits), the item height in bits 0-7 (a separator:
// its height only). The texts are kept in process-wide tables (by command id, or by
// submenu for items that open one); pictures are registered by command id and are not
// owned. Everything runs on the user-interface thread; the tables are not locked.
//
// The program has no frame windows, toolbars or menu bars: pictures come only from
// SetItemImage, and menu-bar items are measured but drawn like a plain button face.
#pragma once

#include <string>

#include "platform/afx/menu.h"
#include "platform/afx/wnd.h"
#include "platform/base/wintypes.h"

class CRasterImage;

// One item as the drawing sees it.
class CXPMenuItem {
 public:
  // Item `item` of `menu` (a command id, or a position with `byPosition`).
  CXPMenuItem(HMENU menu, UINT item, bool byPosition);

  bool IsSeparator() const { return (m_info.fType & MFT_SEPARATOR) != 0; }
  bool IsChecked() const { return (m_info.fState & MFS_CHECKED) != 0; }
  bool IsRadio() const { return (m_info.fType & MFT_RADIOCHECK) != 0; }
  // Either of the two bits (MF_GRAYED, MF_DISABLED): the menu loop will not choose such
  // an item, so it is drawn grey as the plain menus draw it.
  bool IsDisabled() const { return (m_info.fState & MFS_GRAYED) != 0; }
  bool IsDefault() const { return (m_info.fState & MFS_DEFAULT) != 0; }
  const MENUITEMINFOA& Info() const { return m_info; }
  const std::string& Text() const { return m_text; }
  std::string Label() const;     // before the first tab
  std::string Shortcut() const;  // after the first tab
  CRasterImage* Picture() const { return m_picture; }

  // Fills `rect` with a horizontal gradient from `from` to `to`.
  static void DrawGradient(HDC dc, COLORREF from, COLORREF to, const RECT& rect);

 private:
  MENUITEMINFOA m_info{};
  std::string m_text;
  CRasterImage* m_picture = nullptr;
};

class CXPMenu {
 public:
  static constexpr char kWindowProperty[] = "XPWndProp_MenuXP";
  // The icon column's start colour and the menu face.
  static constexpr COLORREF kColumnColor = RGB(180, 196, 228);
  static constexpr COLORREF kFaceColor = RGB(255, 255, 255);

  static void EnableForWindow(CWnd* window, bool on);
  static bool IsEnabledForWindow(CWnd* window);
  // Registers (or, with null, forgets) the picture drawn beside command `id`.
  static void SetItemImage(UINT id, CRasterImage* picture);

  // Nothing happens when `enabled` is false.
  static void InitMenuPopup(CWnd* window, CMenu* menu, bool enabled, bool menuBar);
  static void MeasureItem(LPMEASUREITEMSTRUCT measure);
  // False when the item is not a menu item (the window then draws it itself).
  static bool DrawItem(LPDRAWITEMSTRUCT draw, CWnd* window);
  // Whether the menu's first item is owner-drawn.
  static bool IsOwnerDrawMenu(CMenu* menu);
  // The WM_MENUCHAR answer: MNC_EXECUTE with the position of the first item whose
  // access key is `character`, else 0.
  static LRESULT MenuChar(CMenu* menu, UINT character, UINT flags);

  // The icon column's width (the profile's "MenuXP" / "GradientWidth", 30 by default).
  static int GradientWidth();
};
