// The application's clip region of a device context and what drawing really reaches.
//
// The clip region is kept in device coordinates (it does not move with the viewport
// or window origin afterwards). Without one, a context draws everywhere its bitmap
// and its system clip allow. Every drawing call of this layer (shapes, fills, text,
// blits, DIB calls) paints only pixels inside bitmap, system clip and clip region.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/drawdefs.h"

// Answers the kind of the resulting clip (NULLREGION, SIMPLEREGION, COMPLEXREGION)
// or RGN_ERROR. A null region with RGN_COPY removes the clip region.
int SelectClipRgn(HDC dc, HRGN rgn);
int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode);
// Logical coordinates.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC dc, int dx, int dy);
// The bounding box of what drawing can reach, in logical coordinates.
int GetClipBox(HDC dc, LPRECT box);
// 1 and a copy of the clip region in rgn when there is one, 0 without, -1 on error.
int GetClipRgn(HDC dc, HRGN rgn);
BOOL PtVisible(HDC dc, int x, int y);
BOOL RectVisible(HDC dc, const RECT* rect);
