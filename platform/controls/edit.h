// The edit control: the window class "Edit" (class names compare without regard to
// case, so "EDIT" finds it too), single-line and multi-line.
//
// Text is UTF-8. Positions (EM_SETSEL, EM_GETSEL, EM_LINEINDEX, EM_CHARFROMPOS, ...) and
// limits count bytes, as the window texts do; a position inside a multi-byte character
// is moved back to that character's start, so the caret and the selection always lie
// between characters and the keys move by whole characters. Lines of a multi-line edit
// end with "\r\n" (a lone "\n" ends a line too); without ES_AUTOHSCROLL long lines wrap
// at spaces (or anywhere, for a word longer than the line). The line starts are kept
// in a table that a change updates from the changed paragraph on, so a long text is not
// laid out again per keystroke.
//
// Keys: the arrows (with Ctrl by words, with Shift extending the selection), Home/End
// (with Ctrl the whole text), Page Up/Down, Backspace/Delete, Ctrl+A, Ctrl+Z (one undo
// level; undoing again redoes), Ctrl+X/C/V and Shift+Delete, Ctrl+Insert, Shift+Insert
// with the clipboard. Typed characters come as WM_CHAR (a subclass may filter them
// there). The mouse places the caret, drags a selection (scrolling while outside) and
// a double-click selects a word. There is no context menu yet.
//
// The parent hears WM_COMMAND (id, code) with the control as lParam: EN_SETFOCUS,
// EN_KILLFOCUS, EN_UPDATE (changed, not yet drawn), EN_CHANGE (after the change was
// drawn; once per change, also for WM_SETTEXT, never for a selection), EN_MAXTEXT (an
// insertion cut at the limit), EN_HSCROLL / EN_VSCROLL (scrolled by the wheel,
// EM_LINESCROLL or EM_SCROLL). It gives the colours through WM_CTLCOLOREDIT, or
// WM_CTLCOLORSTATIC when the control is read-only or disabled (disabled text is
// COLOR_GRAYTEXT whatever it answers).
//
// WM_GETDLGCODE: characters, arrows and EM_SETSEL for every edit; a multi-line edit
// also wants every other key but Tab, Escape and (without ES_WANTRETURN) Enter, which
// stay with the dialog. Multi-line edits have no scroll bars yet; the scroll position
// is kept all the same (EM_GETFIRSTVISIBLELINE, EM_LINESCROLL, EM_SCROLL, WM_VSCROLL).
//
// The border (WS_BORDER or WS_EX_CLIENTEDGE) is drawn by the control in the look of the
// window system: flat, a 1-pixel line, in the accent colour while focused; classic, the
// sunken client edge (a black line for WS_BORDER).
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/controlmsg.h"
#include "platform/user/message.h"

// Styles.
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_UPPERCASE = 0x0008;
constexpr DWORD ES_LOWERCASE = 0x0010;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_NOHIDESEL = 0x0100;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;

// Messages.
constexpr UINT EM_GETSEL = 0x00B0;  // wParam, lParam: DWORD* or null; answers MAKELONG(start, end)
constexpr UINT EM_SETSEL = 0x00B1;  // anchor, caret; -1 as anchor: no selection, -1 as caret: the end
constexpr UINT EM_GETRECT = 0x00B2;
constexpr UINT EM_SCROLL = 0x00B5;       // SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN
constexpr UINT EM_LINESCROLL = 0x00B6;   // characters (average widths), lines
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_GETMODIFY = 0x00B8;
constexpr UINT EM_SETMODIFY = 0x00B9;
constexpr UINT EM_GETLINECOUNT = 0x00BA;
constexpr UINT EM_LINEINDEX = 0x00BB;    // line (-1: the caret's); answers its first position or -1
constexpr UINT EM_LINELENGTH = 0x00C1;   // a position; answers the length of its line
constexpr UINT EM_REPLACESEL = 0x00C2;   // can undo, text
constexpr UINT EM_GETLINE = 0x00C4;      // line, buffer whose first WORD is its size; no zero added
constexpr UINT EM_LIMITTEXT = 0x00C5;    // bytes; 0 for the largest
constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT EM_LINEFROMCHAR = 0x00C9;  // a position (-1: the selection's line)
constexpr UINT EM_SETPASSWORDCHAR = 0x00CC;
constexpr UINT EM_EMPTYUNDOBUFFER = 0x00CD;
constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_GETPASSWORDCHAR = 0x00D2;
constexpr UINT EM_SETMARGINS = 0x00D3;  // EC_* in wParam, MAKELONG(left, right)
constexpr UINT EM_GETMARGINS = 0x00D4;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
constexpr UINT EM_POSFROMCHAR = 0x00D6;   // position; answers MAKELONG(x, y), -1 beyond the text
constexpr UINT EM_CHARFROMPOS = 0x00D7;   // MAKELPARAM(x, y); answers MAKELONG(position, line)

constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_UNDO = 0x0304;

// EM_SETMARGINS.
constexpr WPARAM EC_LEFTMARGIN = 0x0001;
constexpr WPARAM EC_RIGHTMARGIN = 0x0002;
constexpr WORD EC_USEFONTINFO = 0xFFFF;

// EM_SCROLL and WM_VSCROLL / WM_HSCROLL request codes.
constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINELEFT = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_LINERIGHT = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGELEFT = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_PAGERIGHT = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_BOTTOM = 7;

// Notifications (the high word of WM_COMMAND's wParam); EN_SETFOCUS, EN_KILLFOCUS,
// EN_CHANGE, EN_UPDATE and EN_MAXTEXT are in platform/user/notify.h.
constexpr UINT EN_ERRSPACE = 0x0500;
constexpr UINT EN_HSCROLL = 0x0601;
constexpr UINT EN_VSCROLL = 0x0602;

namespace gk::controls {

// Registers "Edit" (a global class with CS_DBLCLKS); again does nothing. Also puts the
// caret painter in place (platform/controls/caretpainter.h).
void RegisterEditClass();

}  // namespace gk::controls
