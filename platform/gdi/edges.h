// Three-dimensional edges, focus rectangles and the frame controls of the classic
// look, in the system colours.
//
// DrawEdge draws the outer border first and the inner one inside it. A raised outer
// border is COLOR_3DLIGHT at the top and left and COLOR_3DDKSHADOW at the bottom and
// right, a raised inner one COLOR_BTNHIGHLIGHT and COLOR_BTNSHADOW; sunken borders
// mirror them (outer COLOR_BTNSHADOW / COLOR_BTNHIGHLIGHT, inner COLOR_3DDKSHADOW /
// COLOR_3DLIGHT). BF_SOFT swaps the top-left colours of the outer and inner
// borders, BF_FLAT draws COLOR_BTNSHADOW and COLOR_BTNFACE borders, BF_MONO
// COLOR_WINDOWFRAME and COLOR_WINDOW. The bottom and right lines cover the corners
// they share with the top and left ones. BF_MIDDLE fills what is inside with
// COLOR_BTNFACE (COLOR_WINDOW with BF_MONO); BF_ADJUST leaves that inside in rect.
//
// DrawFocusRect inverts every other pixel of the rectangle's one-pixel frame (those
// whose device x + y is even), so drawing it twice takes it away.
//
// DrawFrameControl draws push buttons, check boxes (a check mark when
// DFCS_CHECKED), radio buttons (DFCS_BUTTONRADIO, DFCS_BUTTONRADIOMASK,
// DFCS_BUTTONRADIOIMAGE), scroll and combo-box arrows, the size grip, caption
// buttons and the menu marks (black on white, for use as masks).
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/drawdefs.h"

BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags);
BOOL DrawFocusRect(HDC dc, const RECT* rect);
BOOL DrawFrameControl(HDC dc, LPRECT rect, UINT type, UINT state);
