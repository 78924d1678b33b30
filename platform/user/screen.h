// The screen the windows live on: its monitors, their work areas, and the system
// metrics of the window frames drawn by the window system.
//
// Until a presenter describes the real screen with gk::user::SetScreen, there is one
// monitor of 1920 x 1080 pixels at (0, 0) whose work area leaves 40 pixels at the bottom
// (1920 x 1040). The first monitor is the primary one and should start at (0, 0). The
// metrics are those of the frames the window system draws (platform/user/nonclient.h),
// at 96 dpi; every call may come from any thread.
//
// Changing the screen moves no window: a maximised window keeps its rectangle until it
// is maximised again.
#pragma once

#include <vector>

#include "platform/base/wintypes.h"

// GetSystemMetrics indexes.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_CXMIN = 28;
constexpr int SM_CYMIN = 29;
constexpr int SM_CXSIZE = 30;
constexpr int SM_CYSIZE = 31;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXMINTRACK = 34;
constexpr int SM_CYMINTRACK = 35;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXICONSPACING = 38;
constexpr int SM_CYICONSPACING = 39;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CYSMCAPTION = 51;
constexpr int SM_CXSMSIZE = 52;
constexpr int SM_CYSMSIZE = 53;
constexpr int SM_CXMINIMIZED = 57;
constexpr int SM_CYMINIMIZED = 58;
constexpr int SM_CXMAXTRACK = 59;
constexpr int SM_CYMAXTRACK = 60;
constexpr int SM_CXMAXIMIZED = 61;
constexpr int SM_CYMAXIMIZED = 62;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CXDRAG = 68;
constexpr int SM_CYDRAG = 69;
constexpr int SM_MOUSEWHEELPRESENT = 75;
constexpr int SM_CMONITORS = 80;
constexpr int SM_CXFIXEDFRAME = SM_CXDLGFRAME;
constexpr int SM_CYFIXEDFRAME = SM_CYDLGFRAME;
constexpr int SM_CXSIZEFRAME = SM_CXFRAME;
constexpr int SM_CYSIZEFRAME = SM_CYFRAME;

// SystemParametersInfo actions.
constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr UINT SPI_GETMOUSEHOVERWIDTH = 0x0062;   // UINT
constexpr UINT SPI_GETMOUSEHOVERHEIGHT = 0x0064;  // UINT
constexpr UINT SPI_GETMOUSEHOVERTIME = 0x0066;    // UINT, milliseconds
constexpr UINT SPI_GETWHEELSCROLLLINES = 0x0068;  // UINT
constexpr UINT SPI_GETMENUSHOWDELAY = 0x006A;     // UINT, milliseconds before a submenu opens
constexpr UINT SPI_GETKEYBOARDCUES = 0x100A;      // BOOL: underline access keys before Alt is pressed

// 0 for an index it does not know.
int GetSystemMetrics(int index);
// SPI_GETWORKAREA writes the primary monitor's work area into the RECT at `param`; the
// other SPI_GET actions above write their value (access keys are underlined only once
// Alt is pressed; 3 lines per wheel notch; submenus open after 400 ms; the hover rectangle 4 x 4 pixels for 400 ms).
// Other actions fail with ERROR_INVALID_PARAMETER.
BOOL SystemParametersInfo(UINT action, UINT uiParam, LPVOID param, UINT winIni);

namespace gk::user {

struct Monitor {
  RECT bounds;    // screen coordinates
  RECT workArea;  // inside `bounds`: what the desktop leaves to windows
};

// What a presenter reports. An empty list brings the default screen back; a work area
// is cut to its monitor (an empty result becomes the whole monitor); monitors with an
// empty rectangle are left out.
void SetScreen(const std::vector<Monitor>& monitors);
std::vector<Monitor> GetScreen();

// The monitor a rectangle lies on most (the primary one when it touches none); the
// one nearest to a point.
Monitor MonitorOfRect(const RECT& rect);
Monitor MonitorOfPoint(POINT pt);

}  // namespace gk::user
