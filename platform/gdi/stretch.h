// The one pixel mover behind every blit: nearest-pixel stretching of a source
// rectangle into a destination rectangle, with mirroring, cut to the destination's
// bounds and to the rows and columns the source really has.
//
// Destination pixel i of a span of length D samples source pixel
// floor((2i + 1) * S / (2D)) of the source span of length S (its centre), so a
// one-to-one draw copies exactly and the sampling does not move when the
// destination is clipped. Destination pixels whose sample lies outside the source
// are left as they are. With `halftone`, a destination pixel that stands for more
// than one source pixel takes the average of its whole box of source pixels.
//
// Each destination pixel becomes the ternary raster operation of itself, the source
// pixel and the pattern (or, for AlphaBlend, the source blended over it).
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"
#include "platform/gdi/diblayout.h"
#include "platform/gdi/drawdefs.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/region.h"

namespace gk::gdi {

// Rows [firstRow, firstRow + rowCount) of an image of layout->height rows (top-down
// numbering), stored from `bits` in the layout's row order.
struct PixelSource {
  const DibLayout* layout = nullptr;
  const BYTE* bits = nullptr;
  int firstRow = 0;
  int rowCount = 0;
  // A monochrome bitmap drawn on colour: 0 bits become `zero`, 1 bits `one`.
  bool monoToColour = false;
  DWORD zero = 0, one = 0xFFFFFF;
  // TransparentBlt: source pixels of this colour (0x00RRGGBB) are not drawn.
  bool keyed = false;
  DWORD key = 0;
};

struct PixelTarget {
  const DibLayout* layout = nullptr;
  BYTE* bits = nullptr;  // all rows of the layout
  RECT bounds{0, 0, 0, 0};  // where drawing may land, inside the layout
  const Region* clip = nullptr;  // when set, drawing lands only inside it as well
  const Paint* pattern = nullptr;  // the brush of raster operations that use one
  // A colour source drawn on a monochrome bitmap: pixels of this colour become white,
  // all others black.
  bool toMono = false;
  DWORD monoBackground = 0xFFFFFF;
  bool halftone = false;
  bool blend = false;
  BLENDFUNCTION blendFunction{};
};

// A rectangle edge pair given as position and signed size: [start, start + length),
// and whether the size was negative (a mirrored direction).
struct Span {
  int64_t start = 0;
  int64_t length = 0;
  bool negative = false;
};
Span MakeSpan(int64_t position, int64_t size);

// For a bottom-up DIB of `height` rows, a span of rows counted from the bottom
// becomes the same rows counted from the top.
Span FromBottom(const Span& rows, int height);

// Scan lines [start, start + lines) of a DIB of `height` rows, numbered in the DIB's
// own order (from the bottom when bottom-up), as rows counted from its top; empty
// where the lines lie past the end.
Span ScanLineBand(UINT start, UINT lines, int height, bool topDown);

void StretchPixels(const PixelTarget& target, const Span& dx, const Span& dy, const PixelSource& source,
                   const Span& sx, const Span& sy, DWORD rop);

}  // namespace gk::gdi
