// The progress bar ("msctls_progress32"): a position in a range, drawn as a filled
// part of the bar (in blocks in the classic look unless PBS_SMOOTH), left to right or
// bottom to top (PBS_VERTICAL). Positions are kept inside the range; PBM_STEPIT past
// the maximum starts again from the minimum. With PBS_MARQUEE and PBM_SETMARQUEE
// (TRUE) a block runs along the bar on the window's timer (every lParam
// milliseconds, 30 when 0) instead of showing the position.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/message.h"

constexpr char PROGRESS_CLASS[] = "msctls_progress32";

constexpr DWORD PBS_SMOOTH = 0x01;
constexpr DWORD PBS_VERTICAL = 0x04;
constexpr DWORD PBS_MARQUEE = 0x08;

constexpr UINT PBM_SETRANGE = WM_USER + 1;    // lParam MAKELPARAM(min, max); answers the old range alike
constexpr UINT PBM_SETPOS = WM_USER + 2;      // answers the old position
constexpr UINT PBM_DELTAPOS = WM_USER + 3;    // answers the old position
constexpr UINT PBM_SETSTEP = WM_USER + 4;     // answers the old step
constexpr UINT PBM_STEPIT = WM_USER + 5;      // answers the old position
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;  // wParam min, lParam max
constexpr UINT PBM_GETRANGE = WM_USER + 7;    // wParam TRUE: answers min, FALSE: max; lParam a PBRANGE* or 0
constexpr UINT PBM_GETPOS = WM_USER + 8;
constexpr UINT PBM_SETBARCOLOR = WM_USER + 9;   // classic look only; CLR_DEFAULT for the highlight colour
constexpr UINT PBM_SETMARQUEE = WM_USER + 10;  // wParam on, lParam the interval
constexpr UINT PBM_GETSTEP = WM_USER + 13;
constexpr UINT PBM_SETBKCOLOR = 0x2001;          // classic look only

constexpr COLORREF CLR_DEFAULT = 0xFF000000;

struct PBRANGE {
  int iLow;
  int iHigh;
};

namespace gk::controls {

void RegisterProgressClass();
LRESULT ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Pixels the marquee block moves per tick.
constexpr int kMarqueeStep = 3;

}  // namespace gk::controls
