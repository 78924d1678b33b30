// Coverage masks: 8-bit pictures whose bytes say how much of a pixel is covered
// (0 transparent, 255 opaque). Grey (format 0) and 8-bit indexed (format 7) pictures
// both qualify; the index bytes of the latter are then read as coverage, and a channel
// view presenting one byte per pixel (an alpha channel, say) is a mask too.
//
// The frame command combines the mask of a frame style with a second mask (its own
// shape, a texture mask, a picture's alpha) by multiplying them pixel by pixel.
#pragma once

#include "platform/afx/errorresult.h"

class CRasterImage;

// second[x, y] := first[x, y] * second[x, y] / 255, rounded (the divide-by-255 table).
// The first mask is only read. 101 when either mask has no pixels, their sizes differ
// or either does not present 8 bits per pixel; neither mask changes then.
CErrorResult MultiplyMasks(CRasterImage& first, CRasterImage& second);
