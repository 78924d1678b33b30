// The one pixel mover behind every blit: nearest-pixel stretching of a source
// rectangle into a destination rectangle, with mirroring, cut to the destination's
// bounds and to the rows and columns the source really has.
//
// Destination pixel i of a span of length D samples source pixel
// floor((2i + 1) * S / (2D)) of the source span of length S (its centre), so a
// one-to-one draw copies exactly and the sampling does not move when the
// destination is clipped. Destination pixels whose sample lies outside the source
// are left as they are.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"
#include "platform/gdi/diblayout.h"

namespace gk::gdi {

// Rows [firstRow, firstRow + rowCount) of an image of layout->height rows (top-down
// numbering), stored from `bits` in the layout's row order.
struct PixelSource {
  const DibLayout* layout = nullptr;
  const BYTE* bits = nullptr;
  int firstRow = 0;
  int rowCount = 0;
};

struct PixelTarget {
  const DibLayout* layout = nullptr;
  BYTE* bits = nullptr;  // all rows of the layout
  RECT bounds{0, 0, 0, 0};  // where drawing may land, inside the layout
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
