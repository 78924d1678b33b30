// The combo box ("ComboBox"): a field with a list of choices. CBS_SIMPLE shows an edit
// over a list that is always there; CBS_DROPDOWN an edit (the "Edit" control) with a
// drop-down button; CBS_DROPDOWNLIST a face showing the selected item. The items live
// in the list, a "ListBox" (platform/controls/listbox.h: the same sorting, searching
// and owner drawing; CBS_SORT, CBS_HASSTRINGS and CBS_OWNERDRAWFIXED carry over).
//
// The drop-down list is a topmost popup window below the box, or above it when the
// work area of its monitor leaves more room there; it is moved inside the work area
// sideways, as wide as the box (or CB_SETDROPPEDWIDTH) and at most CB_SETMINVISIBLE
// items (30) high. It opens by a press on the button (on the whole face of a
// drop-down list), F4, Alt+Down or Alt+Up, or CB_SHOWDROPDOWN; while it is open the
// item under the mouse is highlighted, the arrows move the selection, and it closes
// by choosing an item with the mouse or Enter, or is cancelled by Esc, a press outside
// it, the loss of the focus, F4 again or CB_SHOWDROPDOWN (FALSE); cancelling brings
// back the selection the parent last heard of. While closed, the arrows, Page Up/Down
// (and Home/End and typed characters in a drop-down list) change the selection at once.
//
// The parent hears WM_COMMAND (id, code), in this order:
//   opening:   CBN_DROPDOWN (before the list shows);
//   a change:  CBN_SELCHANGE (by keys, open or closed, at once; the edit already shows
//              the item's text);
//   choosing:  CBN_SELCHANGE (when the item differs), CBN_SELENDOK, CBN_CLOSEUP;
//   cancelling: CBN_SELENDCANCEL, CBN_CLOSEUP;
//   typing into the edit: CBN_EDITUPDATE, CBN_EDITCHANGE (never for WM_SETTEXT or a
//              selection);
//   CBN_SETFOCUS, CBN_KILLFOCUS (after a cancelled list), CBN_DBLCLK (CBS_SIMPLE).
// Setting the selection by message (CB_SETCURSEL, CB_SELECTSTRING) notifies nothing.
//
// Looks: the flat look draws the "COMBOBOX" theme parts (border and drop-down button),
// the classic look a sunken edge and the scroll-bar drop-down button.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/message.h"
#include "platform/user/notify.h"

constexpr char WC_COMBOBOX[] = "ComboBox";

// Styles.
constexpr DWORD CBS_SIMPLE = 0x0001;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD CBS_OWNERDRAWVARIABLE = 0x0020;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
constexpr DWORD CBS_OEMCONVERT = 0x0080;
constexpr DWORD CBS_SORT = 0x0100;
constexpr DWORD CBS_HASSTRINGS = 0x0200;
constexpr DWORD CBS_NOINTEGRALHEIGHT = 0x0400;
constexpr DWORD CBS_DISABLENOSCROLL = 0x0800;
constexpr DWORD CBS_UPPERCASE = 0x2000;
constexpr DWORD CBS_LOWERCASE = 0x4000;

// Messages.
constexpr UINT CB_GETEDITSEL = 0x0140;
constexpr UINT CB_LIMITTEXT = 0x0141;     // wParam the bytes (0: the largest)
constexpr UINT CB_SETEDITSEL = 0x0142;    // lParam MAKELPARAM(start, end); -1 as start: none, as end: the end
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_FINDSTRING = 0x014C;
constexpr UINT CB_SELECTSTRING = 0x014D;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr UINT CB_GETDROPPEDCONTROLRECT = 0x0152;  // lParam a RECT* (screen)
constexpr UINT CB_SETITEMHEIGHT = 0x0153;          // wParam -1: the field, else the items
constexpr UINT CB_GETITEMHEIGHT = 0x0154;
constexpr UINT CB_SETEXTENDEDUI = 0x0155;
constexpr UINT CB_GETEXTENDEDUI = 0x0156;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
constexpr UINT CB_GETTOPINDEX = 0x015B;
constexpr UINT CB_SETTOPINDEX = 0x015C;
constexpr UINT CB_GETDROPPEDWIDTH = 0x015F;
constexpr UINT CB_SETDROPPEDWIDTH = 0x0160;  // answers the width the list will have
constexpr UINT CB_GETCOMBOBOXINFO = 0x0164;  // lParam a COMBOBOXINFO*
constexpr UINT CB_SETMINVISIBLE = 0x1701;
constexpr UINT CB_GETMINVISIBLE = 0x1702;

constexpr LRESULT CB_OKAY = 0;
constexpr LRESULT CB_ERR = -1;
constexpr LRESULT CB_ERRSPACE = -2;

// The item state of the field of an owner-drawn combo box (WM_DRAWITEM).
constexpr UINT ODS_COMBOBOXEDIT = 0x1000;

// COMBOBOXINFO::stateButton.
constexpr DWORD STATE_SYSTEM_PRESSED = 0x00000008;
constexpr DWORD STATE_SYSTEM_INVISIBLE = 0x00008000;

struct COMBOBOXINFO {
  DWORD cbSize;
  RECT rcItem;    // the field (client coordinates)
  RECT rcButton;  // the drop-down button (empty for CBS_SIMPLE)
  DWORD stateButton;
  HWND hwndCombo;
  HWND hwndItem;  // the edit, or the combo box itself for a drop-down list
  HWND hwndList;
};
using PCOMBOBOXINFO = COMBOBOXINFO*;

BOOL GetComboBoxInfo(HWND combo, PCOMBOBOXINFO info);

namespace gk::controls {

// Registers "ComboBox" (and the "ListBox" and "Edit" classes it is made of).
void RegisterComboBoxClass();
LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace gk::controls
