// The up-down control (UPDOWN_CLASS, "msctls_updown32"): two arrow buttons that move a
// position within a range, alone or beside a buddy window.
//
// The range starts at 100 to 0: the up (right) arrow moves toward the second number,
// so by default it counts down. A press on an arrow first asks the parent with
// UDN_DELTAPOS (WM_NOTIFY, an NMUPDOWN with the position and the step; a non-zero
// answer refuses it), then moves the position (past an end it stops there, or wraps to
// the other end with UDS_WRAP) and sends WM_VSCROLL (WM_HSCROLL with UDS_HORZ) to the
// parent with SB_THUMBPOSITION and the 16-bit position, lParam the control. Held, the
// press repeats on the timer clock and the step grows by the acceleration table
// (UDM_SETACCEL: after nSec seconds the step is nInc); letting go sends SB_ENDSCROLL.
//
// The buddy: UDM_SETBUDDY, or with UDS_AUTOBUDDY the window before the control in the
// z-order. UDS_ALIGNRIGHT / UDS_ALIGNLEFT put the control over the buddy's right or
// left edge, as tall as the buddy, and narrow the buddy by the control's width.
// UDS_SETBUDDYINT writes the position into the buddy's text (plain digits) and reads
// it back before each step. UDS_ARROWKEYS lets the Up and Down keys of the buddy (and
// of the control itself) press the arrows.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/message.h"
#include "platform/user/notify.h"

constexpr const char* UPDOWN_CLASS = "msctls_updown32";

constexpr DWORD UDS_WRAP = 0x0001;
constexpr DWORD UDS_SETBUDDYINT = 0x0002;
constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
constexpr DWORD UDS_ALIGNLEFT = 0x0008;
constexpr DWORD UDS_AUTOBUDDY = 0x0010;
constexpr DWORD UDS_ARROWKEYS = 0x0020;
constexpr DWORD UDS_HORZ = 0x0040;
constexpr DWORD UDS_NOTHOUSANDS = 0x0080;

constexpr UINT UDM_SETRANGE = WM_USER + 101;    // lParam MAKELONG(upper, lower)
constexpr UINT UDM_GETRANGE = WM_USER + 102;    // answers MAKELONG(upper, lower)
constexpr UINT UDM_SETPOS = WM_USER + 103;      // lParam LOWORD the position; answers the old one
constexpr UINT UDM_GETPOS = WM_USER + 104;      // answers MAKELONG(position, error)
constexpr UINT UDM_SETBUDDY = WM_USER + 105;    // wParam the buddy; answers the old one
constexpr UINT UDM_GETBUDDY = WM_USER + 106;
constexpr UINT UDM_SETACCEL = WM_USER + 107;    // wParam the count, lParam UDACCEL*
constexpr UINT UDM_GETACCEL = WM_USER + 108;
constexpr UINT UDM_SETRANGE32 = WM_USER + 111;  // wParam lower, lParam upper
constexpr UINT UDM_GETRANGE32 = WM_USER + 112;  // wParam int* lower, lParam int* upper
constexpr UINT UDM_SETPOS32 = WM_USER + 113;    // lParam the position; answers the old one
constexpr UINT UDM_GETPOS32 = WM_USER + 114;    // lParam BOOL* error; answers the position

constexpr UINT UDN_FIRST = 0U - 721U;
constexpr UINT UDN_DELTAPOS = UDN_FIRST - 1;

struct UDACCEL {
  UINT nSec;
  UINT nInc;
};
using LPUDACCEL = UDACCEL*;

struct NMUPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
};
using LPNMUPDOWN = NMUPDOWN*;

namespace gk::controls {

constexpr UINT kUpDownFirstDelay = 400;  // ms from a press to its first repeat
constexpr UINT kUpDownInterval = 100;    // ms between repeats

void RegisterUpDownClass();

}  // namespace gk::controls
