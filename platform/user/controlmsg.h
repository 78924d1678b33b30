// The messages between standard controls and their parents: colours, owner drawing,
// fonts, keyboard cues, dialog codes and printing into a given context.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/message.h"
#include "platform/user/notify.h"

// WM_SETFONT, WM_GETFONT and WM_DRAWITEM are in platform/user/message.h, the owner-draw
// codes and DRAWITEMSTRUCT in platform/user/notify.h.
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_PRINTCLIENT = 0x0318;  // wParam the HDC, lParam PRF_* flags
constexpr UINT WM_CHANGEUISTATE = 0x0127;
constexpr UINT WM_UPDATEUISTATE = 0x0128;
constexpr UINT WM_QUERYUISTATE = 0x0129;
// WM_CTLCOLORBTN and WM_CTLCOLORSTATIC are in platform/user/message.h.

// WM_PRINTCLIENT.
constexpr LPARAM PRF_CHECKVISIBLE = 0x0001;
constexpr LPARAM PRF_NONCLIENT = 0x0002;
constexpr LPARAM PRF_CLIENT = 0x0004;
constexpr LPARAM PRF_ERASEBKGND = 0x0008;
constexpr LPARAM PRF_CHILDREN = 0x0010;

// WM_UPDATEUISTATE / WM_CHANGEUISTATE: LOWORD(wParam) the action, HIWORD the cues.
constexpr WORD UIS_SET = 1;    // hide the cues named
constexpr WORD UIS_CLEAR = 2;  // show them
constexpr WORD UIS_INITIALIZE = 3;
constexpr WORD UISF_HIDEFOCUS = 0x1;
constexpr WORD UISF_HIDEACCEL = 0x2;

// WM_GETDLGCODE answers.
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr LRESULT DLGC_BUTTON = 0x2000;
