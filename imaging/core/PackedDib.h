// Packed DIBs: one global-memory block holding a 40-byte BITMAPINFOHEADER, the colour
// table and bottom-up rows padded to 32 bits. Every picture the library creates keeps
// its pixels in one.
#pragma once

#include <cstdint>

#include "imaging/core/ErrorResult.h"
#include "imaging/core/MemoryBlock.h"
#include "platform/gdi/wingdi.h"

class CColorValue;

constexpr int kDibHeaderSize = 40;

// Bytes of one row of `width` pixels of `bitCount` bits, rounded up to 32 bits
// (computed in 64 bits; callers check the range).
constexpr int64_t DibRowBytes(int64_t width, int64_t bitCount) { return ((width * bitCount + 31) / 32) * 4; }
// Entries of the table that follows the header: 2^bit count up to 8 bits, 256 for
// 16 bits (grey or index byte plus alpha), none above.
int DibTableEntries(int bitCount);

// Makes a zeroed packed DIB of width x height pixels (bit count 1, 4, 8, 16, 24 or
// 32; `grey` only with 8 or 16). Its table is the grey ramp (grey), `palette` (its
// first `paletteCount` entries) or the default palette of the size; the header's
// colours-important count says how many entries were filled. With `fill`, every
// pixel is set to that colour. 101 for bad arguments, 102 when memory runs out.
CErrorResult CreatePackedDib(CMemoryBlock* outBlock, int width, int height, int bitCount, bool grey,
                             const CColorValue* fill = nullptr, const RGBQUAD* palette = nullptr,
                             int paletteCount = 0);
