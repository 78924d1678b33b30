// What the window system needs to make a window's device context: a context on
// part of a top-level window's surface, placed at an origin and cut to the
// window's visible region.
//
//   HDC dc = gk::gdi::CreateSurfaceDC(topLevelSurface);
//   gk::gdi::SetDCSystemClip(dc, visibleRegion, POINT{windowLeft, windowTop});
//
// The origin is where the window's device (0, 0) lies in the surface; the visible
// region is given in surface coordinates (null: the whole surface). The
// application's clip region (SelectClipRgn, ...) is intersected with it; GetClipRgn
// answers only the application's part, GetClipBox both.
#pragma once

#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/region.h"

namespace gk::gdi {

// A context drawing into `surface` without selecting it: many window contexts may
// draw into one top-level surface at once. SelectObject of a bitmap is refused;
// DeleteDC ends it. Null for an unknown bitmap.
HDC CreateSurfaceDC(HBITMAP surface);

BOOL SetDCSystemClip(HDC dc, const Region* visible, POINT origin);
BOOL SetDCSystemClip(HDC dc, HRGN visible, POINT origin);
BOOL SetDCSystemClip(HDC dc, const std::vector<RECT>& visible, POINT origin);
// The origin of the context in its bitmap.
BOOL GetDCOrgEx(HDC dc, LPPOINT origin);

}  // namespace gk::gdi
