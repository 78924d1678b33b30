// The SCROLLBAR class ("ScrollBar"): a scroll bar as a child window of its own,
// horizontal (SBS_HORZ) or vertical (SBS_VERT), or a size box (SBS_SIZEBOX, with a
// grip under SBS_SIZEGRIP). It works as a window's own bars do (platform/user/
// scrollbar.h) but sends WM_HSCROLL / WM_VSCROLL to its parent with lParam the
// control, starts with the range 0 to 0, and never hides itself. With the focus the
// arrow keys send SB_LINE*, Page Up / Page Down SB_PAGE*, Home SB_TOP and End
// SB_BOTTOM; SB_ENDSCROLL follows when the key goes up.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/scrollbar.h"

constexpr const char* WC_SCROLLBAR = "ScrollBar";

constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;
constexpr DWORD SBS_SIZEBOX = 0x0008;
constexpr DWORD SBS_SIZEGRIP = 0x0010;

constexpr UINT SBM_SETPOS = 0x00E0;          // wParam pos, lParam redraw; answers the old one
constexpr UINT SBM_GETPOS = 0x00E1;
constexpr UINT SBM_SETRANGE = 0x00E2;        // wParam min, lParam max
constexpr UINT SBM_GETRANGE = 0x00E3;        // wParam int* min, lParam int* max
constexpr UINT SBM_ENABLE_ARROWS = 0x00E4;   // wParam ESB_*
constexpr UINT SBM_SETRANGEREDRAW = 0x00E6;
constexpr UINT SBM_SETSCROLLINFO = 0x00E9;   // wParam redraw, lParam SCROLLINFO*
constexpr UINT SBM_GETSCROLLINFO = 0x00EA;

namespace gk::controls {

void RegisterScrollBarClass();

}  // namespace gk::controls
