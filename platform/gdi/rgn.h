// Region objects (HRGN): rectangle lists made from rectangles, rounded rectangles and
// ellipses, combined, moved, tested, compared, and painted with brushes.
//
// Rectangles include their left and top edges and exclude their right and bottom
// ones; CreateEllipticRgn and CreateRoundRectRgn give the pixels Ellipse and
// RoundRect cover with a one-pixel pen. Painting calls take the region in logical
// coordinates of the context.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/drawdefs.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/region.h"

namespace gk::gdi {

// Regions made row by row from a curve (ellipses, the corners of rounded
// rectangles, polygons) may be at most this many rows tall; taller ones are
// refused with ERROR_INVALID_PARAMETER.
constexpr int64_t kMaxShapeRegionRows = 1 << 20;

class RegionObject : public GdiObject {
 public:
  Region region;  // under GdiMutex()
};

// For the window system: a copy of a region object's pixels, and a new region
// object holding `region`. GetRegion is false for an unknown handle.
bool GetRegion(HRGN rgn, Region* out);
HRGN NewRegion(Region region);

}  // namespace gk::gdi

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(const RECT* rect);
// Pixels whose centres lie inside the polygon (ALTERNATE or WINDING).
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
// dest = a combined with b by RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, or a copy of a
// (RGN_COPY, b unused); dest may be a or b. Answers the kind of dest or RGN_ERROR.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, LPRECT box);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);

BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH brush);
BOOL PaintRgn(HDC dc, HRGN rgn);  // with the selected brush
// The pixels of the region within width / height of its outside.
BOOL FrameRgn(HDC dc, HRGN rgn, HBRUSH brush, int width, int height);
BOOL InvertRgn(HDC dc, HRGN rgn);
