// The tooltip control ("tooltips_class32"): a topmost borderless popup that shows a
// tool's text near the cursor after the initial delay, hides it after the auto-pop
// delay, on a click or when the cursor leaves the tool, and shows the next tool after
// the shorter reshow delay while a tip is up. Tools are rectangles of a window (hwnd,
// uId) or whole windows (TTF_IDISHWND, uId the window). The control sees the mouse
// through TTM_RELAYEVENT or, with TTF_SUBCLASS, by subclassing the tool's window.
// Tracking tools (TTF_TRACK) show only through TTM_TRACKACTIVATE, at the point of
// TTM_TRACKPOSITION. Delays run on the timer clock; the tip is kept on the work area of
// the monitor it shows on. Texts come from the tool, from a string resource (hinst and
// an id) or, for LPSTR_TEXTCALLBACK, from TTN_GETDISPINFO to the tool's window.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/message.h"
#include "platform/user/notify.h"

constexpr char TOOLTIPS_CLASS[] = "tooltips_class32";

constexpr DWORD TTS_ALWAYSTIP = 0x01;
constexpr DWORD TTS_NOPREFIX = 0x02;

constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT TTF_CENTERTIP = 0x0002;
constexpr UINT TTF_SUBCLASS = 0x0010;
constexpr UINT TTF_TRACK = 0x0020;
constexpr UINT TTF_ABSOLUTE = 0x0080;
constexpr UINT TTF_TRANSPARENT = 0x0100;

#define LPSTR_TEXTCALLBACK (reinterpret_cast<LPSTR>(static_cast<LONG_PTR>(-1)))

struct TOOLINFOA {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPSTR lpszText;  // a text, LPSTR_TEXTCALLBACK, or a string id with hinst
  LPARAM lParam;
  void* lpReserved;
};
using TOOLINFO = TOOLINFOA;
using LPTOOLINFO = TOOLINFOA*;

struct TTHITTESTINFOA {
  HWND hwnd;
  POINT pt;
  TOOLINFOA ti;
};

// Delays (TTM_SETDELAYTIME wParam).
constexpr WPARAM TTDT_AUTOMATIC = 0;  // lParam the initial delay; the others follow (-1: the defaults)
constexpr WPARAM TTDT_RESHOW = 1;
constexpr WPARAM TTDT_AUTOPOP = 2;
constexpr WPARAM TTDT_INITIAL = 3;

constexpr UINT TTM_ACTIVATE = WM_USER + 1;          // wParam TRUE / FALSE
constexpr UINT TTM_SETDELAYTIME = WM_USER + 3;      // lParam the milliseconds, -1 the default
constexpr UINT TTM_ADDTOOL = WM_USER + 4;           // lParam a TOOLINFO*; answers TRUE
constexpr UINT TTM_DELTOOL = WM_USER + 5;           // lParam a TOOLINFO* naming hwnd and uId
constexpr UINT TTM_NEWTOOLRECT = WM_USER + 6;       // lParam a TOOLINFO* with the new rect
constexpr UINT TTM_RELAYEVENT = WM_USER + 7;        // lParam a MSG* of a mouse message
constexpr UINT TTM_GETTOOLINFO = WM_USER + 8;       // lParam a TOOLINFO*; lpszText a buffer (80) or null
constexpr UINT TTM_SETTOOLINFO = WM_USER + 9;
constexpr UINT TTM_HITTEST = WM_USER + 10;          // lParam a TTHITTESTINFOA*
constexpr UINT TTM_GETTEXT = WM_USER + 11;
constexpr UINT TTM_UPDATETIPTEXT = WM_USER + 12;    // lParam a TOOLINFO* with the new text
constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
constexpr UINT TTM_WINDOWFROMPOINT = WM_USER + 16;  // lParam a POINT* (screen); answers the window
constexpr UINT TTM_TRACKACTIVATE = WM_USER + 17;    // wParam TRUE / FALSE, lParam a TOOLINFO*
constexpr UINT TTM_TRACKPOSITION = WM_USER + 18;    // lParam MAKELPARAM(x, y) on the screen
constexpr UINT TTM_GETDELAYTIME = WM_USER + 21;
constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;   // lParam the width, -1 none; answers the old
constexpr UINT TTM_GETMAXTIPWIDTH = WM_USER + 25;
constexpr UINT TTM_POP = WM_USER + 28;
constexpr UINT TTM_UPDATE = WM_USER + 29;
constexpr UINT TTM_POPUP = WM_USER + 34;

// Notifications (WM_NOTIFY to the tool's window).
constexpr UINT TTN_FIRST = 0u - 520u;
constexpr UINT TTN_GETDISPINFO = TTN_FIRST - 0;
constexpr UINT TTN_NEEDTEXT = TTN_GETDISPINFO;
constexpr UINT TTN_SHOW = TTN_FIRST - 1;  // answering TRUE means the receiver placed the tip
constexpr UINT TTN_POP = TTN_FIRST - 2;

struct NMTTDISPINFOA {
  NMHDR hdr;       // idFrom the tool's uId
  LPSTR lpszText;  // the receiver points it at its text, or fills szText
  char szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
};

namespace gk::controls {

void RegisterTooltipClass();
LRESULT TooltipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Distance of an untracked tip below the cursor's hot spot.
constexpr int kTipBelowCursor = 20;

}  // namespace gk::controls
