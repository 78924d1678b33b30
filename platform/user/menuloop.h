// Showing popup menus: TrackPopupMenu and the modal menu loop, and the system menu
// that a window's caption icon and Alt+Space open.
//
// The loop runs on the calling thread until an item is chosen or the menu is closed.
// It holds the capture; every other message is dispatched as usual (painting, timers,
// posted messages), and WM_ENTERIDLE (MSGF_MENU, the deepest menu window) goes to the
// owner whenever the queue is empty.
//
// The owner hears, unless TPM_NONOTIFY: WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP
// (menu, MAKELPARAM(position in its parent, TRUE for a system menu)) before each popup
// opens, WM_MENUSELECT as the selection moves, WM_UNINITMENUPOPUP as each popup closes,
// WM_MENUSELECT (0xFFFF flags, null menu) and WM_EXITMENULOOP at the end. Owner-drawn
// items are measured and drawn by WM_MEASUREITEM / WM_DRAWITEM in every case.
//
// The mouse: moving over an item selects it, and after SPI_GETMENUSHOWDELAY (400 ms on
// the timer clock) opens its submenu or closes the submenu of the item left; a press on
// an item with a submenu opens it at once; releasing the left button (also the right
// one with TPM_RIGHTBUTTON) over an enabled item chooses it; a press outside every
// menu window closes the menu. The keys: Up, Down, Home and End move the selection
// (over separators, wrapping around), Right and Enter open a submenu, Left and Esc
// close the deepest popup (Esc in the first one closes the menu), Enter chooses, Alt
// and F10 close the menu. A character chooses the item whose access key it is ("&"
// before it; the comparison ignores case), or, when several share it, selects the next
// of them; when none has it, WM_MENUCHAR (MAKEWPARAM(character, MF_POPUP or
// MF_SYSMENU), the menu) asks the owner: MNC_EXECUTE chooses the item of the low word,
// MNC_SELECT selects it, MNC_CLOSE closes the menu, MNC_IGNORE beeps. Owner-drawn items
// are never matched by their text: they come through WM_MENUCHAR.
//
// A chosen command: answered with TPM_RETURNCMD; otherwise posted to the owner as
// WM_COMMAND (id, 0), or as WM_SYSCOMMAND (id, the cursor's position) from a system
// menu.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/menu.h"

constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_HORIZONTAL = 0x0000;
constexpr UINT TPM_VERTICAL = 0x0040;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;
constexpr UINT TPM_NOANIMATION = 0x4000;

// WM_SYSCOMMAND ids of the menu loop (the others are in platform/user/input.h).
constexpr WPARAM SC_MOUSEMENU = 0xF090;

struct TPMPARAMS {
  UINT cbSize;
  RECT rcExclude;  // screen rectangle the menu must not cover
};
using LPTPMPARAMS = TPMPARAMS*;

// The menu's top-left corner goes to (x, y), or its centre or right edge (horizontal
// alignment flags), its middle or bottom (vertical ones); it is kept on the work area
// of the monitor at the point, flipping to the other side of the point when it does
// not fit, and with TPMPARAMS off the excluded rectangle (beside it with TPM_VERTICAL
// preferring below or above, else left or right). Answers the command with
// TPM_RETURNCMD (0 when none was chosen), else TRUE. FALSE (ERROR_INVALID_MENU_HANDLE,
// ERROR_INVALID_WINDOW_HANDLE) for a bad menu or owner, and while another menu loop
// runs on the thread.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);
// Closes the menu loop of the calling thread (from a handler called inside it).
BOOL EndMenu();
// The screen rectangle of item `position` of `menu` while it is open in the calling
// thread's menu loop; FALSE when it is not open.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, LPRECT rect);

namespace gk::user {

// Opens the system menu of `hwnd`'s top-level window below its caption icon (DefWindowProc
// does this for SC_MOUSEMENU and SC_KEYMENU with a space). `byKeyboard` selects the
// first item and underlines the access keys from the start.
// With `at`, the menu opens at that screen point instead (a right click on the caption).
void ShowSystemMenu(HWND hwnd, bool byKeyboard, const POINT* at = nullptr);
// Whether a menu loop runs on the calling thread.
bool InMenuLoop();

}  // namespace gk::user
