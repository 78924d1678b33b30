// The trackbar (TRACKBAR_CLASS, "msctls_trackbar32"): a thumb on a channel, horizontal
// or vertical (TBS_VERT), with tick marks below or right of it (above or left with
// TBS_TOP / TBS_LEFT, both sides with TBS_BOTH, none with TBS_NOTICKS). Without
// TBS_AUTOTICKS only the first and the last positions get a tick; with it every
// TBM_SETTICFREQ-th position does.
//
// The range starts at 0 to 100, the line size at 1 and the page size at a fifth of the
// range. The thumb moves by the mouse (dragged: TB_THUMBTRACK for every new position,
// TB_THUMBPOSITION at the release), by a press in the channel beside it (a page toward
// the cursor, repeated while held until the thumb reaches the cursor) and by keys with
// the focus (arrows a line, Page Up / Page Down a page, Home and End the ends; Left and
// Up go toward the minimum). The position changes first; then WM_HSCROLL (WM_VSCROLL
// when vertical) goes to the parent with the code in the low word, the 16-bit position
// in the high word for the thumb codes, and the control as lParam. TB_ENDTRACK ends
// each press and key; letting go of the mouse also sends NM_RELEASEDCAPTURE. The
// control draws itself: no NM_CUSTOMDRAW is sent.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/message.h"

constexpr const char* TRACKBAR_CLASS = "msctls_trackbar32";

constexpr DWORD TBS_AUTOTICKS = 0x0001;
constexpr DWORD TBS_VERT = 0x0002;
constexpr DWORD TBS_HORZ = 0x0000;
constexpr DWORD TBS_TOP = 0x0004;
constexpr DWORD TBS_BOTTOM = 0x0000;
constexpr DWORD TBS_LEFT = 0x0004;
constexpr DWORD TBS_RIGHT = 0x0000;
constexpr DWORD TBS_BOTH = 0x0008;
constexpr DWORD TBS_NOTICKS = 0x0010;
constexpr DWORD TBS_FIXEDLENGTH = 0x0040;
constexpr DWORD TBS_NOTHUMB = 0x0080;

constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
constexpr UINT TBM_SETPOS = WM_USER + 5;        // wParam redraw, lParam the position
constexpr UINT TBM_SETRANGE = WM_USER + 6;      // wParam redraw, lParam MAKELONG(min, max)
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;   // wParam redraw, lParam the minimum
constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
constexpr UINT TBM_SETTICFREQ = WM_USER + 20;   // wParam the frequency
constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;  // lParam the size; answers the old one
constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
constexpr UINT TBM_GETLINESIZE = WM_USER + 24;
constexpr UINT TBM_GETTHUMBRECT = WM_USER + 25;    // lParam RECT*
constexpr UINT TBM_GETCHANNELRECT = WM_USER + 26;  // lParam RECT*
constexpr UINT TBM_SETTHUMBLENGTH = WM_USER + 27;  // wParam the length (TBS_FIXEDLENGTH)
constexpr UINT TBM_GETTHUMBLENGTH = WM_USER + 28;

// WM_HSCROLL / WM_VSCROLL codes.
constexpr WORD TB_LINEUP = 0;
constexpr WORD TB_LINEDOWN = 1;
constexpr WORD TB_PAGEUP = 2;
constexpr WORD TB_PAGEDOWN = 3;
constexpr WORD TB_THUMBPOSITION = 4;
constexpr WORD TB_THUMBTRACK = 5;
constexpr WORD TB_TOP = 6;
constexpr WORD TB_BOTTOM = 7;
constexpr WORD TB_ENDTRACK = 8;

namespace gk::controls {

void RegisterTrackbarClass();

}  // namespace gk::controls
