// The "Static" window class: texts, pictures (bitmaps and icons), filled rectangles,
// frames, etched lines and owner-drawn statics.
//
// Texts are drawn with the parent's WM_CTLCOLORSTATIC brush and colours (the button
// face and text colours when the parent answers none), wrapped at words unless
// SS_LEFTNOWORDWRAP, SS_SIMPLE, SS_CENTERIMAGE (one line, centred vertically) or an
// ellipsis style asks for one line; a disabled static draws grey text. Pictures
// (SS_BITMAP, SS_ICON: the window text names the resource at creation; STM_SETIMAGE,
// STM_SETICON later) are drawn at the top-left corner, or centred with
// SS_CENTERIMAGE; without SS_CENTERIMAGE or SS_REALSIZECONTROL the control takes the
// picture's size. SS_SUNKEN adds a one-pixel sunken border. With SS_NOTIFY a left
// press sends STN_CLICKED and a double click STN_DBLCLK; without it the static is
// transparent to the mouse.
#pragma once

#include "platform/base/wintypes.h"

constexpr char WC_STATIC[] = "Static";

constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD SS_ICON = 0x0003;
constexpr DWORD SS_BLACKRECT = 0x0004;
constexpr DWORD SS_GRAYRECT = 0x0005;
constexpr DWORD SS_WHITERECT = 0x0006;
constexpr DWORD SS_BLACKFRAME = 0x0007;
constexpr DWORD SS_GRAYFRAME = 0x0008;
constexpr DWORD SS_WHITEFRAME = 0x0009;
constexpr DWORD SS_SIMPLE = 0x000B;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x000C;
constexpr DWORD SS_OWNERDRAW = 0x000D;
constexpr DWORD SS_BITMAP = 0x000E;
constexpr DWORD SS_ETCHEDHORZ = 0x0010;
constexpr DWORD SS_ETCHEDVERT = 0x0011;
constexpr DWORD SS_ETCHEDFRAME = 0x0012;
constexpr DWORD SS_TYPEMASK = 0x001F;
constexpr DWORD SS_REALSIZECONTROL = 0x0040;
constexpr DWORD SS_NOPREFIX = 0x0080;
constexpr DWORD SS_NOTIFY = 0x0100;
constexpr DWORD SS_CENTERIMAGE = 0x0200;
constexpr DWORD SS_SUNKEN = 0x1000;
constexpr DWORD SS_ENDELLIPSIS = 0x4000;
constexpr DWORD SS_PATHELLIPSIS = 0x8000;
constexpr DWORD SS_WORDELLIPSIS = 0xC000;
constexpr DWORD SS_ELLIPSISMASK = 0xC000;

constexpr UINT STM_SETICON = 0x0170;   // wParam the HICON; answers the previous one
constexpr UINT STM_GETICON = 0x0171;
constexpr UINT STM_SETIMAGE = 0x0172;  // wParam IMAGE_BITMAP or IMAGE_ICON, lParam the handle
constexpr UINT STM_GETIMAGE = 0x0173;

constexpr WORD STN_CLICKED = 0;
constexpr WORD STN_DBLCLK = 1;

namespace gk::controls {

void RegisterStaticClass();
LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace gk::controls
