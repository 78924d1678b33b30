// Lines and shapes with the pixel rules of the window system.
//
// - Lines run from their start pixel up to, not including, their end pixel; a
//   polyline's segments share their corner pixels. Cosmetic dash patterns (in
//   pixels, on / off): PS_DASH 18/6, PS_DOT 3/3, PS_DASHDOT 9/6/3/6, PS_DASHDOTDOT
//   9/3/3/3/3/3, PS_ALTERNATE 1/1; the pattern runs on over the segments of one
//   call and starts again with each call. The gaps take the background colour in
//   OPAQUE mode and stay as they are in TRANSPARENT mode.
// - Rectangle, Ellipse, RoundRect, Pie and Chord with a one-pixel pen frame the
//   pixels of [left, right) x [top, bottom) and fill the inside with the brush; a
//   wider pen is centred on that frame (PS_INSIDEFRAME keeps it inside the
//   rectangle). With the null pen the fill covers [left, right - 1) x [top,
//   bottom - 1). Polygon fills the pixels whose centres lie inside the outline
//   (so right and bottom edges stay out), then draws the closed outline.
// - Pens and brushes mix with the destination by the ROP2 mode. FillRect, FrameRect
//   and FillRgn copy the brush whatever the mode; InvertRect inverts.
// - Arcs go counterclockwise (on screen) from the ray through the start point to the
//   ray through the end point, clockwise after SetArcDirection(AD_CLOCKWISE).
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/region.h"

namespace gk::gdi {

// The pixels whose centres lie inside the polygon moved by (dx, dy).
Region PolygonPixels(const POINT* points, int count, int64_t dx, int64_t dy, bool winding,
                     const RECT* limit = nullptr);

}  // namespace gk::gdi

BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL PolylineTo(HDC dc, const POINT* points, DWORD count);
BOOL PolyPolyline(HDC dc, const POINT* points, const DWORD* counts, DWORD polylines);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);

int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rect);

// SetPixel answers the colour set (the nearest the bitmap holds), or -1 (as a
// COLORREF) outside the clip; GetPixel answers CLR_INVALID outside the bitmap or clip.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);
