// What every drawing call paints through: a context's target taken once under the
// lock (bitmap, state, clip in bitmap coordinates), colour sources for pens and
// brushes, the mix of raster operations and the painting of a pixel set.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/region.h"

namespace gk::gdi {

// COLORREF (0x00BBGGRR) to and from the colour words of the pixels (0x00RRGGBB).
constexpr DWORD ToPixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
constexpr COLORREF ToColorRef(DWORD p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

// The ternary raster operation `code` (bits 16..23 of a ROP code) bit by bit:
// bit (4 P + 2 S + D) of the code is the result for those inputs.
DWORD Rop3(DWORD d, DWORD s, DWORD p, BYTE code);
// The ternary code that mixes a pen or brush with the destination by an R2_ mode.
BYTE Rop2Code(int rop2);

struct Canvas {
  std::shared_ptr<Bitmap> bitmap;
  DcState state;
  POINT origin{0, 0};  // the context's origin in the bitmap
  Region clip;         // bitmap coordinates, inside the bitmap
  bool monochrome() const { return bitmap->layout.bitsPerPixel == 1; }
  // Logical to bitmap coordinates.
  int64_t X(int64_t x) const { return x - state.windowOrg.x + state.viewportOrg.x + origin.x; }
  int64_t Y(int64_t y) const { return y - state.windowOrg.y + state.viewportOrg.y + origin.y; }
};

// False (ERROR_INVALID_HANDLE) when dc is not a context with a bitmap.
bool CanvasOf(HDC dc, Canvas* out);

// The effective clip of a context in bitmap coordinates (under GdiMutex()).
Region EffectiveClip(const DeviceContext& context);

// A colour source: one colour, or a tiled pattern whose pixel (0, 0) lies at
// `originX, originY` of the bitmap, with pixels that paint nothing.
struct Paint {
  bool none = false;  // paints nothing (null pens and brushes)
  DWORD colour = 0;
  int width = 0, height = 0;  // a pattern when non-zero
  std::vector<DWORD> pixels;
  std::vector<BYTE> skip;  // non-zero: that pattern pixel leaves the destination
  int originX = 0, originY = 0;
  bool At(int x, int y, DWORD* colour) const;
};

Paint SolidPaint(COLORREF colour);
// The brush as it paints on this canvas (hatch background, monochrome patterns and
// DC_BRUSH resolved with the canvas's colours; origin from the brush origin).
Paint BrushPaint(const Canvas& canvas, const Brush* brush);

// Paints the pixels of `coverage` (bitmap coordinates) that lie inside the clip.
void PaintRegion(const Canvas& canvas, const Region& coverage, const Paint& paint, BYTE code);

// The canvas's bounding rectangle of logical coordinates, as bitmap coordinates cut
// to the int range.
RECT ToBitmapRect(const Canvas& canvas, const RECT& logical);

}  // namespace gk::gdi
