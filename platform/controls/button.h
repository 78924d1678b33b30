// The "Button" window class: push buttons (default, flat, push-like check boxes and
// radio buttons), check boxes (two and three states, automatic or not), radio
// buttons (automatic ones uncheck the others of their group), group boxes and
// owner-drawn buttons, with text, a bitmap or an icon.
//
// A button is clicked by a left press and release inside it (the press takes the
// capture; moving out shows it released, moving back pressed again), by Space
// (press and release), or by BM_CLICK. A click first changes the check of automatic
// kinds (a check box toggles, a three-state one steps unchecked, checked,
// indeterminate; a radio button checks itself and unchecks the automatic radio
// buttons of its group: the siblings from the WS_GROUP window before it up to the
// next WS_GROUP window), then sends BN_CLICKED. BN_DOUBLECLICKED follows a double
// click on radio and owner-drawn buttons, and on every kind with BS_NOTIFY, which
// also sends BN_SETFOCUS and BN_KILLFOCUS.
//
// Painting: WM_CTLCOLORBTN (push and owner-drawn buttons) or WM_CTLCOLORSTATIC (check
// boxes, radio buttons, group boxes) asks the parent for the background brush and
// sets the text colours; the flat look draws the "BUTTON" theme parts, the classic
// look DrawFrameControl and etched edges. The focus shows while the keyboard cues
// allow (WM_UPDATEUISTATE; shown until a UIS_SET of UISF_HIDEFOCUS). Owner-drawn
// buttons get WM_DRAWITEM: ODA_SELECT after a change of the pushed state alone,
// ODA_FOCUS after a change of the focus alone, ODA_DRAWENTIRE otherwise; ODS_SELECTED,
// ODS_FOCUS, ODS_DISABLED, ODS_NOFOCUSRECT and ODS_NOACCEL in the item state.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/notify.h"

// Class name.
constexpr char WC_BUTTON[] = "Button";

// Styles.
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_RADIOBUTTON = 0x0004;
constexpr DWORD BS_3STATE = 0x0005;
constexpr DWORD BS_AUTO3STATE = 0x0006;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_USERBUTTON = 0x0008;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_PUSHBOX = 0x000A;
constexpr DWORD BS_OWNERDRAW = 0x000B;
constexpr DWORD BS_TYPEMASK = 0x000F;
constexpr DWORD BS_LEFTTEXT = 0x0020;
constexpr DWORD BS_RIGHTBUTTON = BS_LEFTTEXT;
constexpr DWORD BS_TEXT = 0x0000;
constexpr DWORD BS_ICON = 0x0040;
constexpr DWORD BS_BITMAP = 0x0080;
constexpr DWORD BS_LEFT = 0x0100;
constexpr DWORD BS_RIGHT = 0x0200;
constexpr DWORD BS_CENTER = 0x0300;
constexpr DWORD BS_TOP = 0x0400;
constexpr DWORD BS_BOTTOM = 0x0800;
constexpr DWORD BS_VCENTER = 0x0C00;
constexpr DWORD BS_PUSHLIKE = 0x1000;
constexpr DWORD BS_MULTILINE = 0x2000;
constexpr DWORD BS_NOTIFY = 0x4000;
constexpr DWORD BS_FLAT = 0x8000;

// Messages.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_SETSTYLE = 0x00F4;  // wParam the new BS_ bits (low word), LOWORD(lParam) redraw
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BM_GETIMAGE = 0x00F6;
constexpr UINT BM_SETIMAGE = 0x00F7;  // wParam IMAGE_BITMAP or IMAGE_ICON, lParam the handle

constexpr WPARAM BST_UNCHECKED = 0x0000;
constexpr WPARAM BST_CHECKED = 0x0001;
constexpr WPARAM BST_INDETERMINATE = 0x0002;
constexpr WPARAM BST_PUSHED = 0x0004;
constexpr WPARAM BST_FOCUS = 0x0008;

// The notifications BN_CLICKED, BN_DOUBLECLICKED, BN_SETFOCUS and BN_KILLFOCUS are in
// platform/user/notify.h.

namespace gk::controls {

// Registers the class (once; later calls do nothing).
void RegisterButtonClass();
LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace gk::controls
