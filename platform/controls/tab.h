// The tab control ("SysTabControl32"): a row (TCS_MULTILINE: rows) of tabs over a
// framed display area. Clicking a tab or the arrow keys while the control has the
// focus ask the parent with TCN_SELCHANGING (TRUE refuses) and then report
// TCN_SELCHANGE; TCM_SETCURSEL selects without asking. TCS_BUTTONS is drawn as tabs.
// TCS_FOCUSNEVER keeps the focus where it is on a click. Single-line rows that do not
// fit are cut at the right edge (no scroll arrows).
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/message.h"
#include "platform/user/notify.h"

constexpr char WC_TABCONTROL[] = "SysTabControl32";

constexpr DWORD TCS_BUTTONS = 0x0100;
constexpr DWORD TCS_MULTILINE = 0x0200;
constexpr DWORD TCS_FIXEDWIDTH = 0x0400;
constexpr DWORD TCS_FOCUSONBUTTONDOWN = 0x1000;
constexpr DWORD TCS_FOCUSNEVER = 0x8000;

constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCIF_IMAGE = 0x0002;
constexpr UINT TCIF_PARAM = 0x0008;
constexpr UINT TCIF_STATE = 0x0010;

struct TCITEMA {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
using TCITEM = TCITEMA;

struct TCHITTESTINFO {
  POINT pt;
  UINT flags;
};
constexpr UINT TCHT_NOWHERE = 0x0001;
constexpr UINT TCHT_ONITEMICON = 0x0002;
constexpr UINT TCHT_ONITEMLABEL = 0x0004;
constexpr UINT TCHT_ONITEM = TCHT_ONITEMICON | TCHT_ONITEMLABEL;

constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETIMAGELIST = TCM_FIRST + 2;
constexpr UINT TCM_SETIMAGELIST = TCM_FIRST + 3;
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr UINT TCM_GETITEM = TCM_FIRST + 5;      // wParam the index, lParam a TCITEM*
constexpr UINT TCM_SETITEM = TCM_FIRST + 6;
constexpr UINT TCM_INSERTITEM = TCM_FIRST + 7;   // answers the index, -1 on failure
constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10;  // lParam a RECT*
constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;    // answers the previous selection
constexpr UINT TCM_HITTEST = TCM_FIRST + 13;      // lParam a TCHITTESTINFO*
constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40;   // wParam TRUE: display -> window, FALSE: window -> display
constexpr UINT TCM_SETITEMSIZE = TCM_FIRST + 41;  // lParam MAKELPARAM(cx, cy); answers the old size
constexpr UINT TCM_SETPADDING = TCM_FIRST + 43;   // lParam MAKELPARAM(cx, cy)
constexpr UINT TCM_GETROWCOUNT = TCM_FIRST + 44;
constexpr UINT TCM_GETCURFOCUS = TCM_FIRST + 47;
constexpr UINT TCM_SETCURFOCUS = TCM_FIRST + 48;

constexpr UINT TCN_FIRST = 0u - 550u;
constexpr UINT TCN_KEYDOWN = TCN_FIRST - 0;
constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1;
constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2;

namespace gk::controls {

void RegisterTabClass();
LRESULT TabProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The frame between the tabs' bottom edge and the display area, on every side.
constexpr int kTabFrame = 4;

}  // namespace gk::controls
