// The list box ("ListBox"): a column of text items, one selected (the default), any
// number toggled by clicks and Space (LBS_MULTIPLESEL), or ranges chosen with Shift and
// Ctrl (LBS_EXTENDEDSEL); none for LBS_NOSEL.
//
// Items hold a UTF-8 text and a pointer-sized item value (LB_SETITEMDATA). LBS_SORT
// places added items in order: case does not count first, then hyphens and
// apostrophes, then case (lower before upper); marks and symbols come before digits,
// digits before letters, Latin before Cyrillic letters, "ё" just after "е". A sorted
// owner-drawn list without LBS_HASSTRINGS asks the parent with WM_COMPAREITEM; an
// owner-drawn one without LBS_HASSTRINGS keeps no texts (LB_GETTEXT gives the item
// value). Owner-drawn lists get WM_MEASUREITEM (LBS_OWNERDRAWFIXED once, at creation;
// LBS_OWNERDRAWVARIABLE per item as it is added), WM_DRAWITEM per item and
// WM_DELETEITEM for every item removed.
//
// The mouse selects (a press takes the capture, moving while pressed follows, scrolling
// when outside); a double click sends LBN_DBLCLK. Keys: the arrows, Page Up/Down, Home
// and End move the caret (and the selection, except Ctrl in an extended list); Space
// toggles in a multiple list; a typed character selects the next item whose text
// begins with what was typed within the last second. The wheel scrolls three items a
// notch. With WS_VSCROLL the bar shows while the items do not fit (always, disabled,
// with LBS_DISABLENOSCROLL). Without LBS_NOINTEGRALHEIGHT the box shrinks to show whole
// items only.
//
// With LBS_NOTIFY the parent hears WM_COMMAND (id, code): LBN_SELCHANGE after the user
// changed the selection (never for LB_SETCURSEL or LB_SETSEL), LBN_DBLCLK, LBN_SETFOCUS
// and LBN_KILLFOCUS. It gives the colours through WM_CTLCOLORLISTBOX.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/wintypes.h"
#include "platform/user/message.h"
#include "platform/user/notify.h"

constexpr char WC_LISTBOX[] = "ListBox";

// Styles.
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_NOREDRAW = 0x0004;
constexpr DWORD LBS_MULTIPLESEL = 0x0008;
constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD LBS_OWNERDRAWVARIABLE = 0x0020;
constexpr DWORD LBS_HASSTRINGS = 0x0040;
constexpr DWORD LBS_USETABSTOPS = 0x0080;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr DWORD LBS_MULTICOLUMN = 0x0200;
constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x0400;
constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;
constexpr DWORD LBS_NODATA = 0x2000;
constexpr DWORD LBS_NOSEL = 0x4000;
constexpr DWORD LBS_COMBOBOX = 0x8000;
constexpr DWORD LBS_STANDARD = 0x00A00003;  // LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER

// Messages.
constexpr UINT LB_ADDSTRING = 0x0180;     // lParam the text (the item value without strings); answers the index
constexpr UINT LB_INSERTSTRING = 0x0181;  // wParam the index (-1: the end); never sorts
constexpr UINT LB_DELETESTRING = 0x0182;  // answers the count left
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETSEL = 0x0185;        // multiple lists: wParam TRUE/FALSE, lParam the index (-1: all)
constexpr UINT LB_SETCURSEL = 0x0186;     // single lists: wParam the index (-1: none)
constexpr UINT LB_GETSEL = 0x0187;
constexpr UINT LB_GETCURSEL = 0x0188;     // the selection; in multiple lists the caret
constexpr UINT LB_GETTEXT = 0x0189;       // wParam the index, lParam a buffer large enough
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_SELECTSTRING = 0x018C;  // wParam the item before the search (-1: from the top), lParam a prefix
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_FINDSTRING = 0x018F;    // the first item after wParam beginning with lParam (case not counted)
constexpr UINT LB_GETSELCOUNT = 0x0190;
constexpr UINT LB_GETSELITEMS = 0x0191;   // wParam the room, lParam an int array
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_GETITEMRECT = 0x0198;   // lParam a RECT*
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr UINT LB_SELITEMRANGE = 0x019B;  // wParam select, lParam MAKELPARAM(first, last)
constexpr UINT LB_SETANCHORINDEX = 0x019C;
constexpr UINT LB_GETANCHORINDEX = 0x019D;
constexpr UINT LB_SETCARETINDEX = 0x019E;
constexpr UINT LB_GETCARETINDEX = 0x019F;
constexpr UINT LB_SETITEMHEIGHT = 0x01A0;  // wParam the item (variable lists), lParam the height (1 to 255)
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
constexpr UINT LB_ITEMFROMPOINT = 0x01A9;  // lParam MAKELPARAM(x, y); answers MAKELONG(item, outside)

constexpr LRESULT LB_OKAY = 0;
constexpr LRESULT LB_ERR = -1;
constexpr LRESULT LB_ERRSPACE = -2;

// Notifications.
constexpr UINT LBN_ERRSPACE = static_cast<UINT>(-2);
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;
constexpr UINT LBN_SELCANCEL = 3;
constexpr UINT LBN_SETFOCUS = 4;
constexpr UINT LBN_KILLFOCUS = 5;

namespace gk::controls {

void RegisterListBoxClass();
LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The order of sorted lists: negative, zero or positive.
int CompareListText(std::string_view a, std::string_view b);
// Whether `text` begins with `prefix`, case not counted.
bool ListTextStartsWith(std::string_view text, std::string_view prefix);

// For the combo box, whose items live in its list: the list answers to `combo` (its
// notifications come to the combo as WM_COMMAND; colours, drawing and measuring are
// asked of the combo's parent as ODT_COMBOBOX items of the combo). A drop-down list
// (`dropDown`) selects the item under the mouse without a button held (no
// LBN_SELCHANGE for that) and tells the combo of a click on an item with kListChosen
// and of a press outside it with kListCancelled (lParam the screen point).
void AttachListToCombo(HWND list, HWND combo, bool dropDown);
constexpr WORD kListChosen = 0x7F01;
constexpr WORD kListCancelled = 0x7F02;
// The height of one item (of item `index` in a variable list).
int ListItemHeight(HWND list, int index = 0);

}  // namespace gk::controls
