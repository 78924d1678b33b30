// Scrolling the pixels of windows and contexts.
//
// ScrollWindowEx moves the pixels of the client area that lie inside the scroll
// rectangle (the whole client area when NULL) by (dx, dy); only pixels inside the clip
// rectangle (the client area when NULL) change, and only where the window can be seen
// (never over its children). The update region it answers is the part of the scroll
// rectangle inside the clip rectangle that got no pixels from the move: what must be
// painted again. The window's own update region inside the scroll rectangle moves
// with the pixels. SW_INVALIDATE adds the update region to the window's (with erasing
// under SW_ERASE); SW_SCROLLCHILDREN also moves the children that lie in the scroll
// rectangle (all of them without one). Answers the kind of the update region, or
// RGN_ERROR.
//
// ScrollWindow is ScrollWindowEx with SW_INVALIDATE | SW_ERASE, moving the children
// too when there is no scroll rectangle. ScrollDC moves the pixels of a context in
// its logical coordinates (text mapping), inside what it can draw on, and answers the
// uncovered part the same way without invalidating anything.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/drawdefs.h"

constexpr UINT SW_SCROLLCHILDREN = 0x0001;
constexpr UINT SW_INVALIDATE = 0x0002;
constexpr UINT SW_ERASE = 0x0004;
constexpr UINT SW_SMOOTHSCROLL = 0x0010;  // scrolls at once all the same

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, LPRECT updateRect,
                   UINT flags);
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);
BOOL ScrollDC(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, LPRECT updateRect);
